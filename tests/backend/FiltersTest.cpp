/*
 * Pins down the software filters with exact numbers on small images: the two box blurs, the margin
 * a filter needs around its object, and a drop shadow applied to a Cairo surface. The blur tests
 * work on bare arrays and the reach test on filter objects alone; only the shadow test draws with
 * Cairo and reads the surface's memory.
 */
#include "platform/backend/Filters.h"

#include <cairo.h>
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
  // A radius r averages 2r + 1 samples along its axis, so the lone 255 gives 255 / 9 = 28 in a 3x3
  // window and 255 / 5 = 51 in a 5x1 one. Pixels just past the radius must stay 0.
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
  // Index 12 is the centre (2, 2) and index 6 its diagonal neighbour. Blue shows the rounding:
  // 0x20 is 32, and 32 / 9 = 3.56 gives 4.
  img[12] = 0xFF804020;
  boxBlurARGB(img.data(), 5, 5, 5, 1, 1, 1);
  EXPECT_EQ(img[6], 0x1C0E0704u);  // each channel over 9, rounded
  EXPECT_EQ(img[0], 0u);
}

TEST(FilterReach, CoversTheBlurOfOuterFiltersOnly) {
  flash::filters::GlowFilter outer(0xFF0000, 1, 8, 4, 2, 2);
  flash::filters::GlowFilter inner(0xFF0000, 1, 8, 4, 2, 2, true);
  flash::filters::BlurFilter blur(6, 10, 1);
  // The wider blur axis decides: half of 8 is 4, times 2 passes, plus 1 gives 9. The scale doubles
  // the blur but not the extra pixel.
  EXPECT_EQ(filterReach(outer, 1), 4 * 2 + 1);
  EXPECT_EQ(filterReach(outer, 2), 8 * 2 + 1);
  EXPECT_EQ(filterReach(inner, 1), 0);
  EXPECT_EQ(filterReach(blur, 1), 5 + 1);
  // A shadow reaches as far as its blur and its offset together.
  flash::filters::DropShadowFilter shadow(6, 45, 0, 1, 8, 4, 1, 2);
  EXPECT_EQ(filterReach(shadow, 1), 4 * 2 + 1 + 6);
  EXPECT_EQ(filterReach(shadow, 2), 8 * 2 + 1 + 12);
}

// A 4x4 white square at (4, 4) on a clear 20x20 image, its shadow moved 6
// pixels without blur: what lies where.
TEST(DropShadow, FallsAtItsDistanceAndAngleBelowTheObject) {
  struct Case {
    const char* name;
    double angle;
    bool hideObject, knockout;
    uint32_t atSquare, atShadow, elsewhere;  // premultiplied ARGB at (5,5), the shadow's (5,5), (1,1)
    int shadowX, shadowY;
  } cases[] = {
      {"right", 0, false, false, 0xFFFFFFFF, 0xFF000000, 0, 11, 5},
      {"down", 90, false, false, 0xFFFFFFFF, 0xFF000000, 0, 5, 11},
      {"object hidden", 0, true, false, 0, 0xFF000000, 0, 11, 5},
      {"knocked out", 0, false, true, 0, 0xFF000000, 0, 11, 5},
  };
  for (const auto& c : cases) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 4, 4, 4, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    flash::filters::DropShadowFilter shadow(6, c.angle, 0x000000, 1, 0, 0, 1, 1, false, c.knockout, c.hideObject);
    applyFilter(image, shadow, 1);
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(image);
    auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
    const int stride = cairo_image_surface_get_stride(image) / 4;
    EXPECT_EQ(px[5 * stride + 5], c.atSquare) << c.name;
    EXPECT_EQ(px[c.shadowY * stride + c.shadowX], c.atShadow) << c.name;
    EXPECT_EQ(px[1 * stride + 1], c.elsewhere) << c.name;
    cairo_surface_destroy(image);
  }
}

}  // namespace
