#pragma once

#include "platform/events/Event.h"

namespace flash::events {

// What a native extension or a network object reports: a code and a level.
class StatusEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* STATUS = "status";
  explicit StatusEvent(std::string type, bool bubbles = false, bool cancelable = false, std::string code = "",
                       std::string level = "")
      : Event(std::move(type), bubbles, cancelable), code(std::move(code)), level(std::move(level)) {}
  std::string code, level;
  EventPtr clone() const override;
};

}  // namespace flash::events
