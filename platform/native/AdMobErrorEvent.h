#pragma once
// An AdMob request that brought no ad.

#include "platform/events/Event.h"

namespace native::admob {

class AdMobErrorEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* FAILED_TO_RECEIVE_AD = "onFailedToReceiveAd";

  AdMobErrorEvent(std::string type, bool isInterstitial) : Event(std::move(type)), isInterstitial(isInterstitial) {}
  flash::events::EventPtr clone() const override;

  // The request was for an interstitial (else for the banner).
  bool isInterstitial;
};

}  // namespace native::admob
