/*
 * An event that adds two type names but no data, so the type string and flags handed to Event are
 * all it holds.
 */
#pragma once

#include "platform/events/Event.h"

namespace flash::events {

class TimerEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* TIMER = "timer";
  static constexpr const char* TIMER_COMPLETE = "timerComplete";
  explicit TimerEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  EventPtr clone() const override;
};

}  // namespace flash::events
