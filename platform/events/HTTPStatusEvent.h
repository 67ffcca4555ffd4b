#pragma once

#include "platform/events/Event.h"

namespace flash::events {

// The HTTP status of a finished transfer (0 when no reply came), sent before
// its COMPLETE or IO_ERROR.
class HTTPStatusEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* HTTP_STATUS = "httpStatus";
  explicit HTTPStatusEvent(std::string type, bool bubbles = false, bool cancelable = false, int status = 0,
                           std::string responseURL = "")
      : Event(std::move(type), bubbles, cancelable), status(status), responseURL(std::move(responseURL)) {}
  int status;
  std::string responseURL;  // the address the reply came from, after redirects
  EventPtr clone() const override;
};

}  // namespace flash::events
