#pragma once
// Named places in a game where Chartboost shows interstitials.

namespace native::chartboost {

struct CBLocation {
  static constexpr const char* DEFAULT = "Default";
  static constexpr const char* MAIN_MENU = "Main Menu";
};

}  // namespace native::chartboost
