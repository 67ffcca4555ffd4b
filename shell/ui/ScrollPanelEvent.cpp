/*
 * Registers the scroll event with the runtime's class information as a direct subclass of Event,
 * adding no scriptable properties.
 */
#include "shell/ui/ScrollPanelEvent.h"

namespace quillhaven::core {

flash::ClassInfo& ScrollPanelEvent::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<ScrollPanelEvent>("com.quillhaven.core.ui::ScrollPanelEvent",
                                                                     &flash::events::Event::classInfo())
                                   .build();
  return ci;
}

}  // namespace quillhaven::core
