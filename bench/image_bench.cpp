// Pictures from outside, decoded as the store decodes them, timed against
// floors measured in the same run.
//
// BM_AnimatedGifIcon: an animated GIF of 600 frames on a 2048 x 2048 screen
// (2.3 MB) shown as a store row's icon (through the Loader, within the
// rows' limits), against the same GIF's first frame alone. Only the first
// frame is shown, so x_floor stays near 1 when only that frame is decoded;
// every frame decoded shows as a multiple of the floor. Reported: each time
// (the best of the iterations), floor_ms and x_floor.
//
// BM_SlowPicturesLongestFrame: the store window opened over a store whose
// pictures are slow to decode (6 rows' icons, 2 promotions and the logo's
// 3 icons, alternately interlaced PNGs of 16-bit samples and progressive
// JPEGs of 90 scans, 2047 x 2047 pixels), every changed frame drawn as the
// window draws it, until every picture shows: the longest frame meanwhile,
// against the longest frame of the same store with ordinary pictures of the
// size they are drawn (floor_ms). Decoded off the frame thread, x_floor
// stays near 1; a picture decoded on the frame thread makes a frame as long
// as its decode (decode_ms, the slower of the two kinds decoded on their
// own). Reported: longest_frame_ms, floor_ms, x_floor, decode_ms,
// frames_while_decoding (of the slow store) and shown_ms (real time from
// the opening until every picture showed), the best of the iterations.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/BenchShell.h"
#include "modules/appstore/AppStoreLogo.h"
#include "modules/appstore/GameItem.h"
#include "modules/appstore/GameList.h"
#include "modules/appstore/InGameAppStore.h"
#include "modules/appstore/PromotPanel.h"
#include "modules/appstore/UIData.h"
#include "platform/backend/Renderer.h"
#include "platform/display/ImageDecodeQueue.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Loader.h"
#include "platform/runtime/Player.h"
#include "platform/utils/RealTimePacing.h"
#include "platform/utils/Scheduler.h"
#include "tests/support/GifWriter.h"
#include "tests/support/SlowPictures.h"
#include "tools/devserver/DevServer.h"

namespace fs = std::filesystem;
using quillhaven::modules::appstore::GameItem;
using quillhaven::modules::appstore::UIData;

namespace {

constexpr int kSide = 2048;
constexpr int kFrames = 600;

// A GIF of `frames` frames covering the screen, each of one colour in turn.
std::vector<uint8_t> animation(int frames) {
  mossgate::testing::GifWriter gif(kSide, kSide, {0xCC3366, 0x3366CC, 0x66CC33, 0xFFFFFF});
  std::vector<uint8_t> indices(static_cast<size_t>(kSide) * kSide);
  for (int f = 0; f < frames; ++f) {
    std::fill(indices.begin(), indices.end(), static_cast<uint8_t>(f % 4));
    gif.frame(indices);
  }
  return gif.bytes();
}

// Seconds to show `bytes` as a row's icon; negative when nothing was shown.
double iconSeconds(const std::vector<uint8_t>& bytes) {
  auto loader = std::make_shared<flash::display::Loader>();
  loader->setDecodeLimits(UIData::iconLimits(static_cast<int>(GameItem::ICON_SIZE * GameItem::CARD_SCALE)));
  const auto t0 = std::chrono::steady_clock::now();
  loader->loadBytes(bytes);
  flash::utils::Scheduler::instance().runTurn();
  const auto t1 = std::chrono::steady_clock::now();
  if (!loader->content()) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_AnimatedGifIcon(benchmark::State& state) {
  flash::runtime::Player::instance().reset();
  const auto animated = animation(kFrames), still = animation(1);
  double floorBest = 1e9, workBest = 1e9;
  for (auto _ : state) {
    const double floor = iconSeconds(still), work = iconSeconds(animated);
    if (floor < 0 || work < 0) {
      state.SkipWithError("a GIF was not shown");
      break;
    }
    floorBest = std::min(floorBest, floor);
    workBest = std::min(workBest, work);
  }
  state.counters["frames"] = kFrames;
  state.counters["gif_MB"] = static_cast<double>(animated.size()) / (1 << 20);
  state.counters["icon_ms"] = 1000 * workBest;
  state.counters["floor_ms"] = 1000 * floorBest;
  state.counters["x_floor"] = workBest / floorBest;
  flash::runtime::Player::instance().reset();
}
BENCHMARK(BM_AnimatedGifIcon)->Iterations(5)->Unit(benchmark::kMillisecond);

// As many games as the window shows at once.
constexpr int kSlowGames = 6, kSlowPromotions = 2;

struct StoreRun {
  double longestFrameMs = -1;  // negative: not every picture showed
  double shownMs = 0;
  int framesWhileDecoding = 0;
};

// Opens the store over pictures served as `icon(i)` and `promotion(i)`
// (paths on `server`), every changed frame drawn, and runs frames on the
// window's clock until every picture shows.
StoreRun openStore(mossgate::devserver::DevServer& server, const fs::path& data,
                   const std::function<std::string(int)>& icon, const std::function<std::string(int)>& promotion) {
  using namespace quillhaven::modules::appstore;
  using flash::runtime::Player;
  std::string doc = "{\"games\":[";
  for (int i = 0; i < kSlowGames; ++i)
    doc += std::string(i ? "," : "") + "{\"name\":\"Game " + std::to_string(i) + "\",\"id\":\"" +
           std::to_string(100 + i) + "\",\"icon\":\"" + server.url(icon(i)) + "\"}";
  doc += "],\"promots\":[";
  for (int i = 0; i < kSlowPromotions; ++i)
    doc += std::string(i ? "," : "") + "{\"image\":\"" + server.url(promotion(i)) + "\",\"game\":{\"id\":\"1\"}}";
  server.reply("/games.json", doc + "]}", "application/json");

  mossgate::bench::startShell(data);
  // The window's clock follows real time: nothing holds it back.
  flash::utils::RealTimePacing::Off realTime;
  auto& player = Player::instance();
  auto stage = player.stage();
  cairo_surface_t* screen =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, stage->fullScreenWidth(), stage->fullScreenHeight());
  player.setRenderHook([&] {
    cairo_t* cr = cairo_create(screen);
    flash::backend::Renderer::instance().renderStage(cr, *stage, 1.0);
    cairo_destroy(cr);
    return false;
  });
  auto store = std::make_shared<InGameAppStore>();
  store->init();
  quillhaven::core::GameRemoteConfig::instance().storeDataUrl = server.url("/games.json");
  quillhaven::core::GameRemoteConfig::instance().dispatchEvent(
      std::make_shared<flash::events::Event>(flash::events::Event::COMPLETE));
  StoreRun run;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!store->isReady() && Clock::now() < deadline) player.runFrames(1);
  if (store->isReady()) {
    auto logo = std::make_shared<AppStoreLogo>();
    stage->addChild(logo);
    const auto opened = Clock::now();
    store->open();
    const auto window = store->window();
    auto allShown = [&] {
      for (int i = 0; i < kSlowGames; ++i)
        if (!window->rowAt(i) || !window->rowAt(i)->iconPicture()) return false;
      for (const auto& loader : logo->loaders())
        if (!loader->content()) return false;
      const auto& shown = window->promotions()->shownImage();
      return shown && shown->content();
    };
    double longest = 0;
    while (!allShown() && Clock::now() < deadline) {
      const bool decoding = flash::display::ImageDecodeQueue::instance().activeCount() > 0;
      const auto t0 = Clock::now();
      player.runFrames(1);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      run.framesWhileDecoding += decoding;
    }
    if (allShown()) {
      run.longestFrameMs = longest;
      run.shownMs = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
    }
  }
  player.setRenderHook(nullptr);
  cairo_surface_destroy(screen);
  mossgate::bench::stopShell();
  return run;
}

// Milliseconds to decode `bytes` on this thread within a row's icon box.
double decodeMs(const std::string& bytes) {
  const auto t0 = std::chrono::steady_clock::now();
  flash::display::ImageDecoder::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                       UIData::iconLimits(static_cast<int>(GameItem::ICON_SIZE * GameItem::CARD_SCALE)));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SlowPicturesLongestFrame(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("mossgate-image-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "www");
  mossgate::devserver::DevServer server(root / "www");
  server.start();
  const std::string png16 = mossgate::testing::interlacedPng16(2047), jpeg90 = mossgate::testing::manyScanJpeg(2047);
  server.reply("/slow.png", png16, "image/png");
  server.reply("/slow.jpg", jpeg90, "image/jpeg");
  server.reply("/icon.png", mossgate::testing::plainPng(150, 150), "image/png");
  server.reply("/promotion.png", mossgate::testing::plainPng(710, 153), "image/png");
  // Each picture at an address of its own: none is found kept.
  auto slow = [](const char* what) {
    return [what](int i) { return std::string(i % 2 ? "/slow.jpg?" : "/slow.png?") + what + "=" + std::to_string(i); };
  };
  auto plain = [](const char* path) { return [path](int i) { return std::string(path) + "?n=" + std::to_string(i); }; };
  StoreRun best, floor;
  double decodeBest = 1e9;
  for (auto _ : state) {
    const StoreRun work = openStore(server, root / "data", slow("icon"), slow("promotion"));
    const StoreRun ordinary = openStore(server, root / "data", plain("/icon.png"), plain("/promotion.png"));
    if (work.longestFrameMs < 0 || ordinary.longestFrameMs < 0) {
      state.SkipWithError("a picture did not show");
      break;
    }
    if (best.longestFrameMs < 0 || work.longestFrameMs < best.longestFrameMs) best = work;
    if (floor.longestFrameMs < 0 || ordinary.longestFrameMs < floor.longestFrameMs) floor = ordinary;
    decodeBest = std::min(decodeBest, std::max(decodeMs(png16), decodeMs(jpeg90)));
  }
  state.counters["longest_frame_ms"] = best.longestFrameMs;
  state.counters["floor_ms"] = floor.longestFrameMs;
  state.counters["x_floor"] = best.longestFrameMs / floor.longestFrameMs;
  state.counters["decode_ms"] = decodeBest;
  state.counters["frames_while_decoding"] = best.framesWhileDecoding;
  state.counters["shown_ms"] = best.shownMs;
  server.stop();
  fs::remove_all(root);
}
BENCHMARK(BM_SlowPicturesLongestFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
