// Time to draw one frame of a busy 700 x 480 room: a few hundred shapes with
// gradients and lines, library art, text, glows, a blur and a mask, at 1x and
// 2x. Modes: the bitmap cache warm, the cache emptied before every frame, and
// no caching at all.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "platform/backend/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/library/SvgShape.h"
#include "platform/text/TextField.h"

using namespace flash;
using namespace flash::display;
using flash::backend::Renderer;

namespace {

// Scales a square 1638.4 units wide, centred on the origin, to w by h and moves its centre to the
// middle of the box at (tx, ty). The height goes with the sine in the second term, so a quarter
// turn still fits: for the wall, x from -819.2 to 819.2 lands on y from 0 to 480.
geom::Matrix gradientBox(double w, double h, double rotation, double tx, double ty) {
  double cs = std::cos(rotation), sn = std::sin(rotation);
  return {cs * w / 1638.4, sn * h / 1638.4, -sn * w / 1638.4, cs * h / 1638.4, tx + w / 2, ty + h / 2};
}

// The variant changes only the stroke width and the circle: 0 gives a stroke of 1 and a radius of
// 4, 2 gives 3 and 10. The three arts therefore differ in content but share one path and gradient.
std::shared_ptr<library::SvgShape> svgArt(int variant) {
  std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="-30 -30 60 60">)svg"
                    R"svg(<defs><radialGradient id="g"><stop offset="0" stop-color="#fc6"/>)svg"
                    R"svg(<stop offset="1" stop-color="#931"/></radialGradient></defs>)svg"
                    R"svg(<path d="M-25,-10 C-20,-30 20,-30 25,-10 S15,28 0,25 S-30,10 -25,-10Z" fill="url(#g)" )svg"
                    R"svg(stroke="#420" stroke-width=")svg" +
                    std::to_string(1 + variant) + R"svg("/><circle r=")svg" + std::to_string(4 + variant * 3) +
                    R"svg(" fill="#fff" opacity="0.6"/></svg>)svg";
  return std::make_shared<library::SvgShape>(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), "prop");
}

// Places everything by arithmetic on the loop index, with no random numbers, so each run draws the
// same room. Children are added back to front: wall, bricks, art, glowing items, blurred circle,
// masked window, labels, 314 in all.
std::shared_ptr<Stage> buildRoom() {
  auto stage = std::make_shared<Stage>(700, 480, 30);
  stage->setColor(0x202830);
  auto room = std::make_shared<Sprite>();
  stage->addChild(room);

  auto wall = std::make_shared<Shape>();
  wall->graphics().beginGradientFill("linear", {0x556677, 0x223344}, {1, 1}, {0, 255},
                                     gradientBox(700, 480, M_PI / 2, 0, 0));
  wall->graphics().drawRect(0, 0, 700, 480);
  room->addChild(wall);

  // Bricks, tiles and bolts: many small shapes.
  for (int i = 0; i < 240; ++i) {
    auto s = std::make_shared<Shape>();
    auto& g = s->graphics();
    // Twenty columns of 35 by twelve rows of 40 cover the 700 x 480 stage exactly; the last one, i
    // = 239, starts at (665, 440).
    double x = (i % 20) * 35, y = (i / 20) * 40;
    if (i % 3 == 0) {
      g.lineStyle(1, 0x111111, 0.8);
      g.beginGradientFill("radial", {0xAA8866, 0x664422}, {1, 0.9}, {0, 255}, gradientBox(30, 30, 0, 0, 0));
      g.drawRoundRect(0, 0, 30, 30, 8);
    } else if (i % 3 == 1) {
      g.beginFill(0x887766, 0.7);
      g.drawCircle(15, 15, 12);
      // The fill ends before the line style is set, so the circle has no outline and the curve is
      // a bare stroke.
      g.endFill();
      g.lineStyle(2, 0x332211);
      g.moveTo(3, 15);
      g.curveTo(15, 0, 27, 15);
    } else {
      g.beginFill(0x445566);
      g.drawRect(0, 0, 30, 12);
      g.drawRect(4, 4, 22, 4);
      g.endFill();
    }
    s->setX(x + 2);
    s->setY(y + 4);
    // Every seventh shape is tilted, 35 of the 240, so the frame is not made of upright shapes
    // alone.
    s->setRotation(i % 7 == 0 ? 15 : 0);
    room->addChild(s);
  }

  // Library art placed many times.
  std::shared_ptr<library::SvgShape> arts[3] = {svgArt(0), svgArt(1), svgArt(2)};
  // With three arts and four scales (0.6 to 1.2) the pairs repeat after 12 steps, so each pair is
  // drawn five times at different places.
  for (int i = 0; i < 60; ++i) {
    auto s = std::make_shared<Shape>();
    s->graphics().drawExternal(arts[i % 3]);
    // The multiplier shares no factor with 640, so no two of the 60 placements have the same x; i
    // = 7 gives 40 + 679 % 640 = 79.
    s->setX(40 + (i * 97) % 640);
    s->setY(40 + (i * 53) % 400);
    s->setScaleX(0.6 + (i % 4) * 0.2);
    s->setScaleY(s->scaleX());
    room->addChild(s);
  }

  // Items with glows, one blurred, one behind a mask.
  for (int i = 0; i < 4; ++i) {
    auto item = std::make_shared<Sprite>();
    item->graphics().beginFill(0xDDCC88);
    item->graphics().drawEllipse(-25, -15, 50, 30);
    item->setX(120 + i * 150);
    item->setY(400);
    item->setFilters({std::make_shared<filters::GlowFilter>(0xFFFF99, 0.8, 10, 10, 2)});
    room->addChild(item);
  }
  auto blurred = std::make_shared<Shape>();
  blurred->graphics().beginFill(0x99AACC, 0.8);
  blurred->graphics().drawCircle(600, 100, 40);
  blurred->setFilters({std::make_shared<filters::BlurFilter>(6, 6, 2)});
  room->addChild(blurred);
  auto window = std::make_shared<Sprite>();
  window->graphics().beginGradientFill("linear", {0x88CCFF, 0xFFFFFF}, {1, 1}, {0, 255},
                                       gradientBox(200, 120, 0, 250, 60));
  window->graphics().drawRect(250, 60, 200, 120);
  // Drawn in the room's coordinates like the window, and 10 units inside it on each side, so the
  // mask trims the window's edges and rounds its corners.
  auto frame = std::make_shared<Shape>();
  frame->graphics().beginFill(0);
  frame->graphics().drawRoundRect(260, 70, 180, 100, 30);
  room->addChild(window);
  room->addChild(frame);
  window->setMask(frame);

  // Labels.
  for (int i = 0; i < 6; ++i) {
    auto label = std::make_shared<text::TextField>();
    label->setText("Note " + std::to_string(i) + ": the key is under the third brick");
    label->setWidth(220);
    label->setHeight(24);
    label->setX(20 + (i % 3) * 230);
    label->setY(200 + (i / 3) * 30);
    label->setTextColor(0xFFFFEE);
    room->addChild(label);
  }
  return stage;
}

// The values are passed as the benchmark's second argument and cast back to Mode, so the argument
// list below must use these names.
enum Mode { kWarmCache = 0, kColdCache = 1, kNoCache = 2 };

// The scene never changes between iterations, so the modes differ only in what the renderer may
// reuse. The renderer is a single shared instance, which is why its caching state is set before
// the loop and put back after it.
void BM_RenderRoomFrame(benchmark::State& state) {
  const double scale = double(state.range(0));
  const auto mode = Mode(state.range(1));
  auto stage = buildRoom();
  stage->setScreenSize(700, 480);
  auto& r = Renderer::instance();
  r.clearCaches();
  r.setCaching(mode != kNoCache);
  // The surface grows with the scale, so 2x means 1400 x 960, four times the pixels of 1x.
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(700 * scale), int(480 * scale));
  cairo_t* cr = cairo_create(surf);
  r.renderStage(cr, *stage, scale);  // fonts, art and (warm) the cache ready
  for (auto _ : state) {
    // Inside the timed loop, so the cold figure includes the cost of emptying the caches as well
    // as refilling them.
    if (mode == kColdCache) r.clearCaches();
    r.renderStage(cr, *stage, scale);
    // Finishes any drawing cairo still has pending, so that it counts in this iteration.
    cairo_surface_flush(surf);
    benchmark::ClobberMemory();
  }
  state.SetLabel(mode == kWarmCache ? "warm cache" : mode == kColdCache ? "cold cache" : "no cache");
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  // Without this, a run with caching off would leave it off for whatever uses the renderer next.
  r.setCaching(true);
  r.clearCaches();
}

BENCHMARK(BM_RenderRoomFrame)
    ->ArgNames({"scale", "mode"})
    ->ArgsProduct({{1, 2}, {kWarmCache, kColdCache, kNoCache}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
