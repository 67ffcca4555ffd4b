#pragma once
// An on-screen log for development: a bordered text field on top of the
// stage (above what is added to the stage later, too), named
// "plumwick_debug", into which code writes plain lines or coloured log
// lines, wrapped at its width. It scrolls to the end with every line unless
// the pointer is held on it, and a double tap toggles it between its small
// size and the whole stage. Its font comes from the shell's symbol library (the
// text field of the same name there) once the library is in, made larger
// where the device's screen would show it too small to read.
//
//   TextDebug::attachTo(stage, 420, 160);   // show it
//   TextDebug::write({Value("file:"), Value(path)});
//   TextDebug::log("Uncaught error: ...", 2);   // red
//
// Nothing in the game shows it; `mossgate --debug-panel` does.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/events/MouseEvent.h"

namespace flash::display {
class Stage;
}
namespace flash::text {
class TextField;
}

namespace vorn::debug {

class TextDebug {
 public:
  static constexpr const char* PANEL_NAME = "plumwick_debug";
  // The colours of log levels 0, 1 and anything above.
  static constexpr const char* LEVEL_COLORS[] = {"#000000", "#ff9900", "#ff0000"};

  // Remembers the size; takes the text field of the panel's name among the
  // stage's own children, or makes the panel; puts it on top of the stage at
  // that size. It stays on top: a child added to the stage later goes
  // under it (views outside the display list, such as web views and native
  // dialogs, still show above it).
  static void attachTo(const std::shared_ptr<flash::display::Stage>& stage, double width, double height);
  // Appends the arguments joined with commas and a line break; makes the
  // panel (off the stage) when there is none.
  static void write(const flash::ValueList& args);
  // Appends `text` as one line in the level's colour (it is HTML: the
  // caller escapes plain text). Makes the panel (off the stage) when there
  // is none.
  static void log(const std::string& text, unsigned level);
  // The panel's plain text; empty without a panel.
  static std::string getDebugContent();
  // Whole stage <-> the size given to attachTo; only while on a stage.
  static void toggleSize();

  // The panel, or null.
  static std::shared_ptr<flash::text::TextField> debugField();
  // No panel, nothing remembered (a fresh runtime, or a test).
  static void reset();

 private:
  static void createField();
  static void scrollToEnd();
  static void onMouseButton(flash::events::Event& event);
  static void onDoubleClick(flash::events::Event& event);
  static void onLibraryComplete(flash::events::Event& event);
  static void onStageChildAdded(flash::events::Event& event);
};

}  // namespace vorn::debug
