// What long input from outside costs the script thread, each time beside a
// floor measured in the same run on the same kind of input kept short or
// read plainly, and reported as a multiple of it (x_floor):
//
//   BM_StoreOpenLongNames  the store opened with eight games whose names are
//                          one word of range(0) letters; floor: the same
//                          store with eight short names.
//   BM_WebViewLongAddress  the headless web view shown at an address of
//                          range(0) bytes; floor: a short address.
//   BM_LongWordLayout      a text field two words wide laying out one word
//                          of range(0) letters; floor: as many letters in
//                          words of six.
//   BM_AdOrderEntries      a remote configuration whose ad order holds
//                          range(0) entries, read and then an interstitial
//                          asked for; floor: reading the same document's XML.
//   BM_AdOrderBars         the same with an order of range(0) bytes of "|";
//                          also the growth of the peak resident set.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "modules/appstore/DataManager.h"
#include "modules/appstore/GameList.h"
#include "modules/appstore/InGameAppStore.h"
#include "modules/appstore/UIData.h"
#include "monetisation/AdsWiring.h"
#include "monetisation/ad/GameAdManager.h"
#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/native/NativeExtensions.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"
#include "platform/utils/Scheduler.h"
#include "platform/webview/StageWebView.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameResourceManager.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/remote/XMLUtils.h"
#include "shell/remote/XmlDocument.h"
#include "tools/devserver/DevServer.h"

#include "bench/BenchShell.h"
#include "bench/ProcMemory.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using flash::runtime::Player;
using namespace quillhaven::core;
using namespace quillhaven::modules::appstore;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double workBest, double floorBest) {
  state.counters["best_ms"] = 1000 * workBest;
  state.counters["floor_ms"] = 1000 * floorBest;
  state.counters["x_floor"] = workBest / floorBest;
}

// Each iteration runs `floor` and then `work`, each giving the seconds it
// took (below 0: it did not do its job, and the bench stops with `failure`);
// the work's time is the iteration's, and the quickest of each is reported.
template <class Floor, class Work>
void timeAgainstFloor(benchmark::State& state, Floor floor, Work work, const char* failure) {
  double floorBest = 1e9, workBest = 1e9;
  for (auto _ : state) {
    const double floorTook = floor();
    const double workTook = work();
    if (floorTook < 0 || workTook < 0) {
      state.SkipWithError(failure);
      break;
    }
    floorBest = std::min(floorBest, floorTook);
    workBest = std::min(workBest, workTook);
    state.SetIterationTime(workTook);
  }
  report(state, workBest, floorBest);
}

void runFramesUntil(const std::function<bool()>& done, double ms) {
  auto& player = Player::instance();
  const double end = player.now() + ms;
  while (!done() && player.now() < end) player.runFrames(1);
}

// An iPhone 5 screen showing the stage, the shell's library and system manager.
void startShell(const fs::path& data) {
  mossgate::bench::startShell(data);
  Player::instance().runFrames(2);
}

// The store document: eight games named `name` and a number.
std::string storeDocument(const std::string& name) {
  std::ostringstream doc;
  doc << "[";
  for (int i = 0; i < 8; ++i)
    doc << (i ? "," : "") << "{\"name\":\"" << name << i << "\",\"id\":\"" << 100 + i << "\"}";
  doc << "]";
  return doc.str();
}

// Seconds from opening the store to its first drawn frame.
double openStore(mossgate::devserver::DevServer& server, const std::string& path) {
  DataManager::reset();
  UIData::reset();
  GameRemoteConfig::reset();
  auto store = std::make_shared<InGameAppStore>();
  store->init();
  GameRemoteConfig::instance().storeDataUrl = server.url(path);
  GameRemoteConfig::instance().dispatchEvent(std::make_shared<flash::events::Event>(flash::events::Event::COMPLETE));
  runFramesUntil([&] { return store->isReady(); }, 20000);
  if (!store->isReady()) return -1;
  const auto t0 = Clock::now();
  store->open();
  Player::instance().runFrames(1);
  const double took = seconds(Clock::now() - t0);
  store->close();
  Player::instance().runFrames(2);
  return took;
}

void BM_StoreOpenLongNames(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("mossgate-names-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "www");
  std::ofstream(root / "www/short.json", std::ios::binary) << storeDocument("Game ");
  std::ofstream(root / "www/long.json", std::ios::binary)
      << storeDocument(std::string(static_cast<size_t>(state.range(0)), 'm'));
  mossgate::devserver::DevServer server(root / "www");
  server.start();
  startShell(root / "data");
  timeAgainstFloor(
      state, [&] { return openStore(server, "/short.json"); }, [&] { return openStore(server, "/long.json"); },
      "the store data did not arrive");
  mossgate::bench::stopShell();
  server.stop();
  fs::remove_all(root);
}
BENCHMARK(BM_StoreOpenLongNames)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds to show a headless web view loading `url` until it shows why
// the page did not load.
double showView(const std::string& url) {
  auto view = std::make_shared<flash::media::StageWebView>();
  bool failed = false;
  view->addEventListener(flash::events::ErrorEvent::ERROR,
                         flash::events::Listener::withToken(view.get(), [&](flash::events::Event& e) {
                           e.preventDefault();
                           failed = true;
                         }));
  view->setViewPort({0, 0, 700, 480});
  view->setStage(Player::instance().stage());
  const auto t0 = Clock::now();
  view->loadURL(url);
  runFramesUntil([&] { return failed; }, 20000);
  const double took = seconds(Clock::now() - t0);
  view->dispose();
  return failed ? took : -1;
}

void BM_WebViewLongAddress(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("mossgate-address-bench-" + std::to_string(::getpid()));
  startShell(root);
  // Nothing answers at port 9: the fetch fails in the background.
  const std::string base = "http://127.0.0.1:9/page.html?q=";
  const std::string longUrl = base + std::string(static_cast<size_t>(state.range(0)) - base.size(), 'a');
  timeAgainstFloor(
      state, [&] { return showView(base + "a"); }, [&] { return showView(longUrl); },
      "the page did not fail as it should");
  mossgate::bench::stopShell();
  fs::remove_all(root);
}
BENCHMARK(BM_WebViewLongAddress)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Seconds to lay out `text` in a field 62 units wide, as a store row's name.
double layOut(const std::string& text) {
  auto field = std::make_shared<flash::text::TextField>();
  field->setDefaultTextFormat(std::make_shared<flash::text::TextFormat>(std::string("Arial"), 11, 0x3D3D3D));
  field->setWordWrap(true);
  field->setWidth(62);
  const auto t0 = Clock::now();
  field->setText(text);
  benchmark::DoNotOptimize(field->numLines());
  return seconds(Clock::now() - t0);
}

void BM_LongWordLayout(benchmark::State& state) {
  const size_t letters = static_cast<size_t>(state.range(0));
  const std::string word(letters, 'm');
  std::string words;
  while (words.size() < letters) words += words.size() % 7 == 6 ? ' ' : 'm';
  timeAgainstFloor(
      state, [&] { return layOut(words); }, [&] { return layOut(word); }, "the text was not laid out");
}
BENCHMARK(BM_LongWordLayout)
    ->Arg(10000)
    ->Arg(40000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Chartboost and AdMob registered, nothing ready: a request walks its whole order.
void startAds(const fs::path& data) {
  flash::storage::DataDirectory::set(data);
  Player::instance().reset({700, 480, 30, 1136, 640});
  GameInfo::reset();
  GameInfo::stage = Player::instance().stage();
  GameInfo::appId = flash::Value("bench.game");
  TimerUtil::reset();
  ShellHooks::reset();
  GameUtils::reset();
  resetAds();
  GameConfig::useNoRecord();
  auto& c = GameConfig::instance();
  c.remoteConfigUrl.reset();
  c.adStartDate = std::make_shared<flash::Date>(0);
  c.referenceDate = std::make_shared<flash::Date>(0);
  c.chartboostIds = flash::Value::array({flash::Value("cb-app"), flash::Value("cb-signature")});
  c.admobIds = flash::Value::array({flash::Value("admob-interstitial"), flash::Value("admob-banner")});
  c.launchAd = false;
  GameRemoteConfig::reset();
  GameManager::clock = [] { return 1.7e12; };
  installAds();
  ad::GameAdManager::instance()->init();
}

void stopAds() {
  resetAds();
  TimerUtil::reset();
  ShellHooks::reset();
  GameRemoteConfig::reset();
  GameManager::clock = nullptr;
  GameConfig::useEmbeddedRecord();
  GameInfo::reset();
  Player::instance().reset();
  flash::storage::DataDirectory::reset();
}

// The configuration `doc` read, then an interstitial asked for; the floor is
// reading the document's XML alone.
void timeOrder(benchmark::State& state, const std::string& doc) {
  const fs::path root = fs::temp_directory_path() / ("mossgate-order-bench-" + std::to_string(::getpid()));
  startAds(root);
  double floorBest = 1e9, workBest = 1e9, parseBest = 1e9, growthMb = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      auto tree = remote::XmlDocument::parse(doc);
      if (!tree) state.SkipWithError("the document does not parse");
      else benchmark::DoNotOptimize(XMLUtils::toObject(*tree));
    }
    const auto t1 = Clock::now();
    mossgate::bench::resetPeak();
    const long base = mossgate::bench::statusKb("VmRSS");
    const bool read = GameRemoteConfig::instance().parse(doc);
    const auto t2 = Clock::now();
    ad::GameAdManager::instance()->showInterstitialAd();
    const auto t3 = Clock::now();
    growthMb = std::max(growthMb, static_cast<double>(mossgate::bench::statusKb("VmHWM") - base) / 1024.0);
    if (!read || GameRemoteConfig::instance().adOrder.size() < 2) state.SkipWithError("the order was not read");
    floorBest = std::min(floorBest, seconds(t1 - t0));
    parseBest = std::min(parseBest, seconds(t2 - t1));
    workBest = std::min(workBest, seconds(t3 - t1));
    state.SetIterationTime(seconds(t3 - t1));
  }
  report(state, workBest, floorBest);
  state.counters["read_ms"] = 1000 * parseBest;
  state.counters["request_ms"] = 1000 * (workBest - parseBest);
  state.counters["peak_rss_growth_MB"] = growthMb;
  state.counters["order_entries_kept"] = static_cast<double>(GameRemoteConfig::instance().adOrder.size());
  stopAds();
  fs::remove_all(root);
}

std::string orderDocument(const std::string& order) {
  return "<config><ads value=\"" + order + "\" embed=\"CHARTBOOST_V|ADCOLONY|VUNGLE|CHARTBOOST|REVIVE\"/></config>";
}

void BM_AdOrderEntries(benchmark::State& state) {
  // Names of no registered network, as a long order of other networks would be.
  std::string order;
  for (int64_t i = 0; i < state.range(0); ++i) order += (i ? "|N" : "N") + std::to_string(i % 10);
  timeOrder(state, orderDocument(order));
}
BENCHMARK(BM_AdOrderEntries)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdOrderBars(benchmark::State& state) {
  timeOrder(state, orderDocument(std::string(static_cast<size_t>(state.range(0)), '|')));
}
BENCHMARK(BM_AdOrderBars)->Arg(4 << 20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
