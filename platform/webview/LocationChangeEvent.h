#pragma once
// A web view's navigation: LOCATION_CHANGING before the view follows an
// address the page itself asked for (a link, a script; cancellable with
// preventDefault, which keeps the view where it is), LOCATION_CHANGE once
// the view shows a new address.
//
// A LOCATION_CHANGING's `referrer` is the address of the document that
// asked: the page itself, or one of its frames navigating the page. A frame
// of another site may give only its origin ("http://host:port/"); "" when
// the view cannot tell (a document that sends no referrer).

#include <string>

#include "platform/events/Event.h"

namespace flash::events {

class LocationChangeEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* LOCATION_CHANGE = "locationChange";
  static constexpr const char* LOCATION_CHANGING = "locationChanging";

  LocationChangeEvent(std::string type, bool bubbles = false, bool cancelable = false, std::string location = "",
                      std::string referrer = "")
      : Event(std::move(type), bubbles, cancelable), location(std::move(location)), referrer(std::move(referrer)) {}
  std::string location;
  std::string referrer;
  EventPtr clone() const override {
    return std::make_shared<LocationChangeEvent>(type(), bubbles(), cancelable(), location, referrer);
  }
};

}  // namespace flash::events
