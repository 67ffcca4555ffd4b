/*
 * Registers the proxy's event type with the runtime's class system as a subclass of Event.
 */
#include "shell/proxy/UIProxyEvent.h"

namespace quillhaven::core {

flash::ClassInfo& UIProxyEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<UIProxyEvent>("vorn.uiproxy::UIProxyEvent", &flash::events::Event::classInfo()).build();
  return ci;
}

}  // namespace quillhaven::core
