/*
 * Turns mouse and accelerometer events into synthetic key events on the stage, as the configured
 * tap key and input flags ask. Construction registers the listeners and destruction removes them;
 * the start hook keeps the current object in a single slot. A press stores its stage position,
 * which the swipe handler measures against at the release. The tap key and the tilt each remember
 * what they hold, so neither sends a key-up for a key it does not hold. The stage is held weakly,
 * and once it is gone no keys are sent.
 */
#include "shell/GameExternal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/core/Value.h"
#include "platform/display/Stage.h"
#include "platform/system/Accelerometer.h"
#include "platform/ui/Keyboard.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/ShellWiring.h"
#include "shell/keyboard/SyntheticKey.h"

namespace quillhaven::core {

using flash::events::AccelerometerEvent;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::ui::Keyboard;
using keyboard::sendSyntheticKey;

namespace {
constexpr int kTopPriority = std::numeric_limits<int32_t>::max();

std::unique_ptr<GameExternal>& slot() {
  static std::unique_ptr<GameExternal> s;
  return s;
}

// The static empty string gives the returned reference something to point to when no tap key is
// configured.
const std::string& tapKeyName() {
  static const std::string none;
  const auto& name = GameConfig::instance().tapKeyMap;
  return name ? *name : none;
}
}  // namespace

GameExternal::GameExternal() { start(); }

GameExternal::~GameExternal() {
  // The listeners are bound to this object, so they must go before it does; the capture flag has
  // to match the one used in start().
  if (auto stage = stage_.lock()) {
    stage->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &GameExternal::onMouseDown), true);
    stage->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &GameExternal::onStagePress));
    stage->removeEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameExternal::onMouseUp), true);
    stage->removeEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameExternal::onMouseUp));
    stage->removeEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameExternal::onSwipeRelease));
  }
  if (accelerometer_)
    accelerometer_->removeEventListener(AccelerometerEvent::UPDATE,
                                        Listener(this, &GameExternal::onAccelerometerUpdate));
}

void GameExternal::start() {
  auto stage = GameInfo::stage;
  stage_ = stage;
  const int flags = GameConfig::instance().inputFlags;
  if (stage && !tapKeyName().empty()) {
    stage->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &GameExternal::onMouseDown), true, kTopPriority);
    stage->addEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameExternal::onMouseUp), true, kTopPriority);
    // A release over no object reaches only the stage itself, past the
    // capture phase: the tap key comes up there too.
    stage->addEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameExternal::onMouseUp), false, kTopPriority);
  }
  if (stage && (flags & SWIPE_FLAG)) {
    stage->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &GameExternal::onMouseDown), true, kTopPriority);
    // A press over no object reaches only the stage; a swipe still starts there.
    stage->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &GameExternal::onStagePress), false, kTopPriority);
    stage->addEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameExternal::onSwipeRelease));
  }
  if ((flags & TILT_FLAG) && flash::sensors::Accelerometer::isSupported()) {
    accelerometer_ = std::make_shared<flash::sensors::Accelerometer>();
    accelerometer_->setRequestedUpdateInterval(0);
    accelerometer_->addEventListener(AccelerometerEvent::UPDATE,
                                     Listener(this, &GameExternal::onAccelerometerUpdate));
  }
}

// A name that is no Keyboard constant gives code 0.
unsigned GameExternal::tapKeyCode() const { return Keyboard::codeOf(tapKeyName()).value_or(0); }

void GameExternal::onMouseDown(MouseEvent& event) {
  try {
    // Stored before the tap key check, because swipes use this handler even without a tap key.
    downPoint = flash::geom::Point{event.stageX, event.stageY};
    if (tapKeyName().empty()) return;
    // Set before sending, so that the release still sends its key-up if a key listener throws.
    tapKeyDown_ = true;
    if (auto stage = stage_.lock()) sendSyntheticKey(*stage, KeyboardEvent::KEY_DOWN, tapKeyCode());
  } catch (...) {
  }
}

void GameExternal::onStagePress(MouseEvent& event) {
  // Presses on objects bubble up to here too, but the capture listener has already stored those.
  if (event.target() == stage_.lock().get()) downPoint = flash::geom::Point{event.stageX, event.stageY};
}

void GameExternal::onMouseUp(MouseEvent&) {
  try {
    // One release can arrive in both the capture and the bubble phase; the flag lets only the
    // first send the key-up.
    if (tapKeyName().empty() || !tapKeyDown_) return;
    tapKeyDown_ = false;
    if (auto stage = stage_.lock()) sendSyntheticKey(*stage, KeyboardEvent::KEY_UP, tapKeyCode());
  } catch (...) {
  }
}

void GameExternal::onSwipeRelease(MouseEvent& event) {
  if (!downPoint) return;
  const int dx = flash::doubleToInt32(event.stageX - downPoint->x);
  const int dy = flash::doubleToInt32(event.stageY - downPoint->y);
  // A tenth of the design width serves both axes. With a width of 640 it is 64: dx = -100, dy = 30
  // gives LEFT, while dx = 64 gives nothing. Equal distances count as vertical.
  const int threshold = flash::doubleToInt32(GameInfo::designWidth * 0.1);
  unsigned code = 0;
  if (std::abs(dx) > std::abs(dy)) {
    if (dx < -threshold) code = Keyboard::LEFT;
    if (dx > threshold) code = Keyboard::RIGHT;
  } else {
    if (dy < -threshold) code = Keyboard::UP;
    if (dy > threshold) code = Keyboard::DOWN;
  }
  if (!code) return;
  auto stage = stage_.lock();
  if (!stage) return;
  sendSyntheticKey(*stage, KeyboardEvent::KEY_DOWN, code);
  sendSyntheticKey(*stage, KeyboardEvent::KEY_UP, code);
}

void GameExternal::press(unsigned code) {
  // Accelerometer updates keep coming while the device stays tilted; only the first one sends the
  // key-down.
  if (keysDown[code]) return;
  keysDown[code] = true;
  if (auto stage = stage_.lock()) sendSyntheticKey(*stage, KeyboardEvent::KEY_DOWN, code);
}

void GameExternal::release(unsigned code) {
  auto it = keysDown.find(code);
  if (it == keysDown.end() || !it->second) return;
  it->second = false;
  if (auto stage = stage_.lock()) sendSyntheticKey(*stage, KeyboardEvent::KEY_UP, code);
}

void GameExternal::onAccelerometerUpdate(AccelerometerEvent& event) {
  const double x = event.accelerationX, y = event.accelerationY;
  // The opposite key is released first, so a jump from x = 0.5 to x = -0.5 never leaves LEFT and
  // RIGHT held together. A reading of exactly 0.2 counts as level.
  if (x > TILT_THRESHOLD) {
    release(Keyboard::RIGHT);
    press(Keyboard::LEFT);
  } else if (x < -TILT_THRESHOLD) {
    release(Keyboard::LEFT);
    press(Keyboard::RIGHT);
  } else {
    release(Keyboard::LEFT);
    release(Keyboard::RIGHT);
  }
  if (y > TILT_THRESHOLD) {
    release(Keyboard::UP);
    press(Keyboard::DOWN);
  } else if (y < -TILT_THRESHOLD) {
    release(Keyboard::DOWN);
    press(Keyboard::UP);
  } else {
    release(Keyboard::DOWN);
    release(Keyboard::UP);
  }
}

void installInputEmulation() {
  ShellHooks::startInputEmulation = [] {
    // Without this reset the new object would be constructed, and start listening, before the
    // assignment destroyed the old one.
    slot().reset();  // an earlier one (a second start in a test) stops listening
    slot() = std::make_unique<GameExternal>();
  };
}

// The slot keeps ownership; the pointer is dead after a reset or another start.
GameExternal* currentInputEmulation() { return slot().get(); }

void resetInputEmulation() { slot().reset(); }

}  // namespace quillhaven::core
