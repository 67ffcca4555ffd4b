/*
 * Dispatches TO_PLAY on itself straight from setGameIsReady(), with no tween or click in between,
 * so a listener has to be in place before that call.
 */
#include "shell/initializer/BlankInitializer.h"

#include "shell/GameEvent.h"

namespace quillhaven::core::initializer {

flash::ClassInfo& BlankInitializer::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<BlankInitializer>(
      "com.quillhaven.core.initializer::BlankInitializer", &flash::events::EventDispatcher::classInfo()).build();
  return ci;
}

void BlankInitializer::setGameIsReady() {
  dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PLAY, false, false));
}

}  // namespace quillhaven::core::initializer
