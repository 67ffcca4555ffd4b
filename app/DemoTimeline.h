#pragma once
// A small main timeline that stands in for the game's while the shell is
// being built: three frames labelled "start", "middle" and "end".
//   start:  a round button `btn` and a crate `box`; clicking `btn` counts in
//           `clicks` and goes to "middle".
//   middle: after kEndDelayMs of clock time the timeline goes on to "end".
//   end:    `btn` is gone, `box` stays.
// The back key returns to "start" from anywhere.
// The art and the timeline come from the demo symbol library
// (assets/demo/); this class is linked to its root symbol and adds the
// frame scripts.

#include <memory>

#include "platform/display/MovieClip.h"
#include "platform/library/LibraryLoader.h"

namespace flash::events {
class KeyboardEvent;
class MouseEvent;
}  // namespace flash::events

namespace mossgate::app {

class DemoTimeline : public flash::display::MovieClip {
 public:
  static constexpr double kEndDelayMs = 1000;
  static constexpr const char* kSymbol = "Demo_Main";

  // Needs the demo library installed (installDemoLibrary()).
  DemoTimeline();
  ~DemoTimeline() override;

  void rootConstruct() override;

 private:
  void frameStart();
  void frameMiddle();
  void frameEnd();
  void onButtonClick(flash::events::MouseEvent& e);
  void onKeyDown(flash::events::KeyboardEvent& e);

  unsigned endTimeout_ = 0;
};

// Loads the demo symbol library built into the program, registers its
// symbols and links DemoTimeline to its root; returns the library's stage
// settings. Safe to call again (it loads the library afresh, e.g. after the
// registry was cleared).
flash::library::LibraryInfo installDemoLibrary();

}  // namespace mossgate::app
