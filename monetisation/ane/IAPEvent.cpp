/*
 * Registers the purchase event with the runtime's class system, under the base event class, with
 * its data readable as a property.
 */
#include "monetisation/ane/IAPEvent.h"

namespace quillhaven::core::ane {

flash::ClassInfo& IAPEvent::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<IAPEvent>("com.quillhaven.core.ane::IAPEvent",
                                                             &flash::events::Event::classInfo())
                                   .prop("data", &IAPEvent::data)
                                   .build();
  return ci;
}

}  // namespace quillhaven::core::ane
