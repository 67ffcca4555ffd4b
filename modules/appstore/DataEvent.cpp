/*
 * Registers the runtime class information for DataEvent, with Event as its base, built once on
 * first use.
 */
#include "modules/appstore/DataEvent.h"

namespace quillhaven::modules::appstore {

flash::ClassInfo& DataEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<DataEvent>("com.quillhaven.modules.appstore::DataEvent", &flash::events::Event::classInfo())
          .build();
  return ci;
}

}  // namespace quillhaven::modules::appstore
