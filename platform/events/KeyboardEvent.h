/*
 * Carries the codes and modifier keys of one key press or release.
 */
#pragma once

#include "platform/events/Event.h"

namespace flash::events {

class KeyboardEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* KEY_DOWN = "keyDown";
  static constexpr const char* KEY_UP = "keyUp";

  // Bubbles by default, unlike Event, so the target's ancestors hear it too.
  explicit KeyboardEvent(std::string type, bool bubbles = true, bool cancelable = false, unsigned charCode = 0,
                         unsigned keyCode = 0, unsigned keyLocation = 0, bool ctrlKey = false, bool altKey = false,
                         bool shiftKey = false)
      : Event(std::move(type), bubbles, cancelable),
        charCode(charCode),
        keyCode(keyCode),
        keyLocation(keyLocation),
        ctrlKey(ctrlKey),
        altKey(altKey),
        shiftKey(shiftKey) {}

  // The members are initialized in declaration order, so keep the initializer list and the
  // arguments in clone() in step with it.
  unsigned charCode, keyCode, keyLocation;
  bool ctrlKey, altKey, shiftKey;

  EventPtr clone() const override;
};

}  // namespace flash::events
