#pragma once
// Input emulation for games played with the keyboard: with a tap key
// configured every press and release anywhere on the game presses and
// releases that key; with the swipe switch a swipe presses and releases an
// arrow key; with the tilt switch tilting the device holds arrow keys down.
// The key events are dispatched on the stage, where the game's own key
// listeners receive them as if a keyboard were attached.
//
// The system manager starts one at start-up when the configuration asks for
// any of this (input flags above 0 or a tap key); it lives as long as the
// application.

#include <map>
#include <memory>
#include <optional>

#include "platform/events/MouseEvent.h"
#include "platform/geom/Geom.h"
#include "platform/system/AccelerometerEvent.h"

namespace flash::display {
class Stage;
}
namespace flash::sensors {
class Accelerometer;
}

namespace quillhaven::core {

class GameExternal {
 public:
  // The switches of the configuration's input flags.
  static constexpr int SWIPE_FLAG = 0x10;
  static constexpr int TILT_FLAG = 0x20;
  // A reading beyond this many g on an axis tilts it.
  static constexpr double TILT_THRESHOLD = 0.2;

  // Reads the configuration and starts listening on the stage (GameInfo).
  GameExternal();
  ~GameExternal();
  GameExternal(const GameExternal&) = delete;
  GameExternal& operator=(const GameExternal&) = delete;

 private:
  void start();
  void onMouseDown(flash::events::MouseEvent& event);
  void onStagePress(flash::events::MouseEvent& event);
  void onMouseUp(flash::events::MouseEvent& event);
  void onSwipeRelease(flash::events::MouseEvent& event);
  void onAccelerometerUpdate(flash::events::AccelerometerEvent& event);
  // The tilt's press and release of a key: each sent once per holding.
  void press(unsigned code);
  void release(unsigned code);
  unsigned tapKeyCode() const;

  std::weak_ptr<flash::display::Stage> stage_;
  std::optional<flash::geom::Point> downPoint;  // stage position of the last press
  std::map<unsigned, bool> keysDown;            // key code -> held by the tilt
  // The tap key went down with the last press and has not come up yet.
  bool tapKeyDown_ = false;
  std::shared_ptr<flash::sensors::Accelerometer> accelerometer_;
};

// Plugs the input emulation into the system manager's start.
void installInputEmulation();
// The emulation started, or null.
GameExternal* currentInputEmulation();
// Stops and drops the emulation started (a fresh runtime, or a test).
void resetInputEmulation();

}  // namespace quillhaven::core
