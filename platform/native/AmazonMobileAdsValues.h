#pragma once
// The small value classes that the Amazon Mobile Ads extension takes and
// gives: an application key, a switch, and the answers of its interstitial
// calls.

#include <string>

namespace native::amazon {

struct ApplicationKey {
  std::string stringValue;
};

struct ShouldEnable {
  bool booleanValue = false;
};

// An interstitial prepared by createInterstitialAd.
struct Ad {};

struct LoadingStarted {
  bool booleanValue = false;
};

struct IsReady {
  bool booleanValue = false;
};

struct AdShown {
  bool booleanValue = false;
};

}  // namespace native::amazon
