#pragma once
// flash.ui.Multitouch: whether touches arrive as touch events, gestures or
// plain mouse events, and what the device supports.

#include <string>

namespace flash::ui {

namespace MultitouchInputMode {
inline constexpr const char* NONE = "none";
inline constexpr const char* GESTURE = "gesture";
inline constexpr const char* TOUCH_POINT = "touchPoint";
}  // namespace MultitouchInputMode

class Multitouch {
 public:
  static constexpr const char* kClassName = "flash.ui::Multitouch";

  static const std::string& inputMode();
  // Throws ArgumentError for anything but the three modes.
  static void setInputMode(const std::string& mode);
  static int maxTouchPoints();
  static bool supportsTouchEvents();
  static bool supportsGestureEvents();

  // The device's side (DeviceProfile::apply); the mode returns to "gesture".
  static void setDevice(int maxTouchPoints);
};

}  // namespace flash::ui
