/*
 * A touch event that adds a contact id, a primary flag and two pairs of coordinates to Event.
 */
#pragma once

#include "platform/events/Event.h"

namespace flash::events {

class TouchEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* TOUCH_BEGIN = "touchBegin";
  static constexpr const char* TOUCH_END = "touchEnd";
  static constexpr const char* TOUCH_MOVE = "touchMove";
  static constexpr const char* TOUCH_TAP = "touchTap";
  static constexpr const char* TOUCH_OVER = "touchOver";
  static constexpr const char* TOUCH_OUT = "touchOut";

  // Bubbles unless told otherwise, while TimerEvent and StatusEvent default to not bubbling.
  explicit TouchEvent(std::string type, bool bubbles = true, bool cancelable = false, int touchPointID = 0,
                      bool isPrimaryTouchPoint = false, double localX = 0, double localY = 0)
      : Event(std::move(type), bubbles, cancelable),
        touchPointID(touchPointID),
        isPrimaryTouchPoint(isPrimaryTouchPoint),
        localX(localX),
        localY(localY) {}

  int touchPointID;
  bool isPrimaryTouchPoint;
  double localX, localY;
  // The constructor takes no stage position, so both stay 0 until assigned on the finished event.
  double stageX = 0, stageY = 0;

  EventPtr clone() const override;
};

}  // namespace flash::events
