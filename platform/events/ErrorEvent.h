/*
 * Events that carry an error's text and number. The two subclasses add no data, only a type name
 * and a reflection entry of their own, and they inherit the constructor. Each overrides clone() so
 * that a redispatched copy keeps its class.
 */
#pragma once

#include "platform/events/Event.h"

namespace flash::events {

class ErrorEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* ERROR = "error";
  explicit ErrorEvent(std::string type, bool bubbles = false, bool cancelable = false, std::string text = "",
                      int errorID = 0)
      : Event(std::move(type), bubbles, cancelable), text(std::move(text)), errorID(errorID) {}
  std::string text;
  int errorID;
  EventPtr clone() const override;
};

class IOErrorEvent : public ErrorEvent {
  FLASH_CLASS()
 public:
  static constexpr const char* IO_ERROR = "ioError";
  using ErrorEvent::ErrorEvent;
  EventPtr clone() const override;
};

class SecurityErrorEvent : public ErrorEvent {
  FLASH_CLASS()
 public:
  static constexpr const char* SECURITY_ERROR = "securityError";
  using ErrorEvent::ErrorEvent;
  EventPtr clone() const override;
};

}  // namespace flash::events
