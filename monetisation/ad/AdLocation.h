#pragma once
// Banner position codes: element 2 of the configuration record's AdMob ids.

namespace quillhaven::core::ad {

struct AdLocation {
  static constexpr int NONE = 0;
  static constexpr int TOP_CENTER = 1;
  static constexpr int BOTTOM_CENTER = 2;
  static constexpr int TOP_RIGHT = 3;
  static constexpr int BOTTOM_RIGHT = 4;
  static constexpr int TOP_LEFT = 5;
  static constexpr int BOTTOM_LEFT = 6;
};

}  // namespace quillhaven::core::ad
