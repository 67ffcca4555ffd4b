#pragma once
// The banner sizes of the AdMob extension (AdMob::showAd).

namespace native::admob {

struct AdMobAdType {
  static constexpr const char* BANNER = "BANNER";          // 320 x 50 points
  static constexpr const char* IAB_BANNER = "IAB_BANNER";  // 728 x 90 points
};

}  // namespace native::admob
