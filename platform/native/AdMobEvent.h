#pragma once
// What the AdMob extension reports about an interstitial or the banner.

#include "platform/events/Event.h"

namespace native::admob {

class AdMobEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* RECEIVED_AD = "onReceivedAd";
  static constexpr const char* SCREEN_PRESENTED = "onScreenPresented";
  static constexpr const char* SCREEN_DISMISSED = "onScreenDismissed";
  static constexpr const char* LEAVE_APPLICATION = "onLeaveApplication";

  AdMobEvent(std::string type, bool isInterstitial) : Event(std::move(type)), isInterstitial(isInterstitial) {}
  flash::events::EventPtr clone() const override;

  // The event is about an interstitial (else about the banner).
  bool isInterstitial;
};

}  // namespace native::admob
