#pragma once
// CoreMobile's event of a local notification that brought the application
// back; `extra` is the extra data it was scheduled with (null when none).

#include "platform/core/Value.h"
#include "platform/events/Event.h"

namespace native::coremobile {

class CMLocalNotificationEvent : public flash::events::Event {
 public:
  static constexpr const char* RESUMED_FROM_LOCAL_NOTIFICATION = "resumedFromLocalNotification";
  CMLocalNotificationEvent(std::string type, flash::Value extra)
      : Event(std::move(type), false, false), extra(std::move(extra)) {}
  flash::Value extra;
  flash::events::EventPtr clone() const override { return std::make_shared<CMLocalNotificationEvent>(type(), extra); }
};

}  // namespace native::coremobile
