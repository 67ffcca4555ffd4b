/*
 * An event that carries only a type: BaiDu::onStatus copies the native status code into it, and
 * BaiduStandIn sends these constants as codes.
 */
#pragma once
// What the Baidu ads extension reports about its interstitial.

#include "platform/events/Event.h"

namespace native::baidu {

class BaiDuAdEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* onInterstitialFailedReceive = "onInterstitialFailedReceive";
  static constexpr const char* onInterstitialReceive = "onInterstitialReceive";
  static constexpr const char* onInterstitialPresent = "onInterstitialPresent";
  static constexpr const char* onInterstitialDismiss = "onInterstitialDismiss";
  static constexpr const char* onInterstitialLeaveApplication = "onInterstitialLeaveApplication";

  explicit BaiDuAdEvent(std::string type) : Event(std::move(type)) {}
  // The copy is rebuilt from type() alone, so a field added here must be passed on there too.
  flash::events::EventPtr clone() const override;
};

}  // namespace native::baidu
