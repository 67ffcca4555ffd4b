// The window draws only what changed. Played through the whole game, every
// picture drawn that way, frame after frame onto the same surface, must
// equal the picture of the whole stage drawn afresh, pixel for pixel.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/GameStartup.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "game/Var.h"
#include "platform/backend/DamageTracker.h"
#include "platform/backend/Renderer.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"

namespace {

using flash::backend::DamageTracker;
using flash::backend::PixelRect;
using flash::backend::Renderer;
using flash::runtime::Player;

struct Surface {
  Surface(int w, int h) : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Surface() { cairo_surface_destroy(s); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  cairo_surface_t* s;
};

// Draws each changed frame both ways and compares them.
class Comparison {
 public:
  Comparison(int w, int h, double scale) : w_(w), h_(h), scale_(scale), partial_(w, h), whole_(w, h) {}

  // Returns whether the next frame must be drawn too.
  bool frame() {
    auto& stage = *Player::instance().stage();
    std::vector<PixelRect> rects = tracker_.update(stage, w_, h_, scale_);
    if (!rects.empty()) {
      cairo_t* cr = cairo_create(partial_.s);
      incremental_.renderStage(cr, stage, scale_, &rects);
      cairo_destroy(cr);
      tracker_.add(incremental_.takeProvisional());
      for (const PixelRect& r : rects) drawn_ += r.area();
      ++pictures_;
    }
    if (!rects.empty()) {
      // The whole picture, each time the window would draw at all.
      cairo_t* cr = cairo_create(whole_.s);
      full_.renderStage(cr, stage, scale_);
      cairo_destroy(cr);
      full_.takeProvisional();
    }
    ++frames_;
    compare();
    return tracker_.pending();
  }

  // Pixels differ by at most kNear in a channel where art drawn resampled
  // (turned, or scaled while it moves) is composited over a smaller area:
  // the resampling walks from the area's edge. Anything more is a miss.
  static constexpr int kNear = 3;

  void compare() {
    cairo_surface_flush(partial_.s);
    cairo_surface_flush(whole_.s);
    const int stride = cairo_image_surface_get_stride(partial_.s);
    const unsigned char* a = cairo_image_surface_get_data(partial_.s);
    const unsigned char* b = cairo_image_surface_get_data(whole_.s);
    for (int y = 0; y < h_; ++y) {
      const unsigned char* ra = a + size_t(y) * stride;
      const unsigned char* rb = b + size_t(y) * stride;
      if (std::memcmp(ra, rb, size_t(w_) * 4) == 0) continue;
      for (int i = 0; i < w_ * 4; ++i) {
        const int d = std::abs(int(ra[i]) - int(rb[i]));
        if (d == 0) continue;
        if (d <= kNear) {
          ++near_;
          continue;
        }
        if (firstBad_ == 0) {
          firstBad_ = frames_;
          badX_ = i / 4;
          badY_ = y;
          const std::string base = std::filesystem::current_path() / "incremental-mismatch";
          cairo_surface_write_to_png(partial_.s, (base + "-partial.png").c_str());
          cairo_surface_write_to_png(whole_.s, (base + "-whole.png").c_str());
        }
        return;
      }
    }
  }

  int w_, h_;
  double scale_;
  Surface partial_, whole_;
  Renderer incremental_, full_;
  DamageTracker tracker_;
  uint64_t frames_ = 0, firstBad_ = 0, pictures_ = 0;
  int64_t drawn_ = 0;
  int badX_ = -1, badY_ = -1;
  int64_t near_ = 0;
};

TEST(IncrementalDrawing, EveryFrameOfTheWholeGameEqualsAWholeRedraw) {
  auto& player = Player::instance();
  mossgate::app::Options options;
  options.dataDir = (std::filesystem::temp_directory_path() / "mossgate-incremental-test").string();
  std::filesystem::remove_all(options.dataDir);
  const auto profile = flash::system::DeviceProfile::named("desktop", "en");
  profile.apply();
  mossgate::app::startMovie(player, profile, options);
  mossgate::app::ReplayRunner::setVarLookup([](std::string_view name) { return Mossgate_fla::Var::get(name); });
  mossgate::app::ReplayRunner::setShotWriter([](const std::string&, bool) { return std::string(); });

  Comparison compare(700, 480, 1.0);
  player.setRenderHook([&] { return compare.frame(); });
  std::ostringstream out, err;
  mossgate::app::ReplayRunner runner(out, err);
  const int status = runner.runFile(MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/whole-game.replay");
  player.setRenderHook(nullptr);
  mossgate::app::ReplayRunner::setShotWriter(nullptr);
  mossgate::app::ReplayRunner::setVarLookup(nullptr);
  std::filesystem::remove_all(options.dataDir);

  EXPECT_EQ(status, 0) << err.str();
  std::cout << compare.frames_ << " frames, " << compare.pictures_ << " pictures, "
            << 100.0 * double(compare.drawn_) / (double(compare.frames_) * 700 * 480) << " % of the pixels redrawn, "
            << compare.near_ << " channel values off by 1 to " << Comparison::kNear << "\n";
  EXPECT_GT(compare.frames_, 1000u);
  EXPECT_EQ(compare.firstBad_, 0u) << "frame " << compare.firstBad_ << " differs at " << compare.badX_ << ", "
                                   << compare.badY_ << " (incremental-mismatch-*.png in the test's folder)";
  // Near misses are rare: resampled art is a small part of a few frames.
  EXPECT_LT(double(compare.near_), 1e-4 * double(compare.frames_) * 700 * 480 * 4) << compare.near_;
  // Most frames redraw a small part of the picture.
  EXPECT_LT(double(compare.drawn_), 0.5 * double(compare.frames_) * 700 * 480)
      << compare.pictures_ << " pictures in " << compare.frames_ << " frames";
}

}  // namespace
