#pragma once
// The pause and play request that start screens and the open button send to
// the game manager.

#include <string>

#include "platform/events/Event.h"

namespace quillhaven::core {

class GameEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* TO_PLAY = "toPlayGame";
  static constexpr const char* TO_PAUSE = "toPauseGame";

  explicit GameEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  flash::events::EventPtr clone() const override {
    return std::make_shared<GameEvent>(type(), bubbles(), cancelable());
  }
};

}  // namespace quillhaven::core
