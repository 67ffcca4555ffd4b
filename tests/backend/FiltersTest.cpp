#include "platform/backend/Filters.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace flash::backend;

namespace {

TEST(BoxBlur, SpreadsOverItsWindowAndCountsTheEdgeValueOutside) {
  struct Case {
    const char* name;
    int rx, ry;
    uint8_t edge;
    bool impulse;  // one 255 in the middle of zeros, or all zeros
    std::vector<std::tuple<int, int, int>> expected;  // x, y, value
  };
  const Case cases[] = {
      {"3x3 window", 1, 1, 0, true, {{3, 3, 28}, {5, 5, 28}, {4, 4, 28}, {2, 4, 0}, {4, 6, 0}}},
      {"horizontal only", 2, 0, 0, true, {{2, 4, 51}, {6, 4, 51}, {1, 4, 0}, {4, 3, 0}}},
      // A corner sees five edge samples out of nine: 255 * 5 / 9.
      {"edge value outside", 1, 1, 255, false, {{0, 0, 142}, {4, 0, 85}, {4, 4, 0}}},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> img(81, 0);
    if (k.impulse) img[4 * 9 + 4] = 255;
    boxBlurA8(img.data(), 9, 9, 9, k.rx, k.ry, 1, k.edge);
    for (auto [x, y, v] : k.expected) EXPECT_EQ(img[y * 9 + x], v) << k.name << " at " << x << "," << y;
  }
}

TEST(BoxBlur, BlursEveryChannelOfPremultipliedPixelsAlike) {
  std::vector<uint32_t> img(25, 0);
  img[12] = 0xFF804020;
  boxBlurARGB(img.data(), 5, 5, 5, 1, 1, 1);
  EXPECT_EQ(img[6], 0x1C0E0704u);  // each channel over 9, rounded
  EXPECT_EQ(img[0], 0u);
}

TEST(FilterReach, CoversTheBlurOfOuterFiltersOnly) {
  flash::filters::GlowFilter outer(0xFF0000, 1, 8, 4, 2, 2);
  flash::filters::GlowFilter inner(0xFF0000, 1, 8, 4, 2, 2, true);
  flash::filters::BlurFilter blur(6, 10, 1);
  EXPECT_EQ(filterReach(outer, 1), 4 * 2 + 1);
  EXPECT_EQ(filterReach(outer, 2), 8 * 2 + 1);
  EXPECT_EQ(filterReach(inner, 1), 0);
  EXPECT_EQ(filterReach(blur, 1), 5 + 1);
}

}  // namespace
