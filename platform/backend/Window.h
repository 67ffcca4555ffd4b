#pragma once
// The desktop window: shows the stage, feeds it input, and runs the runtime
// on real time.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/display/Stage.h"
#include "platform/geom/Geom.h"
#include "platform/system/DeviceProfile.h"

namespace flash::runtime {
class Player;
}

namespace flash::backend {

// What the window shows after a turn of its loop (tests and tools).
struct WindowFrame {
  unsigned windowID = 0;
  int windowWidth = 0, windowHeight = 0;  // the window, in screen points
  int pixelWidth = 0, pixelHeight = 0;    // its drawable, in pixels
  double pixelScale = 1;
  uint64_t frames = 0;                    // the runtime's frame count
  uint64_t pictures = 0;                  // pictures drawn so far
  uint64_t pixelsDrawn = 0;               // of all of them, pixels redrawn
  const uint32_t* pixels = nullptr;       // the last picture, premultiplied ARGB
  int stride = 0;                         // bytes per row of `pixels`
};

struct WindowOptions {
  system::DeviceProfile profile = system::DeviceProfile::named("desktop");
  bool fullscreen = false;
  // The runtime, with its root already on the stage; null: Player::instance().
  runtime::Player* player = nullptr;
  std::string title = "Mossgate";
  // Plays through the sound device (silent when none opens).
  bool sound = true;
  // The most clock time one turn of the loop runs, however long the turn took.
  double maxStepMs = 250;
  // Outlines the regions each picture redrew (for looking at what is drawn).
  bool showRedraws = false;
  // Shows web pages in a browser view inside the window where WebKitGTK
  // runs (an X11 window); without, pages show as the headless backend draws them.
  bool webViews = true;
  std::function<void(const WindowFrame&)> onFrame;
  // Links out of the game open in the desktop's browser; off, they are only
  // recorded (tests).
  bool openLinks = true;
};

// What runWindow returns when there is no display to open a window on: no
// video driver opens, or only one that shows nothing (SDL's "offscreen",
// "dummy" or "evdev" without SDL_VIDEODRIVER naming it).
inline constexpr int kNoDisplay = 2;

// Opens the window and runs until it is closed (0) or the application exits
// itself (its exit code). kNoDisplay without a display ("no display: use
// --headless" on stderr); 1 when the window could not be opened otherwise.
int runWindow(const WindowOptions& options);

// ---- the mappings the window uses ----

// The runtime's key code for an SDL key code; 0 for keys it does not pass on.
// Escape and Backspace are the back key.
unsigned flashKeyCode(int sdlKey);
// A point in the window (screen points) in stage coordinates.
geom::Point windowToStage(const display::Stage& stage, double x, double y);
// A window for a screen of w x h within `availW` x `availH`: the same shape, shrunk to fit.
std::pair<int, int> fitWindow(int w, int h, int availW, int availH);

}  // namespace flash::backend
