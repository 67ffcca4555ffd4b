#pragma once

#include <exception>

#include "platform/events/ErrorEvent.h"
#include "platform/events/EventDispatcher.h"

namespace flash::events {

// Carries an error that no script code caught. A handler that calls
// preventDefault() suppresses the runtime's own report.
class UncaughtErrorEvent : public ErrorEvent {
  FLASH_CLASS()
 public:
  static constexpr const char* UNCAUGHT_ERROR = "uncaughtError";
  UncaughtErrorEvent(std::string type, bool bubbles, bool cancelable, std::exception_ptr error,
                     std::string message)
      : ErrorEvent(std::move(type), bubbles, cancelable, message), error(std::move(error)),
        message(std::move(message)) {}
  std::exception_ptr error;
  std::string message;  // "TypeError: Error #1009: ..."
  EventPtr clone() const override;
};

// The dispatcher of uncaught errors, on a loader's LoaderInfo.
class UncaughtErrorEvents : public EventDispatcher {
  FLASH_CLASS()
};

// "Name: message" for any exception.
std::string describeException(const std::exception_ptr& e);

}  // namespace flash::events
