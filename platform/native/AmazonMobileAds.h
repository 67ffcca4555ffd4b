#pragma once
// The Amazon Mobile Ads extension's scripted interface: one interstitial,
// through static operations. Each operation calls the native function of
// the same name on the extension's context ("amazon"); what the native half
// reports arrives on a later turn as AmazonMobileAdsEvent (the status
// event's code) on the listeners added with addEventListener.
//
// The game was built with this interface but without the native half: when
// the extension is absent, every operation throws TypeError #1009 (the
// context it would call is null).

#include <string>

#include "platform/events/EventDispatcher.h"
#include "platform/native/AmazonMobileAdsValues.h"

namespace native::amazon {

class AmazonMobileAds {
 public:
  static constexpr const char* EXTENSION_ID = "amazon";

  AmazonMobileAds() = delete;

  static void setApplicationKey(const ApplicationKey& key);
  static void enableGeoLocation(const ShouldEnable& flag);
  static void addEventListener(const std::string& type, const flash::events::Listener& listener);
  static void removeEventListener(const std::string& type, const flash::events::Listener& listener);
  static void registerApplication();
  static Ad createInterstitialAd();
  static LoadingStarted loadInterstitialAd();
  static IsReady isInterstitialAdReady();
  static AdShown showInterstitialAd();

  // Forgets the context and the listeners (a fresh runtime, or a test).
  static void reset();
};

}  // namespace native::amazon
