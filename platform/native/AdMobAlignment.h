#pragma once
// Where the AdMob extension places its banner (AdMob::showAd).

namespace native::admob {

struct AdMobAlignment {
  static constexpr const char* LEFT = "LEFT";
  static constexpr const char* CENTER = "CENTER";
  static constexpr const char* RIGHT = "RIGHT";
  static constexpr const char* TOP = "TOP";
  static constexpr const char* BOTTOM = "BOTTOM";
};

}  // namespace native::admob
