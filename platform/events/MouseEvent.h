/*
 * Carries the position, buttons and modifier keys of a pointer action. Only the local position can
 * be given to the constructor; whoever sends the event sets the rest before dispatching it.
 */
#pragma once

#include "platform/events/Event.h"

namespace flash::display {
// A declaration is enough for the weak_ptr below and avoids including the display headers here.
class InteractiveObject;
}

namespace flash::events {

class MouseEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* CLICK = "click";
  static constexpr const char* DOUBLE_CLICK = "doubleClick";
  static constexpr const char* MOUSE_DOWN = "mouseDown";
  static constexpr const char* MOUSE_UP = "mouseUp";
  static constexpr const char* MOUSE_MOVE = "mouseMove";
  static constexpr const char* MOUSE_OVER = "mouseOver";
  static constexpr const char* MOUSE_OUT = "mouseOut";
  static constexpr const char* MOUSE_WHEEL = "mouseWheel";
  static constexpr const char* ROLL_OVER = "rollOver";
  static constexpr const char* ROLL_OUT = "rollOut";

  // Bubbles by default, unlike Event; pass false for a type that should stay at its target.
  explicit MouseEvent(std::string type, bool bubbles = true, bool cancelable = false, double localX = 0,
                      double localY = 0)
      : Event(std::move(type), bubbles, cancelable), localX(localX), localY(localY) {}

  double localX, localY;
  double stageX = 0, stageY = 0;
  bool buttonDown = false, ctrlKey = false, altKey = false, shiftKey = false;
  int delta = 0;
  // Weak, so a stored event does not keep the object alive; lock() it and check for null.
  std::weak_ptr<display::InteractiveObject> relatedObject;

  EventPtr clone() const override;
};

}  // namespace flash::events
