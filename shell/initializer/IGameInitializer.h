#pragma once
// A start screen: told when the game is ready, it eventually dispatches
// GameEvent "toPlayGame" (and may dispatch "toPauseGame").

#include "platform/events/EventDispatcher.h"

namespace quillhaven::core::initializer {

class IGameInitializer {
 public:
  virtual ~IGameInitializer() = default;
  virtual void setGameIsReady() = 0;
  // Where the start screen's GameEvents are dispatched.
  virtual flash::events::EventDispatcher& dispatcher() = 0;
};

}  // namespace quillhaven::core::initializer
