/*
 * Checks which device pixels are reported for redrawing when a display tree changes. The rectangle
 * merging is tested alone first; the other cases share a fixture holding a small stage drawn at
 * twice its size. Each of them changes the tree, asks the tracker for rectangles and compares them
 * with the areas the objects cover. Asking also takes the current state as the new baseline, so a
 * second call without a change answers nothing. The last case draws with the rectangles and
 * compares the result with a full drawing.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>

#include "platform/backend/DamageTracker.h"
#include "platform/backend/Renderer.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

using namespace flash;
using namespace flash::display;
using flash::backend::DamageTracker;
using flash::backend::PixelRect;

namespace {

// The rectangle is drawn at the origin and placed by x and y, so moving it later changes its
// position but not its graphics.
std::shared_ptr<Shape> box(double x, double y, double w, double h) {
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(0xFF0000);
  s->graphics().drawRect(0, 0, w, h);
  s->setX(x);
  s->setY(y);
  return s;
}

// One rectangle must contain the whole area; two that cover it only together do not count.
bool covers(const std::vector<PixelRect>& rects, int x0, int y0, int x1, int y1) {
  for (const PixelRect& r : rects)
    if (r.x0 <= x0 && r.y0 <= y0 && r.x1 >= x1 && r.y1 >= y1) return true;
  return false;
}

// Overlaps count twice, so the sum is an upper bound on the pixels covered.
int64_t area(const std::vector<PixelRect>& rects) {
  int64_t a = 0;
  for (const PixelRect& r : rects) a += r.area();
  return a;
}

// Right and bottom edges are exclusive, so {5, 5, 5, 9} is empty. In the chain case the first two
// rectangles lie apart until the third touches both, at x = 10 and x = 30, so one merge has to
// lead to another. The 90 x 90 one fills 81% of the picture and becomes all of it.
TEST(CoverRects, MergesTouchingRectanglesAndGivesUpOnLargeOnes) {
  struct Case {
    const char* what;
    std::vector<PixelRect> in;
    std::vector<PixelRect> out;
  } cases[] = {
      {"apart", {{0, 0, 10, 10}, {50, 50, 60, 60}}, {{0, 0, 10, 10}, {50, 50, 60, 60}}},
      {"overlapping", {{0, 0, 10, 10}, {5, 5, 20, 20}}, {{0, 0, 20, 20}}},
      {"chain merged again", {{0, 0, 10, 10}, {30, 0, 40, 10}, {10, 0, 30, 10}}, {{0, 0, 40, 10}}},
      {"cut to the picture", {{-5, -5, 10, 10}}, {{0, 0, 10, 10}}},
      {"outside and empty dropped", {{200, 0, 210, 10}, {5, 5, 5, 9}}, {}},
      {"most of the picture", {{0, 0, 90, 90}}, {{0, 0, 100, 100}}},
  };
  for (const auto& c : cases) EXPECT_EQ(flash::backend::coverRects(c.in, 100, 100), c.out) << c.what;
  std::vector<PixelRect> many;
  // Gaps of one pixel keep these 40 from touching, so getting down to 12 means joining rectangles
  // that are apart, without losing any of them.
  for (int i = 0; i < 40; ++i) many.push_back({i * 2, 0, i * 2 + 1, 1});
  auto merged = flash::backend::coverRects(many, 100, 100);
  EXPECT_LE(merged.size(), 12u);
  for (const PixelRect& r : many) EXPECT_TRUE(covers(merged, r.x0, r.y0, r.x1, r.y1));
}

class Damage : public ::testing::Test {
 protected:
  // Both updates are needed before a test starts: they use up the first full redraw, so later
  // answers hold only the test's own changes. In device pixels a covers 20 to 60 both ways, and b
  // covers 200 to 220 by 100 to 120.
  void SetUp() override {
    stage = std::make_shared<Stage>(200, 100, 30);
    layer = std::make_shared<Sprite>();
    stage->addChild(layer);
    a = box(10, 10, 20, 20);
    b = box(100, 50, 10, 10);
    layer->addChild(a);
    layer->addChild(b);
    // The first update answers everything, the next nothing.
    EXPECT_EQ(update(), (std::vector<PixelRect>{{0, 0, 400, 200}}));
    EXPECT_TRUE(update().empty());
  }
  std::vector<PixelRect> update() { return tracker.update(*stage, 400, 200, 2.0); }

  DamageTracker tracker;
  std::shared_ptr<Stage> stage;
  std::shared_ptr<Sprite> layer;
  std::shared_ptr<Shape> a, b;
};

TEST_F(Damage, AMovedObjectRedrawsWhereItWasAndWhereItIs) {
  a->setX(60);
  auto rects = update();
  EXPECT_TRUE(covers(rects, 20, 20, 60, 60));    // was: (10, 10, 20, 20) at 2x
  EXPECT_TRUE(covers(rects, 120, 20, 160, 60));  // is
  EXPECT_FALSE(covers(rects, 200, 100, 220, 120)) << "b did not change";
  // Each place is 40 pixels square; 46 leaves a margin of three on every side.
  EXPECT_LE(area(rects), 2 * 46 * 46);
  EXPECT_TRUE(update().empty());
}

TEST_F(Damage, ChangesThatShowNothingRedrawNothing) {
  a->setX(10);                                 // the same value
  layer->setVisible(false);
  // Takes up the hiding itself, which does redraw, so that the next answer is about b alone.
  update();
  b->setX(150);                                // under a hidden parent
  b->graphics().drawRect(0, 0, 50, 50);
  EXPECT_TRUE(update().empty());
  layer->setVisible(true);
  // What changed while hidden shows up now: b at (150, 50), grown to 50 x 50, is (300, 100) to
  // (400, 200) at 2x.
  EXPECT_TRUE(covers(update(), 300, 100, 400, 200));
}

TEST_F(Damage, ChildrenThatComeGoOrChangePlacesAreRedrawn) {
  auto c = box(150, 5, 10, 10);
  layer->addChild(c);
  EXPECT_TRUE(covers(update(), 300, 10, 320, 30));
  layer->removeChild(a);
  EXPECT_TRUE(covers(update(), 20, 20, 60, 60));
  // With a gone, this puts c under b. Redrawing either of the two is accepted.
  layer->setChildIndex(c, 0);
  auto rects = update();
  EXPECT_TRUE(covers(rects, 300, 10, 320, 30) || covers(rects, 200, 100, 220, 120));
}

TEST_F(Damage, FiltersWidenTheAreaAndTheStageRedrawsWhole) {
  a->setFilters({std::make_shared<filters::GlowFilter>(0xFFFF00, 1, 10, 10, 1)});
  auto rects = update();
  EXPECT_TRUE(covers(rects, 12, 12, 68, 68));  // the glow reaches 10 px at 2x around (20, 20, 40, 40)
  // A change inside the glowing object shows in its glow too.
  auto parent = std::make_shared<Sprite>();
  parent->setFilters({std::make_shared<filters::GlowFilter>(0xFFFF00, 1, 10, 10, 1)});
  auto inner = box(0, 0, 5, 5);
  parent->addChild(inner);
  layer->addChild(parent);
  update();
  inner->setX(50);
  // The inner box is now at 100 to 110 by 0 to 10; 8 pixels of its parent's glow around it give 92
  // to 118 by 0 to 18, cut at the top edge.
  EXPECT_TRUE(covers(update(), 92, 0, 118, 18));
  stage->setColor(0x000000);
  EXPECT_EQ(update(), (std::vector<PixelRect>{{0, 0, 400, 200}}));
  // Areas can also be handed in directly, in device pixels; they wait for the next update, which
  // returns them even though no object changed.
  tracker.add({{1, 2, 3, 4}});
  EXPECT_TRUE(tracker.pending());
  EXPECT_EQ(update(), (std::vector<PixelRect>{{1, 2, 3, 4}}));
}

// What native extensions show over the stage (an ad card, a banner) lives in
// a layer of its own: it coming, changing and going redraws its area, and
// the picture drawn piece by piece equals one drawn whole.
TEST_F(Damage, TheNativeLayerOverTheStageIsTracked) {
  auto card = box(40, 20, 30, 20);
  // The steps build on each other and must run in this order: the last one expects the area of the
  // card as moved and enlarged before.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<PixelRect> areas;  // device pixels that must be redrawn
  } steps[] = {
      {"the layer made with a card on it", [&] { stage->nativeLayer()->addChild(card); }, {{80, 40, 140, 80}}},
      {"the card moved", [&] { card->setX(120); }, {{80, 40, 140, 80}, {240, 40, 300, 80}}},
      {"the card redrawn",
       [&] {
         card->graphics().beginFill(0x0000FF);
         card->graphics().drawRect(0, 0, 40, 30);
       },
       {{240, 40, 320, 100}}},
      {"a banner under it", [&] { stage->nativeLayer()->addChildAt(box(0, 80, 200, 20), 0); }, {{0, 160, 400, 200}}},
      {"the card gone", [&] { stage->nativeLayer()->removeChild(card); }, {{240, 40, 320, 100}}},
  };
  const int w = 400, h = 200;
  auto surface = [] { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h); };
  cairo_surface_t* partial = surface();
  cairo_surface_t* whole = surface();
  flash::backend::Renderer incremental, full;
  auto draw = [&](flash::backend::Renderer& r, cairo_surface_t* s, const std::vector<PixelRect>* only) {
    cairo_t* cr = cairo_create(s);
    r.renderStage(cr, *stage, 2.0, only);
    cairo_destroy(cr);
    // Cairo needs the flush before the pixels are read directly below.
    cairo_surface_flush(s);
  };
  // The partial picture starts from one whole drawing, because every later step repaints only the
  // reported rectangles.
  draw(incremental, partial, nullptr);
  for (const Step& step : steps) {
    step.change();
    const auto rects = update();
    for (const PixelRect& a : step.areas) EXPECT_TRUE(covers(rects, a.x0, a.y0, a.x1, a.y1)) << step.what;
    // Without this limit, a tracker that always answered the whole stage would pass.
    EXPECT_LT(area(rects), int64_t(w) * h) << step.what << ": only what changed";
    draw(incremental, partial, &rects);
    draw(full, whole, nullptr);
    // The pictures must match byte for byte, so a changed pixel left out of the rectangles fails
    // here.
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(partial), cairo_image_surface_get_data(whole),
                          size_t(cairo_image_surface_get_stride(whole)) * h),
              0)
        << step.what;
    EXPECT_TRUE(update().empty()) << step.what;
  }
  cairo_surface_destroy(partial);
  cairo_surface_destroy(whole);
}

}  // namespace
