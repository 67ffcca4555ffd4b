/*
 * Registers the status and the reply address for access by name, and copies both in clone() so
 * that a redispatched event keeps its class and its data.
 */
#include "platform/events/HTTPStatusEvent.h"

namespace flash::events {

ClassInfo& HTTPStatusEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<HTTPStatusEvent>("flash.events::HTTPStatusEvent", &Event::classInfo())
                            .field("status", &HTTPStatusEvent::status)
                            .field("responseURL", &HTTPStatusEvent::responseURL)
                            .build();
  return ci;
}
EventPtr HTTPStatusEvent::clone() const {
  return std::make_shared<HTTPStatusEvent>(type(), bubbles(), cancelable(), status, responseURL);
}

}  // namespace flash::events
