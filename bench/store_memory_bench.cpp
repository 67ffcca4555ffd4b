// Memory of the in-game store over a long list, every changed frame drawn
// as the window draws it: 2000 games, the first 24
// with oversized icons (12 of 4096 x 4095 pixels, beyond the icon cap, and
// 12 of 2048 x 2048, at it), and promotions, each at an address of its own,
// served by a dev server on loopback. Three cases: 10 or 40 promotions on an
// iPhone 5 whose pictures alternate between 8191 x 2048 pixels (about 65 KB
// of PNG, beyond the cap) and 2048 x 2048, and 1000 promotions of 2000 x
// 1000 pixels on an iPad with a retina screen (where a picture at the
// panel's size takes 1.4 MB). The open button's icon is an 8191 x 2048
// picture too, the store logo shows the first three icons; the store window
// opens, its promotion panel turns through a dozen pictures, and the list
// is scrolled a view at a time through the lines with the large icons (each
// view's icons loaded before the next), then on to the end of the list and
// back.
//
// Reported: the growth of the peak resident set over the run
// (peak_rss_growth_MB), the most rows alive at once, the icons the rows and
// the logo decoded and refused, the promotion pictures shown decoded and
// refused in the turns, the most promotion loaders held at once, and
// whether the button took its icon. Over BUDGET_MB of growth the benchmark
// fails: an error in its report and an exit status of 1.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "modules/OpenButton.h"
#include "modules/appstore/AppStoreLogo.h"
#include "platform/backend/Renderer.h"
#include "modules/appstore/DataEvent.h"
#include "modules/appstore/DataManager.h"
#include "modules/appstore/GameItem.h"
#include "modules/appstore/GameList.h"
#include "modules/appstore/InGameAppStore.h"
#include "modules/appstore/PromotPanel.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecodeQueue.h"
#include "platform/display/Loader.h"
#include "platform/display/MovieClip.h"
#include "platform/net/URLLoader.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameResourceManager.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/ui/ScrollPanel.h"
#include "tools/devserver/DevServer.h"

#include "bench/BenchShell.h"
#include "bench/ProcMemory.h"
#include "bench/StoreBudget.h"

namespace fs = std::filesystem;
using flash::runtime::Player;
using namespace quillhaven::core;
using namespace quillhaven::modules::appstore;
using quillhaven::modules::OpenButton;

namespace {

constexpr double BUDGET_MB = mossgate::bench::kStoreBudgetMb;
constexpr int GAMES = 2000;
constexpr int LARGE_ICONS = 24;
bool overBudget = false;

// A w x h PNG of one colour.
std::string png(int w, int h) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "1", nullptr);
  g_object_unref(pixbuf);
  std::string out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

void runFramesUntil(const std::function<bool()>& done, double ms) {
  auto& player = Player::instance();
  const double end = player.now() + ms;
  while (!done() && player.now() < end) player.runFrames(1);
}

// No transfer in flight and no picture being decoded.
bool picturesSettled() {
  return flash::net::URLLoader::activeCount() == 0 && flash::display::ImageDecodeQueue::instance().activeCount() == 0;
}

// The promotion pictures the panel turns through.
constexpr int TURNS = 12;

struct Case {
  int promotions;
  const char* device;
  // The pictures, in turn.
  std::vector<std::pair<int, int>> pictures;
};
const Case CASES[] = {
    {10, "iphone5", {{8191, 2048}, {2048, 2048}}},
    {40, "iphone5", {{8191, 2048}, {2048, 2048}}},
    {1000, "ipad-retina", {{2000, 1000}}},
};

struct Counts {
  int rowsMax = 0;
  int decoded = 0;
  int refused = 0;
  int promotionsDecoded = 0;
  int promotionsRefused = 0;
  int promotionLoadersMax = 0;
};

void countPicture(const flash::display::Loader& loader, int& decoded, int& refused) {
  if (loader.loading()) return;
  auto bitmap = std::dynamic_pointer_cast<flash::display::Bitmap>(loader.content());
  if (bitmap && bitmap->bitmapData())
    ++decoded;
  else if (!loader.contentLoaderInfo()->url().empty())
    ++refused;
}

void countIcon(const flash::display::Loader& loader, Counts& counts) {
  countPicture(loader, counts.decoded, counts.refused);
}

void BM_StoreMemory(benchmark::State& state) {
  const Case& c = CASES[state.range(0)];
  const fs::path root = fs::temp_directory_path() / ("mossgate-store-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "www/icons");
  mossgate::devserver::DevServer server(root / "www");
  server.start();

  // The icons, the promotion pictures, the button's icon and the store document.
  const int promotions = c.promotions;
  const std::string huge = png(4096, 4095), large = png(2048, 2048), wide = png(8191, 2048);
  std::ofstream(root / "www/wide.png", std::ios::binary) << wide;
  std::ofstream(root / "www/large.png", std::ios::binary) << large;
  std::vector<std::string> promoted;
  for (const auto& [w, h] : c.pictures) {
    promoted.push_back("/promo-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    std::ofstream(root / ("www" + promoted.back()), std::ios::binary) << png(w, h);
  }
  std::ostringstream doc;
  doc << "{\"games\":[";
  for (int i = 0; i < GAMES; ++i) {
    doc << (i ? "," : "") << "{\"name\":\"Game " << i << "\",\"id\":\"" << 100000 + i << "\"";
    if (i < LARGE_ICONS) {
      const std::string path = "/icons/" + std::to_string(i) + ".png";
      std::ofstream(root / ("www" + path), std::ios::binary) << (i % 2 ? large : huge);
      doc << ",\"icon\":\"" << server.url(path) << "\"";
    }
    doc << (i % 3 ? ",\"price\":0.99" : "") << "}";
  }
  doc << "],\"promots\":[";
  for (int i = 0; i < promotions; ++i)
    doc << (i ? "," : "") << "{\"image\":\"" << server.url(promoted[i % promoted.size()] + "?p=" + std::to_string(i))
        << "\",\"game\":{\"name\":\"Promoted " << i << "\",\"id\":\"" << 900000 + i << "\"}}";
  doc << "]}";
  std::ofstream(root / "www/games.json", std::ios::binary) << doc.str();

  // The shell the store stands on: the device's screen showing the stage.
  mossgate::bench::startShell(root / "data", c.device);
  // Every frame that changed is drawn, as the window draws it.
  auto stage = Player::instance().stage();
  cairo_surface_t* screen =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, stage->fullScreenWidth(), stage->fullScreenHeight());
  Player::instance().setRenderHook([&] {
    cairo_t* cr = cairo_create(screen);
    flash::backend::Renderer::instance().renderStage(cr, *stage, 1.0);
    cairo_destroy(cr);
    return false;
  });
  Player::instance().runFrames(2);

  Counts counts;
  double growthMb = 0;
  bool buttonTookIcon = false;
  for (auto _ : state) {
    mossgate::bench::resetPeak();
    const long base = mossgate::bench::statusKb("VmRSS");

    auto store = std::make_shared<InGameAppStore>();
    store->init();
    auto logo = std::make_shared<AppStoreLogo>();
    Player::instance().stage()->addChild(logo);
    // The button with the remote store-logo picture, over the game.
    auto button = OpenButton::instance();
    Player::instance().stage()->addChild(button);
    const auto face = button->shownContent();
    button->loadIcon(server.url("/wide.png"), 0, 0);
    GameRemoteConfig::instance().storeDataUrl = server.url("/games.json");
    GameRemoteConfig::instance().dispatchEvent(std::make_shared<flash::events::Event>(flash::events::Event::COMPLETE));
    runFramesUntil([&] { return store->isReady(); }, 20000);
    if (!store->isReady()) {
      state.SkipWithError("the store data did not arrive");
      break;
    }
    store->open();
    const double opened = Player::instance().now();
    runFramesUntil([] { return false; }, 700);
    const auto window = store->window();
    // The button's icon, and the promotion panel's turns, each picture
    // counted once it is in.
    runFramesUntil(picturesSettled, 60000);
    buttonTookIcon = button->shownContent() != face;
    if (const auto& panel = window->promotions()) {
      for (int turn = 0; turn < TURNS; ++turn) {
        runFramesUntil([] { return false; }, opened + turn * PromotPanel::INTERVAL_MS + 400 - Player::instance().now());
        runFramesUntil(picturesSettled, 60000);
        int held = 0;
        for (const auto& loader : panel->loaders()) held += loader != nullptr;
        counts.promotionLoadersMax = std::max(counts.promotionLoadersMax, held);
        if (const auto& shown = panel->shownImage())
          countPicture(*shown, counts.promotionsDecoded, counts.promotionsRefused);
      }
    }
    const auto panel = window->scroller();
    const double stepY = GameUtils::screenToStageHeight(UIData::itemHeight + 5 * GameInfo::densityScale);
    // A view at a time through the large icons, each view's loaded first;
    // each of those rows' icons counted once, decoded or refused.
    std::set<size_t> counted;
    const double iconsEnd = (LARGE_ICONS / UIData::columns) * stepY;
    for (double at = 0; at < iconsEnd + panel->height(); at += panel->height() / 2) {
      panel->setPosition(at);
      runFramesUntil(picturesSettled, 20000);
      runFramesUntil([] { return false; }, 400);
      counts.rowsMax = std::max(counts.rowsMax, window->list()->numChildren());
      for (size_t i = 0; i < static_cast<size_t>(LARGE_ICONS); ++i)
        if (auto row = window->rowAt(i); row && !counted.count(i) && !row->iconLoader()->loading()) {
          countIcon(*row->iconLoader(), counts);
          counted.insert(i);
        }
    }
    // On to the end, a view every two frames, and back in one jump.
    for (double at = panel->position(); at < panel->maxPosition(); at += panel->height()) {
      panel->setPosition(at);
      Player::instance().runFrames(2);
      counts.rowsMax = std::max(counts.rowsMax, window->list()->numChildren());
    }
    panel->setPosition(0);
    runFramesUntil([] { return false; }, 1000);
    for (const auto& loader : logo->loaders()) countIcon(*loader, counts);
    store->close();
    runFramesUntil([] { return false; }, 1000);

    growthMb = static_cast<double>(mossgate::bench::statusKb("VmHWM") - base) / 1024.0;
  }
  state.SetLabel(c.device);
  state.counters["peak_rss_growth_MB"] = growthMb;
  state.counters["budget_MB"] = BUDGET_MB;
  state.counters["games"] = GAMES;
  state.counters["rows_alive_max"] = counts.rowsMax;
  state.counters["icons_decoded"] = counts.decoded;
  state.counters["icons_refused"] = counts.refused;
  state.counters["promotions"] = promotions;
  state.counters["promotions_decoded"] = counts.promotionsDecoded;
  state.counters["promotions_refused"] = counts.promotionsRefused;
  state.counters["promotion_loaders_max"] = counts.promotionLoadersMax;
  state.counters["button_took_icon"] = buttonTookIcon;
  if (growthMb > BUDGET_MB) {
    overBudget = true;
    state.SkipWithError(("the store grew the peak resident set by " + std::to_string(growthMb) + " MB, over " +
                         std::to_string(BUDGET_MB) + " MB")
                            .c_str());
  }

  Player::instance().setRenderHook(nullptr);
  cairo_surface_destroy(screen);
  OpenButton::reset();
  mossgate::bench::stopShell();
  server.stop();
  fs::remove_all(root);
}
BENCHMARK(BM_StoreMemory)
    ->ArgName("case")
    ->DenseRange(0, static_cast<int>(std::size(CASES)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return overBudget ? 1 : 0;
}
