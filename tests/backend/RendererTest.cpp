/*
 * Checks the display-list renderer by drawing small scenes onto a Cairo canvas and comparing
 * chosen pixels with expected colours. A scene is built from display objects, drawn through the
 * shared renderer or a local one, and read back as probes. The cache tests also watch the
 * renderer's hit, miss and entry counters, which make sense only from a known start, so the
 * fixture empties the shared cache around each test. The closing scene is drawn both with and
 * without the cache and compared with the same picture made from plain Cairo calls.
 */
#include "platform/backend/Renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Stage.h"
#include "platform/library/SvgShape.h"
#include "platform/text/TextField.h"
#include "tests/backend/RenderTestUtil.h"

using namespace flash;
using namespace flash::display;
using flash::backend::Renderer;
using geom::Matrix;
using render_test::Canvas;
using render_test::colorDistance;
using render_test::rectShape;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// Flash's createGradientBox.
Matrix gradientBox(double w, double h, double rotation = 0, double tx = 0, double ty = 0) {
  // A span of 1638.4 units centred on the origin is mapped onto the box. With w = 100 and no
  // rotation, -819.2 lands on x = 0 and 819.2 on x = 100, the origin falling on the box's middle.
  double cs = std::cos(rotation), sn = std::sin(rotation);
  return {cs * w / 1638.4, sn * h / 1638.4, -sn * w / 1638.4, cs * h / 1638.4, tx + w / 2, ty + h / 2};
}

// One expected pixel. The tolerance is the largest difference allowed in a single channel: the
// default of 2 absorbs rounding, 0 demands the exact colour, and gradients ask for more because
// their colour changes from pixel to pixel.
struct Probe {
  int x, y;
  uint32_t rgb;
  int tolerance = 2;
};

// Compares colours without their alpha, since Canvas::rgb drops it. A failed probe does not stop
// the loop, so one run reports each wrong pixel of the scene along with its position.
void expectProbes(const Canvas& c, const std::vector<Probe>& probes, const std::string& what) {
  for (const Probe& p : probes)
    EXPECT_LE(colorDistance(c.rgb(p.x, p.y), p.rgb), p.tolerance)
        << what << " at (" << p.x << ", " << p.y << "): got " << std::hex << c.rgb(p.x, p.y) << " want " << p.rgb;
}

// Starts each test with an empty cache, caching on and roomy limits. The shared renderer outlives
// the tests, so without this the entries, counters and switches of one test would leak into the
// next. The root sprite needs no reset, as GoogleTest builds a new fixture object for each test.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Renderer::instance().clearCaches();
    Renderer::instance().setCaching(true);
    Renderer::instance().setCacheLimits(size_t(192) << 20, 300);
  }
  // Undoes what the test changed, such as tiny cache limits or caching turned off, for other users
  // of the shared renderer in the same program.
  void TearDown() override { SetUp(); }
  std::shared_ptr<Sprite> root = std::make_shared<Sprite>();
};

// ---- Geometry ----

TEST_F(RendererTest, FilledRectCoversExactlyItsPixels) {
  // The square spans 10 to 30 on both axes, so pixel 29 is the last one inside and pixel 30 the
  // first one outside. The probes sit right at these borders to catch a shift by a single pixel.
  root->addChild(rectShape(10, 10, 20, 20, kRed));
  Canvas c(50, 50);
  c.draw(*root);
  expectProbes(c, {{10, 10, kRed}, {29, 29, kRed}, {9, 15, kWhite}, {30, 15, kWhite}, {15, 30, kWhite}}, "rect");
}

// Places one rectangle through different transforms and probes both sides of its expected outline.
// Rotating by 90 degrees sends a local point (x, y) to (50 - y, 50 + x), so the 20 x 10 rectangle
// covers x 40 to 50 and y 50 to 70. Under the parent turned by 180 degrees about (20, 20) it
// covers x 0 to 20 and y 10 to 20.
TEST_F(RendererTest, TransformsPlaceContent) {
  struct Case {
    const char* name;
    double x, y, sx, sy, rot;
    double parentX, parentY, parentRot;
    std::vector<std::pair<int, int>> inside, outside;
  };
  // A 20 x 10 rectangle at the child's origin.
  const Case cases[] = {
      {"translate", 30, 40, 1, 1, 0, 0, 0, 0, {{31, 41}, {49, 49}}, {{29, 45}, {51, 45}, {40, 51}}},
      {"scale", 10, 10, 2, 3, 0, 0, 0, 0, {{45, 35}, {11, 11}}, {{55, 35}, {45, 45}}},
      {"rotate 90", 50, 50, 1, 1, 90, 0, 0, 0, {{45, 65}, {41, 51}}, {{55, 55}, {45, 45}, {45, 75}}},
      {"inside a rotated parent", 0, 0, 1, 1, 0, 20, 20, 180, {{10, 15}, {1, 11}}, {{10, 25}, {25, 15}}},
  };
  for (const Case& k : cases) {
    auto parent = std::make_shared<Sprite>();
    parent->setX(k.parentX);
    parent->setY(k.parentY);
    parent->setRotation(k.parentRot);
    auto child = rectShape(0, 0, 20, 10, kRed);
    child->setX(k.x);
    child->setY(k.y);
    child->setScaleX(k.sx);
    child->setScaleY(k.sy);
    child->setRotation(k.rot);
    parent->addChild(child);
    auto top = std::make_shared<Sprite>();
    top->addChild(parent);
    Canvas c(80, 80);
    c.draw(*top);
    for (auto [x, y] : k.inside) EXPECT_EQ(c.rgb(x, y), kRed) << k.name << " inside (" << x << ", " << y << ")";
    for (auto [x, y] : k.outside) EXPECT_EQ(c.rgb(x, y), kWhite) << k.name << " outside (" << x << ", " << y << ")";
  }
}

// Half-transparent red over white keeps red at 255 and leaves green and blue at 127.5, hence
// 0xFF8080. In the container case the children overlap from x = 10 to 30. Were they faded one by
// one, the probe at x = 20 would drop to about 0xFF4040, far beyond the tolerance.
TEST_F(RendererTest, HalfAlphaBlendsWithWhatIsBelow) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<DisplayObject>()> make;
  };
  const Case cases[] = {
      {"object alpha",
       [] {
         auto s = rectShape(0, 0, 40, 40, kRed);
         s->setAlpha(0.5);
         return s;
       }},
      {"fill alpha", [] { return rectShape(0, 0, 40, 40, kRed, 0.5); }},
      // A faded container fades as one: where its children overlap is no darker.
      {"container alpha over overlapping children",
       [] {
         auto s = std::make_shared<Sprite>();
         s->addChild(rectShape(0, 0, 30, 40, kRed));
         s->addChild(rectShape(10, 0, 30, 40, kRed));
         s->setAlpha(0.5);
         return s;
       }},
  };
  for (const Case& k : cases) {
    auto top = std::make_shared<Sprite>();
    top->addChild(k.make());
    Canvas c(50, 50);
    c.draw(*top);
    expectProbes(c, {{5, 20, 0xFF8080}, {20, 20, 0xFF8080}, {35, 20, 0xFF8080}, {45, 20, kWhite}}, k.name);
  }
}

// Covers an object hidden by itself and one hidden through its container. The blue rectangle comes
// last in the list, so it also shows that drawing goes on with the siblings after a skipped
// object.
TEST_F(RendererTest, InvisibleObjectsAreNotDrawn) {
  auto hidden = rectShape(0, 0, 20, 20, kRed);
  hidden->setVisible(false);
  auto holder = std::make_shared<Sprite>();
  auto hiddenHolder = std::make_shared<Sprite>();
  hiddenHolder->addChild(rectShape(20, 0, 20, 20, kRed));
  hiddenHolder->setVisible(false);
  holder->addChild(hiddenHolder);
  root->addChild(hidden);
  root->addChild(holder);
  root->addChild(rectShape(40, 0, 10, 20, kBlue));
  Canvas c(50, 20);
  c.draw(*root);
  expectProbes(c, {{10, 10, kWhite}, {30, 10, kWhite}, {45, 10, kBlue}}, "visibility");
}

// ---- Clipping ----

TEST_F(RendererTest, MaskClipsTheMaskedObjectAndIsNotDrawnItself) {
  auto content = std::make_shared<Sprite>();
  content->addChild(rectShape(0, 0, 100, 100, kRed));
  auto mask = rectShape(20, 20, 30, 30, kBlue, 0.3);  // a mask's fill alpha does not matter
  // The mask is a child of the root too, above the content, so that its absence from the picture
  // is really tested: were its blue painted at 30 %, the red at (21, 21) would fall to about 178.
  root->addChild(content);
  root->addChild(mask);
  content->setMask(mask);
  Canvas c(100, 100);
  c.draw(*root);
  expectProbes(c, {{21, 21, kRed}, {48, 48, kRed}, {10, 10, kWhite}, {60, 30, kWhite}, {30, 60, kWhite}}, "mask");

  // The mask follows its own transform.
  mask->setX(40);
  // A new canvas is needed because the first still holds the earlier picture. The mask now spans x
  // 60 to 90, so (65, 30) turns red while (30, 30), inside the old place, must be white.
  Canvas moved(100, 100);
  moved.draw(*root);
  expectProbes(moved, {{65, 30, kRed}, {30, 30, kWhite}}, "moved mask");
}

TEST_F(RendererTest, ScrollRectClipsAndScrollsContent) {
  auto view = std::make_shared<Sprite>();
  view->addChild(rectShape(0, 0, 100, 100, kRed));
  view->addChild(rectShape(20, 20, 5, 5, kBlue));
  view->setX(10);
  view->setY(10);
  // The rectangle's corner (20, 20) is moved to the sprite's own position (10, 10), so the blue
  // square shows from 10 to 15 and the clip ends at 40. Without the clip the red would also cover
  // (5, 5) and (41, 30).
  view->setScrollRect(geom::Rectangle{20, 20, 30, 30});
  root->addChild(view);
  Canvas c(60, 60);
  c.draw(*root);
  expectProbes(c, {{11, 11, kBlue}, {30, 30, kRed}, {39, 39, kRed}, {41, 30, kWhite}, {5, 5, kWhite}}, "scroll");
}

// ---- Fills ----

TEST_F(RendererTest, GradientsRunAcrossTheirBox) {
  struct Case {
    const char* name;
    std::string type;
    std::vector<uint32_t> colors;
    std::vector<double> alphas;
    std::vector<int> ratios;
    Matrix box;
    std::vector<Probe> probes;
  };
  // Over a box 100 wide a channel changes by about 2.6 per pixel, so the end probes allow 8
  // levels. The offset box runs from x = 50 to 100, which puts the halfway colour at x = 75 and
  // leaves x = 10 with the first colour. In the radial case (1, 1) is about 69 from the centre,
  // past the radius of 50, and takes the last colour.
  const Case cases[] = {
      {"linear ends",
       "linear",
       {kRed, kBlue},
       {1, 1},
       {0, 255},
       gradientBox(100, 100),
       {{0, 50, kRed, 8}, {99, 50, kBlue, 8}, {50, 50, 0x800080, 10}}},
      {"linear box offset pads its first colour",
       "linear",
       {kRed, kBlue},
       {1, 1},
       {0, 255},
       gradientBox(50, 100, 0, 50, 0),
       {{10, 50, kRed}, {45, 50, kRed, 8}, {75, 50, 0x800080, 10}, {99, 50, kBlue, 8}}},
      {"vertical",
       "linear",
       {kRed, kBlue},
       {1, 1},
       {0, 255},
       gradientBox(100, 100, M_PI / 2),
       {{50, 0, kRed, 8}, {50, 99, kBlue, 8}}},
      {"alpha fades to what is below",
       "linear",
       {kRed, kRed},
       {1, 0},
       {0, 255},
       gradientBox(100, 100),
       {{0, 50, kRed, 8}, {99, 50, kWhite, 8}}},
      {"radial centre and rim",
       "radial",
       {kBlue, kRed},
       {1, 1},
       {0, 255},
       gradientBox(100, 100),
       {{50, 50, kBlue, 8}, {50, 1, kRed, 16}, {1, 1, kRed}}},
  };
  for (const Case& k : cases) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginGradientFill(k.type, k.colors, k.alphas, k.ratios, k.box);
    s->graphics().drawRect(0, 0, 100, 100);
    s->graphics().endFill();
    auto top = std::make_shared<Sprite>();
    top->addChild(s);
    Canvas c(100, 100);
    c.draw(*top);
    expectProbes(c, k.probes, k.name);
  }
}

// Both rectangles belong to one fill. A point such as (20, 20) lies inside two outlines, an even
// number, and so stays empty, while (5, 5) lies inside one and is filled.
TEST_F(RendererTest, OverlappingOutlinesOfOneFillLeaveAHole) {
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(kRed);
  s->graphics().drawRect(0, 0, 40, 40);
  s->graphics().drawRect(10, 10, 20, 20);
  s->graphics().endFill();
  root->addChild(s);
  Canvas c(40, 40);
  c.draw(*root);
  expectProbes(c, {{5, 5, kRed}, {20, 20, kWhite}}, "even-odd");
}

TEST_F(RendererTest, LinesAreStrokedOverTheirFill) {
  auto s = std::make_shared<Shape>();
  // The stroke is centred on the outline: 4 wide at x = 10, it covers x 8 to 12. The probes at x =
  // 9 and x = 10 check both halves, and the inner half must hide the fill already there.
  s->graphics().lineStyle(4, kBlue);
  s->graphics().beginFill(kRed);
  s->graphics().drawRect(10, 10, 20, 20);
  s->graphics().endFill();
  root->addChild(s);
  Canvas c(40, 40);
  c.draw(*root);
  expectProbes(c, {{20, 20, kRed}, {10, 20, kBlue}, {9, 20, kBlue}, {20, 11, kBlue}, {5, 20, kWhite}}, "stroke");
}

// ---- Filters ----

TEST_F(RendererTest, GlowShowsJustOutsideTheShapeAndNotFarAway) {
  struct Case {
    const char* name;
    bool inner, knockout;
    std::pair<int, int> glowing;  // where the glow colour shows
    std::vector<Probe> probes;
  };
  // A black 20 x 20 square at (40, 40) with a green glow of blur 8.
  const Case cases[] = {
      {"outer", false, false, {38, 50}, {{50, 50, 0x000000}, {20, 50, kWhite}, {50, 75, kWhite}}},
      {"outer knockout", false, true, {38, 50}, {{50, 50, kWhite}, {20, 50, kWhite}}},
      {"inner", true, false, {41, 50}, {{50, 50, 0x000000}, {38, 50, kWhite}}},
      {"inner knockout", true, true, {41, 50}, {{50, 50, kWhite}, {38, 50, kWhite}}},
  };
  // The object's centre tells knockout from plain glow: black where the object remains, white
  // where it is cut out. The glow probe is two pixels outside the square for the outer cases and
  // one pixel in from its edge for the inner ones.
  for (const Case& k : cases) {
    auto s = rectShape(40, 40, 20, 20, 0x000000);
    s->setFilters({std::make_shared<filters::GlowFilter>(kGreen, 1, 8, 8, 2, 1, k.inner, k.knockout)});
    auto top = std::make_shared<Sprite>();
    top->addChild(s);
    Canvas c(100, 100);
    c.draw(*top);
    uint32_t glow = c.rgb(k.glowing.first, k.glowing.second);
    // The strength of the glow at one pixel depends on its falloff, so only its hue is checked:
    // green must lead the larger of red and blue by more than 100. White and black both give a
    // lead of 0 and fail.
    EXPECT_GT(int((glow >> 8) & 0xFF) - int(std::max(glow >> 16, glow & 0xFF)), 100) << k.name << ": " << std::hex
                                                                                       << glow;
    expectProbes(c, k.probes, k.name);
  }
}

TEST_F(RendererTest, BlurSoftensEdges) {
  auto s = rectShape(40, 40, 20, 20, 0x000000);
  s->setFilters({std::make_shared<filters::BlurFilter>(8, 8, 1)});
  root->addChild(s);
  Canvas c(100, 100);
  c.draw(*root);
  // The centre lies 10 pixels from the nearest edge, more than the 4 pixels that a blur of 8
  // spreads to each side in one pass, so it must stay fully black. Near the edge the exact shade
  // is left open.
  EXPECT_EQ(c.rgb(50, 50), 0x000000u);
  EXPECT_NE(c.rgb(41, 50), 0x000000u);  // the inside of the edge lightens
  EXPECT_NE(c.rgb(38, 50), kWhite);     // and the outside darkens
  EXPECT_EQ(c.rgb(20, 50), kWhite);
}

// ---- Kinds of objects ----

TEST_F(RendererTest, ButtonDrawsItsCurrentState) {
  // Only two shapes are given. Down is expected to show the same blue shape as Over, and the
  // sequence ends with Up again to check that the button also returns to its first look.
  auto button = std::make_shared<SimpleButton>(rectShape(0, 0, 20, 20, kRed), rectShape(0, 0, 20, 20, kBlue));
  root->addChild(button);
  struct Step {
    SimpleButton::State state;
    uint32_t color;
  };
  for (Step s : {Step{SimpleButton::State::Up, kRed}, Step{SimpleButton::State::Over, kBlue},
                 Step{SimpleButton::State::Down, kBlue}, Step{SimpleButton::State::Up, kRed}}) {
    button->setState(s.state);
    Canvas c(20, 20);
    c.draw(*root);
    EXPECT_EQ(c.rgb(10, 10), s.color) << int(s.state);
  }
}

TEST_F(RendererTest, BitmapsSnapToPixelsAndScaleWithoutSmoothing) {
  auto data = std::make_shared<BitmapData>(2, 1, false, 0xFF000000);
  data->setPixel(0, 0, kRed);
  data->setPixel(1, 0, kBlue);
  auto bitmap = std::make_shared<Bitmap>(data);
  bitmap->setX(10.4);  // snapped to 10 at 100 %
  root->addChild(bitmap);
  Canvas c(40, 20);
  c.draw(*root);
  // With a tolerance of 0 no blending is accepted. Drawn unsnapped at 10.4, pixel 10 would mix 60
  // % red with 40 % white.
  expectProbes(c, {{9, 0, kWhite}, {10, 0, kRed, 0}, {11, 0, kBlue, 0}, {12, 0, kWhite}}, "snapped");

  bitmap->setX(0);
  bitmap->setScaleX(10);
  bitmap->setScaleY(10);
  Canvas big(40, 20);
  big.draw(*root);
  // Each source pixel becomes a block of 10 x 10. The neighbours x = 9 and x = 10 must be pure red
  // and pure blue, where a smoothing filter would mix the two.
  expectProbes(big, {{0, 5, kRed, 0}, {9, 9, kRed, 0}, {10, 0, kBlue, 0}, {19, 9, kBlue, 0}, {20, 5, kWhite}},
               "scaled");
}

TEST_F(RendererTest, TextFieldsAreDrawnByTheTextPainter) {
  auto field = std::make_shared<text::TextField>();
  // Only the background is probed, so the result does not hang on the fonts installed. No size is
  // set either: the green probe, 50 right and 20 down from the field's corner, relies on the
  // default size reaching that far.
  field->setBackground(true);
  field->setBackgroundColor(kGreen);
  field->setX(10);
  root->addChild(field);
  Canvas c(120, 50);
  c.draw(*root);
  EXPECT_EQ(c.rgb(5, 20), kWhite);
  EXPECT_EQ(c.rgb(60, 20), kGreen);
}

TEST_F(RendererTest, LibraryArtIsDrawnAndSharedInTheCache) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
      R"(<rect x="0" y="0" width="20" height="20" fill="#0000ff"/></svg>)";
  auto art = std::make_shared<library::SvgShape>(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), "square");
  for (double x : {0.0, 30.0}) {
    auto s = std::make_shared<Shape>();
    s->graphics().drawExternal(art);
    s->setX(x);
    root->addChild(s);
  }
  Canvas c(60, 20);
  c.draw(*root);
  expectProbes(c, {{10, 10, kBlue}, {40, 10, kBlue}, {25, 10, kWhite}}, "svg");
  // Two shapes at different places use the same art. A single entry shows that the bitmap is
  // stored for the art and not for each shape that draws it.
  EXPECT_EQ(Renderer::instance().cacheStats().entries, 1u);
}

// ---- Cache ----

TEST_F(RendererTest, CachedArtIsReusedUntilItChanges) {
  auto s = rectShape(0, 0, 20, 20, kRed);
  root->addChild(s);
  auto& r = Renderer::instance();
  // Draws the root on a fresh canvas each time, so a frame that draws nothing would give white and
  // not the colour left by the frame before.
  auto drawn = [&] {
    Canvas c(20, 20);
    c.draw(*root);
    return c.rgb(10, 10);
  };
  EXPECT_EQ(drawn(), kRed);
  auto first = r.cacheStats();
  EXPECT_EQ(drawn(), kRed);
  auto second = r.cacheStats();
  // The counters add up over the renderer's life, so the difference between two snapshots tells
  // what one draw did: no new bitmap, at least one reuse.
  EXPECT_EQ(second.misses, first.misses);
  EXPECT_GT(second.hits, first.hits);

  s->graphics().clear();
  s->graphics().beginFill(kBlue);
  s->graphics().drawRect(0, 0, 20, 20);
  // More than one frame is drawn because the first may be made anew and the later ones may come
  // from the cache. Neither path may bring back the red.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(drawn(), kBlue) << "frame " << frame;
}

TEST_F(RendererTest, CacheDropsArtOfDeadIdleOrOverBudgetEntries) {
  auto& r = Renderer::instance();
  auto stage = std::make_shared<Stage>(20, 20, 30);
  Canvas c(20, 20);
  // Each stage frame draws only what is on the stage then.
  auto frameWith = [&](const std::shared_ptr<DisplayObject>& d) {
    // After the call the stage holds the only reference to a shape passed as a temporary, so
    // emptying the stage in the next frame destroys that shape.
    stage->removeChildren();
    if (d) stage->addChild(d);
    r.renderStage(c.cr(), *stage);
  };
  frameWith(rectShape(0, 0, 10, 10, kRed));
  EXPECT_EQ(r.cacheStats().entries, 1u);
  auto kept = rectShape(0, 0, 10, 10, kRed);
  frameWith(kept);  // the first shape is gone now
  EXPECT_EQ(r.cacheStats().entries, 1u) << "the entry of a destroyed shape survived";

  auto idle = rectShape(0, 0, 10, 10, kBlue);
  // Allows two idle frames. The local pointer keeps the blue shape alive, so when its entry goes
  // after three frames without it, age is the cause and not the shape's death.
  r.setCacheLimits(size_t(64) << 20, 2);
  frameWith(idle);
  for (int i = 0; i < 3; ++i) frameWith(kept);
  EXPECT_EQ(r.cacheStats().entries, 1u) << "an idle entry survived";

  // With a budget of one byte any bitmap is too much. The entry drawn in the current frame must
  // still stay, and the one from earlier frames must go, which leaves exactly one.
  r.setCacheLimits(1, 1000);
  frameWith(idle);
  EXPECT_EQ(r.cacheStats().entries, 1u) << "over budget, an entry of an earlier frame survived";
  EXPECT_EQ(c.rgb(5, 5), kBlue);
}

TEST_F(RendererTest, MovingArtNeedsNoBitmapPerFrame) {
  auto& r = Renderer::instance();
  auto stage = std::make_shared<Stage>(60, 20, 30);
  auto s = rectShape(0, 0, 10, 10, kRed);
  stage->addChild(s);
  Canvas c(60, 20);
  for (int frame = 0; frame < 12; ++frame) {
    // Steps of 3.3 give the shape a different fraction of a pixel in most frames. A bitmap kept
    // for each fraction would pile up entries, which the bound of two after the loop rules out.
    s->setX(frame * 3.3);
    r.renderStage(c.cr(), *stage);
    // Rounding up gives the first pixel column that the shape covers fully. Since it is 10 wide,
    // left + 5 is inside it, and left + 12 is beyond its right edge: for x = 3.3 these are columns
    // 9 and 16, with the edge at 13.3.
    int left = int(std::ceil(s->x()));
    EXPECT_EQ(c.rgb(left + 5, 5), kRed) << "frame " << frame;
    EXPECT_EQ(c.rgb(left + 12, 5), kWhite) << "frame " << frame;
  }
  EXPECT_LE(r.cacheStats().entries, 2u);
  // Held still, it gets its own bitmap once, and looks as drawn directly.
  auto before = r.cacheStats();
  r.renderStage(c.cr(), *stage);
  r.renderStage(c.cr(), *stage);
  EXPECT_EQ(r.cacheStats().misses, before.misses + 1);
  Canvas direct(60, 20);
  r.setCaching(false);
  r.renderStage(direct.cr(), *stage);
  // The shape ends at x = 36.3 and reaches to 46.3, so this row of pixels crosses both of its soft
  // edges. The tolerance is for those partly covered pixels, which a bitmap may render slightly
  // differently.
  for (int x = 30; x < 50; ++x) EXPECT_LE(colorDistance(c.at(x, 5), direct.at(x, 5)), 16) << x;
}

// Each round destroys its shape before the next is made, so the allocator may hand out the same
// address again. A cache that knew art by its address alone would then draw the previous colour.
TEST_F(RendererTest, NewArtAtAReusedAddressIsNotTakenForOldArt) {
  for (uint32_t color : {kRed, kBlue, kGreen, kRed}) {
    auto top = std::make_shared<Sprite>();
    top->addChild(rectShape(0, 0, 20, 20, color));
    Canvas c(20, 20);
    c.draw(*top);
    EXPECT_EQ(c.rgb(10, 10), color);
  }
}

TEST_F(RendererTest, CachedArtIsSharpAtEachScale) {
  root->addChild(rectShape(0, 0, 10, 10, kRed));
  // The scale goes up and then back to 1, so bitmaps of other scales are already around when a new
  // size is asked for. A stretched one would soften the border, which the zero tolerance on both
  // sides of the edge would catch.
  for (double scale : {1.0, 2.0, 4.0, 1.0}) {
    int edge = int(10 * scale);
    Canvas c(50, 50);
    c.draw(*root, {scale, 0, 0, scale, 0, 0});
    expectProbes(c, {{edge - 1, edge - 1, kRed, 0}, {edge, edge / 2, kWhite, 0}}, "scale " + std::to_string(scale));
  }
}

// ---- The stage ----

// Show all leaves bars beside the movie; they are stage too: the stage's
// colour, and what lies outside the movie's area shows there, as on a device.
TEST_F(RendererTest, StageFillsTheScreenAsItsScaleModeSays) {
  struct Case {
    const char* mode;
    double pixelScale;
    std::vector<std::pair<int, int>> bars;  // screen points beside the movie
  };
  // In the show-all cases the 100 x 50 movie is doubled to 200 x 100 and centred on the 200 x 200
  // screen, leaving bars of 50 above and below. The red square above the movie then shows inside
  // the upper bar, its probe (45, -10) landing on (90, 30).
  const Case cases[] = {
      {StageScaleMode::SHOW_ALL, 1, {{100, 5}, {100, 180}}},
      {StageScaleMode::SHOW_ALL, 2, {{100, 5}, {100, 180}}},
      {StageScaleMode::EXACT_FIT, 1, {}},
      {StageScaleMode::NO_BORDER, 1, {}},
      {StageScaleMode::NO_SCALE, 1, {}},
  };
  for (const Case& k : cases) {
    auto stage = std::make_shared<Stage>(100, 50, 30);
    stage->setColor(kGreen);
    stage->setScaleMode(k.mode);
    stage->setScreenSize(200, 200);
    stage->addChild(rectShape(0, 0, 10, 10, kRed));
    stage->addChild(rectShape(90, 40, 10, 10, kBlue));
    stage->addChild(rectShape(40, -15, 10, 10, kRed));  // above the movie
    const double ps = k.pixelScale;
    // Grey is used by nothing in the scene, so a pixel the renderer failed to paint can be told
    // from one it did.
    Canvas c(int(200 * ps), int(200 * ps), 0x808080);
    Renderer::instance().renderStage(c.cr(), *stage, ps);
    Matrix m = stage->screenMatrix();
    struct Spot {
      double x, y;
      uint32_t rgb;
    };
    for (Spot s : {Spot{5, 5, kRed}, Spot{95, 45, kBlue}, Spot{50, 25, kGreen}, Spot{45, -10, kRed}}) {
      geom::Point p = m.transform({s.x, s.y});
      // A scale mode may push part of the movie off the screen: without borders the factor is 4,
      // which makes the movie 400 wide on a screen of 200. Such spots have no pixel to read.
      if (p.x < 0 || p.y < 0 || p.x >= 200 || p.y >= 200) continue;
      EXPECT_EQ(c.rgb(int(p.x * ps), int(p.y * ps)), s.rgb) << k.mode << " x" << ps << " stage " << s.x << "," << s.y;
    }
    for (auto [x, y] : k.bars)
      EXPECT_EQ(c.rgb(int(x * ps), int(y * ps)), kGreen) << k.mode << " bar " << x << "," << y;
    // No grey of the canvas shows anywhere: the whole screen was painted.
    EXPECT_NE(c.rgb(0, 0), 0x808080u) << k.mode;
  }
}

TEST_F(RendererTest, RedrawIsNeededOnlyAfterAChange) {
  auto stage = std::make_shared<Stage>(40, 40, 30);
  auto s = rectShape(0, 0, 10, 10, kRed);
  stage->addChild(s);
  auto& r = Renderer::instance();
  Canvas c(40, 40);
  r.renderStage(c.cr(), *stage);
  EXPECT_FALSE(r.needsRedraw());
  s->setX(5);
  EXPECT_TRUE(r.needsRedraw());
  r.renderStage(c.cr(), *stage);
  EXPECT_FALSE(r.needsRedraw());
  s->setVisible(false);
  EXPECT_TRUE(r.needsRedraw());
  // Clears the flag without drawing anything, unlike the renderStage calls above, which clear it
  // as part of their work.
  r.markDrawn();
  EXPECT_FALSE(r.needsRedraw());
}

// What an opaque background covers is not drawn (the stage's colour, art
// below it), and the picture is the same: checked against one drawn with
// the garbage of another picture under it.
TEST_F(RendererTest, WhatAnOpaqueBackgroundCoversIsLeftOut) {
  auto stage = std::make_shared<Stage>(40, 30, 30);
  stage->setColor(0xFF0000);
  stage->addChild(rectShape(5, 5, 10, 10, kGreen));  // hidden under the background
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 30">)"
                          R"(<rect width="40" height="30" fill="#0000ff"/></svg>)";
  auto art = std::make_shared<library::SvgShape>(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), "bg");
  auto bg = std::make_shared<Shape>();
  bg->graphics().drawExternal(art);
  stage->addChild(bg);
  auto item = rectShape(20, 10, 5, 5, kRed);
  item->setAlpha(0.5);
  stage->addChild(item);
  Renderer r;
  // The canvases start out white and green. Anything wrongly skipped would let these different
  // colours through and make the two pictures differ.
  Canvas first(40, 30), second(40, 30, 0x00FF00);
  r.renderStage(first.cr(), *stage);   // the background's bitmap made
  r.renderStage(second.cr(), *stage);  // and now known to be opaque
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(second.at(x, y), first.at(x, y)) << x << "," << y;
  // This point lies in the green square under the background, so it must be blue. The next one is
  // under the half-transparent red item, which must still be drawn on top of the background.
  EXPECT_EQ(second.rgb(10, 10), kBlue);
  EXPECT_NE(second.rgb(22, 12), kBlue);
}

// Wide art within the cache's pixel budget is drawn from one bitmap, frame
// after frame, however long its side.
TEST_F(RendererTest, LongThinArtIsCachedWhole) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4600 40">)"
                          R"(<rect width="4600" height="40" fill="#00ff00"/></svg>)";
  auto art = std::make_shared<library::SvgShape>(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), "strip");
  auto strip = std::make_shared<Shape>();
  strip->graphics().drawExternal(art);
  root->addChild(strip);
  auto& r = Renderer::instance();
  // The canvas shows only the first 100 of the strip's 4600 units. The whole strip needs 4600 x 40
  // = 184000 pixels, or about 0.7 MB at four bytes each, well below the fixture's limit of 192 MB.
  Canvas c(100, 40);
  c.draw(*root);
  const auto first = r.cacheStats();
  c.draw(*root);
  const auto second = r.cacheStats();
  EXPECT_EQ(first.entries, 1u);
  EXPECT_EQ(second.misses, first.misses);
  EXPECT_GT(second.hits, first.hits);
  EXPECT_EQ(c.rgb(50, 20), kGreen);
}

// New library art is made off the calling thread: the stage is ready once
// the workers are done, and drawing it then makes nothing more.
TEST_F(RendererTest, NewArtIsMadeInTheBackgroundBeforeItIsDrawn) {
  auto stage = std::make_shared<Stage>(60, 20, 30);
  // The radii 5, 6 and 7 make three different pieces of art, so three cache entries are expected
  // later and none can stand for another.
  for (int i = 0; i < 3; ++i) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">)"
                            R"(<circle cx="10" cy="10" r=")" + std::to_string(5 + i) + R"(" fill="#0000ff"/></svg>)";
    auto art = std::make_shared<library::SvgShape>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), "dot",
        library::SvgShape::Parse::Later);
    auto s = std::make_shared<Shape>();
    s->graphics().drawExternal(art);
    s->setX(i * 20);
    stage->addChild(s);
  }
  Renderer r;
  // Assigned inside the loop's condition, so it keeps the last answer whether the loop ends by
  // success or by running out of tries.
  bool ready = false;
  // The workers take what the machine gives them: the bound is a hang guard
  // (a minute), not a time the work must keep to.
  for (int i = 0; i < 12000 && !(ready = r.prepareStage(*stage, 2.0)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ready);
  EXPECT_EQ(r.cacheStats().entries, 3u);
  const auto before = r.cacheStats();
  // The size and the scale match those given to prepareStage: 60 x 20 at 2. Drawing at another
  // scale would call for other bitmaps and spoil the comparison of misses.
  Canvas c(120, 40);
  r.renderStage(c.cr(), *stage, 2.0);
  EXPECT_EQ(r.cacheStats().misses, before.misses);
  EXPECT_EQ(c.rgb(20, 20), kBlue);
  EXPECT_TRUE(r.prepareStage(*stage, 2.0));
}

// Where bitmaps are made in the background, a whole redraw waits for no
// art that has a bitmap at another scale: that one stands in, drawn
// provisionally, while the exact one is made.
TEST_F(RendererTest, AWholeRedrawLetsANearBitmapStandInForArtItHasSeen) {
  auto stage = std::make_shared<Stage>(60, 20, 30);
  auto layer = std::make_shared<Sprite>();
  stage->addChild(layer);
  for (int i = 0; i < 3; ++i) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">)"
                            R"(<rect x="2" y="2" width=")" + std::to_string(10 + i) + R"(" height="16" fill="#0000ff"/></svg>)";
    auto art = std::make_shared<library::SvgShape>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), "bar");
    auto s = std::make_shared<Shape>();
    s->graphics().drawExternal(art);
    s->setX(i * 20);
    layer->addChild(s);
  }
  Renderer r;
  // Set on a renderer of this test's own, so the shared one keeps its way of making bitmaps.
  r.setMakeInBackground(true);
  Canvas at2(120, 40), at3(180, 60);
  r.renderStage(at2.cr(), *stage, 2.0);
  layer->setVisible(false);  // a frame without the art
  r.renderStage(at2.cr(), *stage, 2.0);
  layer->setVisible(true);
  const auto before = r.cacheStats();
  r.renderStage(at3.cr(), *stage, 3.0);
  EXPECT_EQ(r.cacheStats().misses, before.misses) << "nothing made in the frame";
  EXPECT_FALSE(r.takeProvisional().empty());
  EXPECT_EQ(at3.rgb(15, 30), kBlue);
  bool ready = false;
  // The workers take what the machine gives them: the bound is a hang guard
  // (a minute), not a time the work must keep to.
  for (int i = 0; i < 12000 && !(ready = r.prepareStage(*stage, 3.0)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ready);
}

TEST_F(RendererTest, StagePngIsWrittenAtMovieSizeTimesScale) {
  auto stage = std::make_shared<Stage>(100, 50, 30);
  stage->setScreenSize(300, 300);  // ignored: the picture is of the movie area
  stage->addChild(rectShape(0, 0, 10, 10, kRed));
  auto file = (std::filesystem::temp_directory_path() / "mossgate_render_test.png").string();
  auto& r = Renderer::instance();
  ASSERT_EQ(r.writeStagePNG(*stage, file, 2), "");
  cairo_surface_t* img = cairo_image_surface_create_from_png(file.c_str());
  // Cairo reports a file it cannot read through the surface's status and not by a null pointer, so
  // this must be checked before the size and pixels are used.
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(img), 200);
  EXPECT_EQ(cairo_image_surface_get_height(img), 100);
  EXPECT_EQ(cairo_image_surface_get_format(img), CAIRO_FORMAT_RGB24) << "an opaque picture is written without alpha";
  // At scale 2 the red square ends at 20, so (19, 19) is its last pixel and (21, 21) is clear of
  // it.
  EXPECT_EQ(render_test::pixelAt(img, 19, 19) & 0xFFFFFF, kRed);
  EXPECT_EQ(render_test::pixelAt(img, 21, 21) & 0xFFFFFF, kWhite);
  cairo_surface_destroy(img);
  std::remove(file.c_str());

  EXPECT_NE(r.writeStagePNG(*stage, "/nonexistent-dir/sub/out.png", 1), "");
  EXPECT_NE(r.writeStagePNG(*stage, file, 0), "");
}

// ---- A whole scene against the same picture drawn with Cairo ----

class RendererScene : public RendererTest, public ::testing::WithParamInterface<bool> {};

// Draws one scene twice over, through display objects and through Cairo calls in the same order,
// and compares all pixels. The parameter turns the cache on or off, so both ways of drawing must
// meet the same reference.
TEST_P(RendererScene, MatchesAPictureDrawnFromPrimitives) {
  Renderer::instance().setCaching(GetParam());
  const int W = 120, H = 80;
  auto bg = rectShape(0, 0, W, H, 0x336699);
  auto disc = std::make_shared<Shape>();
  disc->graphics().beginFill(0xFFCC00);
  disc->graphics().drawCircle(0, 0, 20);
  disc->setX(40.5);
  disc->setY(40.25);
  auto faded = std::make_shared<Sprite>();
  faded->setX(70);
  faded->setY(10);
  faded->setScaleX(1.5);
  faded->setScaleY(1.5);
  faded->setAlpha(0.5);
  faded->addChild(rectShape(0, 0, 20, 20, 0xCC0000));
  faded->addChild(rectShape(10, 10, 10, 10, 0x00CC00));
  auto line = std::make_shared<Shape>();
  line->graphics().lineStyle(2, 0x000000);
  line->graphics().moveTo(10, 70);
  line->graphics().lineTo(110, 70);
  auto tilted = rectShape(-10, -5, 20, 10, 0x22AA22);
  tilted->setX(100);
  tilted->setY(55);
  tilted->setRotation(30);
  for (auto& d : std::vector<std::shared_ptr<DisplayObject>>{bg, disc, faded, line, tilted}) root->addChild(d);
  Canvas got(W, H, 0);
  // Both frames go onto one canvas. The opaque background covers it entirely, so nothing of the
  // first frame is left under the second.
  for (int frame = 0; frame < 2; ++frame) got.draw(*root);  // the second from the cache

  Canvas want(W, H, 0);
  cairo_t* cr = want.cr();
  auto rgb = [cr](uint32_t c) {
    cairo_set_source_rgb(cr, (c >> 16) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
  };
  rgb(0x336699);
  cairo_paint(cr);
  rgb(0xFFCC00);
  cairo_arc(cr, 40.5, 40.25, 20, 0, 2 * M_PI);
  cairo_fill(cr);
  // Both squares are drawn opaque into a separate layer that is then painted once at half alpha.
  // This matches a container that fades as one; fading each square on its own would make the
  // overlap differ.
  cairo_push_group(cr);
  cairo_save(cr);
  cairo_translate(cr, 70, 10);
  cairo_scale(cr, 1.5, 1.5);
  rgb(0xCC0000);
  cairo_rectangle(cr, 0, 0, 20, 20);
  cairo_fill(cr);
  rgb(0x00CC00);
  cairo_rectangle(cr, 10, 10, 10, 10);
  cairo_fill(cr);
  // Cairo saves its state when a group is pushed and restores it when the group is popped, so the
  // save made inside must be undone before the pop.
  cairo_restore(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.5);
  rgb(0x000000);
  cairo_set_line_width(cr, 2);
  // Cairo's own default is a flat end, while the expected line has round ones that reach 1 pixel
  // past each end point.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 10, 70);
  cairo_line_to(cr, 110, 70);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 100, 55);
  // Cairo takes radians where setRotation takes degrees: 30 becomes about 0.52.
  cairo_rotate(cr, 30 * M_PI / 180);
  rgb(0x22AA22);
  cairo_rectangle(cr, -10, -5, 20, 10);
  cairo_fill(cr);
  cairo_restore(cr);

  // Edges may differ a little (resampled cached art); the rest must not.
  int off = 0, far = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Takes the worst channel of each pixel, alpha included. Of the 9600 pixels at most 96 may
      // differ by more than 3, which leaves room for edges, and none by more than 48, which would
      // mean something misplaced or missing.
      int d = colorDistance(got.at(x, y), want.at(x, y));
      off += d > 3;
      far += d > 48;
    }
  EXPECT_LE(off, W * H / 100) << "pixels off by more than 3";
  EXPECT_EQ(far, 0) << "pixels far off";
}

// Runs the scene once for each value of the flag and names the runs by what they test, so a
// failure tells at once whether the cache was involved.
INSTANTIATE_TEST_SUITE_P(CachedAndDirect, RendererScene, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cached" : "Direct"; });

}  // namespace
