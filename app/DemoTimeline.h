#pragma once
// A small main timeline that stands in for the game's while the shell is
// being built: three frames labelled "start", "middle" and "end".
//   start:  a round button `btn` and a square `box`; clicking `btn` counts in
//           `clicks` and goes to "middle".
//   middle: after kEndDelayMs of clock time the timeline goes on to "end".
//   end:    `btn` is gone, `box` stays.
// The back key returns to "start" from anywhere.

#include <memory>

#include "platform/display/MovieClip.h"

namespace flash::events {
class KeyboardEvent;
class MouseEvent;
}  // namespace flash::events

namespace mossgate::app {

class DemoTimeline : public flash::display::MovieClip {
 public:
  static constexpr double kEndDelayMs = 1000;

  DemoTimeline();
  ~DemoTimeline() override;

  // Registers the demo's symbols and returns the main timeline (safe to call again).
  static std::shared_ptr<const flash::display::TimelineDef> defineSymbols();

  void rootConstruct() override;

 private:
  void frameStart();
  void frameMiddle();
  void frameEnd();
  void onButtonClick(flash::events::MouseEvent& e);
  void onKeyDown(flash::events::KeyboardEvent& e);

  unsigned endTimeout_ = 0;
};

}  // namespace mossgate::app
