/*
 * Describes the event class to the platform's reflection, built once as a child of Event.
 */
#include "shell/GameEvent.h"

namespace quillhaven::core {

flash::ClassInfo& GameEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameEvent>("com.quillhaven.core::GameEvent", &flash::events::Event::classInfo()).build();
  return ci;
}

}  // namespace quillhaven::core
