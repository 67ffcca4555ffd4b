#pragma once
// What the Vungle extension reports about its videos. On AD_VIEWED,
// `watched` and `length` say how much of the video was seen and how long it
// is, in the same unit (ms); they are 0 on the other events.

#include "platform/events/Event.h"

namespace native::vungle {

class VungleEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* AD_PLAYABLE = "adPlayable";
  static constexpr const char* AD_STARTED = "adStarted";
  static constexpr const char* AD_FINISHED = "adFinished";
  static constexpr const char* AD_VIEWED = "adViewed";

  explicit VungleEvent(std::string type, double watched = 0, double length = 0)
      : Event(std::move(type)), watched(watched), length(length) {}
  flash::events::EventPtr clone() const override;

  double watched;
  double length;
};

}  // namespace native::vungle
