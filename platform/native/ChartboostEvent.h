#pragma once
// The delegate events of the Chartboost extension (Chartboost::addDelegateEvent).
// Each handler receives the location; a failed load also a CBLoadError.

namespace native::chartboost {

struct ChartboostEvent {
  static constexpr const char* DID_CACHE_INTERSTITIAL = "didCacheInterstitial";
  static constexpr const char* DID_CLICK_INTERSTITIAL = "didClickInterstitial";
  static constexpr const char* DID_CLOSE_INTERSTITIAL = "didCloseInterstitial";
  static constexpr const char* DID_DISMISS_INTERSTITIAL = "didDismissInterstitial";
  static constexpr const char* DID_FAIL_TO_LOAD_INTERSTITIAL = "didFailToLoadInterstitial";
  static constexpr const char* DID_DISPLAY_INTERSTITIAL = "didDisplayInterstitial";
};

}  // namespace native::chartboost
