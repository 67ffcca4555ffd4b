/*
 * Keeps the process-wide input mode and touch-point count behind the static Multitouch calls.
 * Scripts choose the mode, the device sets the count, and setting a device discards the mode
 * chosen before.
 */
#include "platform/system/Multitouch.h"

#include "platform/core/Error.h"

namespace flash::ui {

namespace {
struct State {
  std::string mode = MultitouchInputMode::GESTURE;
  int maxTouchPoints = 0;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

const std::string& Multitouch::inputMode() { return state().mode; }

void Multitouch::setInputMode(const std::string& mode) {
  if (mode != MultitouchInputMode::NONE && mode != MultitouchInputMode::GESTURE &&
      mode != MultitouchInputMode::TOUCH_POINT)
    throw ArgumentError("Error #2008: Parameter inputMode must be one of the accepted values.", 2008);
  state().mode = mode;
}

int Multitouch::maxTouchPoints() { return state().maxTouchPoints; }
bool Multitouch::supportsTouchEvents() { return state().maxTouchPoints > 0; }
// Gestures need two touch points, so a device with just one supports touch events only.
bool Multitouch::supportsGestureEvents() { return state().maxTouchPoints > 1; }

void Multitouch::setDevice(int maxTouchPoints) {
  state().maxTouchPoints = maxTouchPoints > 0 ? maxTouchPoints : 0;
  state().mode = MultitouchInputMode::GESTURE;
}

}  // namespace flash::ui
