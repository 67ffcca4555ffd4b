#pragma once
// A web view's navigation: LOCATION_CHANGING before the view follows an
// address the page itself asked for (a link, a script; cancellable with
// preventDefault, which keeps the view where it is), LOCATION_CHANGE once
// the view shows a new address.

#include <string>

#include "platform/events/Event.h"

namespace flash::events {

class LocationChangeEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* LOCATION_CHANGE = "locationChange";
  static constexpr const char* LOCATION_CHANGING = "locationChanging";

  LocationChangeEvent(std::string type, bool bubbles = false, bool cancelable = false, std::string location = "")
      : Event(std::move(type), bubbles, cancelable), location(std::move(location)) {}
  std::string location;
  EventPtr clone() const override {
    return std::make_shared<LocationChangeEvent>(type(), bubbles(), cancelable(), location);
  }
};

}  // namespace flash::events
