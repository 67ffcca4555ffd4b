#pragma once
// The key events the shell makes up for touches, swipes, tilt and the
// on-screen keys: KEY_DOWN or KEY_UP, bubbling and cancellable, with char
// code, key code and key location all the key's code and no modifier key.

#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/events/KeyboardEvent.h"

namespace quillhaven::core::keyboard {

inline void sendSyntheticKey(flash::events::EventDispatcher& target, const char* type, unsigned code) {
  target.dispatchEvent(std::make_shared<flash::events::KeyboardEvent>(type, true, true, code, code, code));
}

}  // namespace quillhaven::core::keyboard
