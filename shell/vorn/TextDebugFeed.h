#pragma once
// Shows the debug text panel and copies the runtime's log into it: every
// line the runtime has logged (the latest ones kept from before the start,
// then each new one on the next frame), black for information, orange for
// warnings, red for errors. `mossgate --debug-panel` starts it.

#include <memory>

namespace flash::display {
class Stage;
}
namespace flash::events {
class Event;
}

namespace vorn::debug {

class TextDebugFeed {
 public:
  // The panel's share of the stage's width and height.
  static constexpr double WIDTH_SHARE = 0.6;
  static constexpr double HEIGHT_SHARE = 0.35;

  // Attaches the panel at the top left of `stage` and starts copying.
  static void start(const std::shared_ptr<flash::display::Stage>& stage);
  // Copies the lines logged since the last copy now.
  static void feed();
  // Stops copying (the panel stays).
  static void stop();

 private:
  static void onFrame(flash::events::Event& event);
};

}  // namespace vorn::debug
