// A picture from outside decoded as a store row decodes its icon (through
// the Loader, within the rows' limits), timed against a floor measured in
// the same run: an animated GIF of 600 frames on a 2048 x 2048 screen
// (2.3 MB), against the same GIF's first frame alone. Only the first frame
// is shown, so x_floor stays near 1 when only that frame is decoded; every
// frame decoded shows as a multiple of the floor.
//
// Reported: each time (the best of the iterations), floor_ms and x_floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/appstore/GameItem.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Loader.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"
#include "tests/support/GifWriter.h"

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

}  // namespace

BENCHMARK_MAIN();
