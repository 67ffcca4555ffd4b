/*
 * Checks a bitmap's pixel store: the sizes it takes, what it refuses once disposed, how colours
 * survive storage, and how filling, cloning and drawing reach its pixels. The pixel cases change a
 * small bitmap through one call and read single pixels back. The last case looks at the data
 * through the display object showing it, which shares it and so notices its disposal.
 */
#include "platform/display/BitmapData.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/display/Bitmap.h"
#include "tests/backend/RenderTestUtil.h"

using namespace flash;
using namespace flash::display;
using render_test::rectShape;

namespace {

// Sides up to 8191 pass, yet 4096 x 4096 fails with both sides in range: its 16,777,216 pixels are
// too many in total.
TEST(BitmapData, SizesOutsideTheLimitsAreInvalid) {
  struct Case {
    int w, h;
    bool ok;
  };
  const Case cases[] = {{1, 1, true}, {8191, 1, true}, {1, 8191, true}, {4096, 4096, false},
                        {8192, 1, false}, {1, 8192, false},    {0, 10, false},     {10, -1, false}};
  for (Case c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(BitmapData(c.w, c.h)) << c.w << "x" << c.h;
      continue;
    }
    try {
      BitmapData b(c.w, c.h);
      ADD_FAILURE() << c.w << "x" << c.h << " was accepted";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.errorID(), 2015);
      EXPECT_STREQ(e.what(), "Error #2015: Invalid BitmapData.");
    }
  }
}

TEST(BitmapData, UseAfterDisposeThrows) {
  auto b = std::make_shared<BitmapData>(4, 4);
  auto other = std::make_shared<BitmapData>(4, 4);
  auto shape = rectShape(0, 0, 2, 2, 0xFF0000);
  b->dispose();
  EXPECT_NO_THROW(b->dispose());
  // Each entry must throw by itself. In "draw from it" the target is live, so the error has to
  // come from the disposed source.
  const std::pair<const char*, std::function<void()>> uses[] = {
      {"width", [&] { b->width(); }},
      {"rect", [&] { b->rect(); }},
      {"getPixel32", [&] { b->getPixel32(0, 0); }},
      {"setPixel32", [&] { b->setPixel32(0, 0, 0xFFFFFFFF); }},
      {"fillRect", [&] { b->fillRect({0, 0, 1, 1}, 0); }},
      {"draw", [&] { b->draw(*shape); }},
      {"draw from it", [&] { other->draw(*b); }},
      {"clone", [&] { b->clone(); }},
  };
  for (auto& [name, use] : uses) {
    try {
      use();
      ADD_FAILURE() << name << " worked on a disposed bitmap";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.errorID(), 2015) << name;
    }
  }
}

TEST(BitmapData, PixelsRoundTripThroughPremultipliedStorage) {
  BitmapData clear(3, 1, true, 0);
  BitmapData opaque(3, 1, false, 0x00123456);
  EXPECT_EQ(clear.getPixel32(0, 0), 0u);
  EXPECT_EQ(opaque.getPixel32(0, 0), 0xFF123456u);  // an opaque bitmap has no alpha to lose

  // With eight-bit premultiplied storage, green 0x80 at alpha 0x80 is kept as about 64 and comes
  // back as 64 * 255 / 128 = 127.5, so it reads 0x80 only when rounded up.
  clear.setPixel32(0, 0, 0x80FF8000);
  EXPECT_EQ(clear.getPixel32(0, 0), 0x80FF8000u);
  clear.setPixel(0, 0, 0x0000FF);  // keeps the alpha
  EXPECT_EQ(clear.getPixel32(0, 0), 0x800000FFu);
  EXPECT_EQ(clear.getPixel(0, 0), 0x0000FFu);
  opaque.setPixel32(1, 0, 0x10ABCDEF);
  EXPECT_EQ(opaque.getPixel32(1, 0), 0xFFABCDEFu);

  clear.setPixel32(-1, 0, 0xFFFFFFFF);  // outside: ignored
  clear.setPixel32(3, 0, 0xFFFFFFFF);
  // Reading outside gives 0 too, and the write just past the end must not have reached the last
  // column.
  EXPECT_EQ(clear.getPixel32(3, 0), 0u);
  EXPECT_EQ(clear.getPixel32(2, 0), 0u);
}

TEST(BitmapData, FillRectStaysInsideTheBitmapAndCloneIsACopy) {
  BitmapData b(4, 4, true, 0);
  // The rectangle would reach 12; only columns and rows 2 and 3 exist to be filled.
  b.fillRect({2, 2, 10, 10}, 0xFF00FF00);
  EXPECT_EQ(b.getPixel32(1, 1), 0u);
  EXPECT_EQ(b.getPixel32(2, 2), 0xFF00FF00u);
  EXPECT_EQ(b.getPixel32(3, 3), 0xFF00FF00u);
  auto copy = b.clone();
  b.fillRect(b.rect(), 0xFFFF0000);
  EXPECT_EQ(copy->getPixel32(3, 3), 0xFF00FF00u);
  EXPECT_EQ(copy->getPixel32(0, 0), 0u);
  EXPECT_EQ(b.getPixel32(0, 0), 0xFFFF0000u);
}

TEST(BitmapData, DrawAtTwiceTheScaleCoversTwiceTheSize) {
  auto shape = rectShape(0, 0, 30, 20, 0xFF0000);
  BitmapData b(100, 100, true, 0);
  b.draw(*shape, {2, 0, 0, 2, 0, 0});
  // The bounds start inverted, so a drawing that leaves no pixel gives a size of 0 and fails
  // below.
  int maxX = -1, maxY = -1, minX = 100, minY = 100;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (b.getPixel32(x, y) >> 24) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);
  EXPECT_EQ(maxX + 1, 60);
  EXPECT_EQ(maxY + 1, 40);
  EXPECT_EQ(b.getPixel32(59, 39), 0xFFFF0000u);
}

TEST(BitmapData, DrawIgnoresTheSourcesOwnTransformButNotItsChildren) {
  auto holder = std::make_shared<Sprite>();
  auto child = rectShape(0, 0, 2, 2, 0x0000FF);
  child->setX(4);
  holder->addChild(child);
  // Were the holder's own transform applied, the child would land at 50 + 3 * 4 = 62, outside the
  // bitmap. Only the child's offset counts, so it covers columns 4 and 5.
  holder->setX(50);
  holder->setScaleX(3);
  BitmapData b(8, 4, false, 0xFFFFFFFF);
  b.draw(*holder);
  EXPECT_EQ(b.getPixel(5, 1), 0x0000FFu);
  EXPECT_EQ(b.getPixel(2, 1), 0xFFFFFFu);
}

TEST(BitmapData, DrawFromAnotherBitmapAndFromItself) {
  BitmapData src(2, 2, true, 0xFF00FF00);
  BitmapData dst(4, 4, true, 0);
  dst.draw(src, {1, 0, 0, 1, 2, 2});
  EXPECT_EQ(dst.getPixel32(3, 3), 0xFF00FF00u);
  EXPECT_EQ(dst.getPixel32(1, 1), 0u);
  // Source and target are the same pixels: the green at (3, 3) has to arrive at (1, 1).
  dst.draw(dst, {1, 0, 0, 1, -2, -2});
  EXPECT_EQ(dst.getPixel32(1, 1), 0xFF00FF00u);
}

TEST(Bitmap, BoundsAndHitsFollowTheBitmap) {
  auto data = std::make_shared<BitmapData>(30, 20);
  Bitmap b(data);
  EXPECT_EQ(b.getBounds(nullptr), (geom::Rectangle{0, 0, 30, 20}));
  EXPECT_TRUE(b.hitContent(29, 19));
  EXPECT_FALSE(b.hitContent(30, 5));
  data->dispose();
  // A bitmap object outlives its disposed data: it becomes empty instead of throwing.
  EXPECT_TRUE(b.getBounds(nullptr).isEmpty());
  EXPECT_FALSE(b.hitContent(5, 5));
  EXPECT_THROW(b.setPixelSnapping("sometimes"), ArgumentError);
}

}  // namespace
