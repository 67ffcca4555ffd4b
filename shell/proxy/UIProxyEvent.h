#pragma once
// The two events of a display-object proxy: its object was found at the last
// look-up ("uiTargeted") or was not ("uiUntargeted"). A proxy dispatches them
// on itself, not bubbling and not cancellable; a listener finds the proxy as
// the event's target.

#include <string>

#include "platform/events/Event.h"

namespace quillhaven::core {

class UIProxyEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* UI_TARGETED = "uiTargeted";
  static constexpr const char* UI_UNTARGETED = "uiUntargeted";

  explicit UIProxyEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  flash::events::EventPtr clone() const override {
    return std::make_shared<UIProxyEvent>(type(), bubbles(), cancelable());
  }
};

}  // namespace quillhaven::core
