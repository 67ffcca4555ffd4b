/*
 * Carries a status code as the event's type and no other data; the constants name types to listen
 * for. Since clone() passes on the type alone, a field added to the class must be copied there
 * too.
 */
#pragma once
// What the Amazon Mobile Ads extension reports about its interstitial.

#include "platform/events/Event.h"

namespace native::amazon {

class AmazonMobileAdsEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* AD_COLLAPSED = "adCollapsed";
  static constexpr const char* AD_DISMISSED = "adDismissed";
  static constexpr const char* AD_EXPANDED = "adExpanded";
  static constexpr const char* AD_FAILED_TO_LOAD = "adFailedToLoad";
  static constexpr const char* AD_LOADED = "adLoaded";
  static constexpr const char* AD_RESIZED = "adResized";

  explicit AmazonMobileAdsEvent(std::string type) : Event(std::move(type)) {}
  flash::events::EventPtr clone() const override;
};

}  // namespace native::amazon
