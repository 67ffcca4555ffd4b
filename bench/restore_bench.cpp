// A restore of a large store account: the purchase adapter asks the store
// (the scripted stand-in) to bring back an account of N products and keeps
// them, merged with its own list, in the encrypted store. Each run also
// times a floor on the same account: one JSON-lines record per product
// appended to a log, as the restore does for the store's events and again
// for the analytics. The restore's time is reported as a multiple of it:
// x_floor stays flat as N grows when the restore is linear in the account.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "monetisation/ServicesWiring.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/MMGIOSIAP.h"
#include "platform/native/GAnalytics.h"
#include "platform/native/NativeExtensions.h"
#include "platform/native/PurchaseStandIn.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameResourceManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/ui/Loading.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using flash::runtime::Player;
using namespace quillhaven::core;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A data folder whose store account holds `products` ids ("p0", "p1" ...);
// the account's text.
std::string freshAccount(const fs::path& dir, int products) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  nlohmann::json owned = nlohmann::json::array();
  for (int i = 0; i < products; ++i) owned.push_back("p" + std::to_string(i));
  const std::string text = nlohmann::json({{"owned", owned}}).dump() + "\n";
  std::ofstream(dir / native::storekit::PurchaseStandIn::ACCOUNT_FILE) << text;
  return text;
}

// A run with a store that sells one product and the purchase adapter
// started, as the game manager and the start queue make it.
void startRun(const fs::path& dir) {
  flash::storage::DataDirectory::set(dir);
  Player::instance().reset({700, 480, 30, 1136, 640});
  GameInfo::reset();
  GameInfo::stage = Player::instance().stage();
  GameInfo::appId = flash::Value("bench.game");
  TimerUtil::reset();
  ShellHooks::reset();
  GameOpenAPI::resetServices();
  native::NativeExtensions::reset();
  native::analytics::GAnalytics::reset();
  GameUtils::reset();
  resetServices();
  GameConfig::useNoRecord();
  GameConfig::instance().gameTrackingId = "UA-BENCH";
  GameConfig::instance().productIds = flash::Value::array({flash::Value("p0")});
  native::NativeExtensions::Settings store;
  store.mode = native::NativeExtensions::Mode::Scripted;
  store.fillMs = 10;
  store.products = {{"p0", "P", "", "$0.99", false}};
  native::NativeExtensions::set("purchase", store);
  // The library, for the loading indicator's panel.
  GameResourceManager::reset();
  GameResourceManager::setConfig({});
  GameResourceManager::instance();
  flash::utils::Scheduler::instance().runTurn();
  installServices();
  ane::MMGIOSIAP::instance();
  Player::instance().advance(ane::ANEImp::QUEUE_TICK_MS + 20);
}

void BM_RestoreLargeAccount(benchmark::State& state) {
  const int products = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("mossgate-restore-bench-" + std::to_string(::getpid()));
  double floorBest = 1e9, workBest = 1e9;
  size_t kept = 0;
  for (auto _ : state) {
    const std::string account = freshAccount(dir, products);
    // The floor: the account read, and a log record for each of its products.
    const auto t0 = Clock::now();
    const nlohmann::json read = nlohmann::json::parse(account);
    for (const auto& id : read["owned"])
      flash::storage::appendJsonLine(dir / "floor.jsonl",
                                     nlohmann::json({{"ext", "purchase"}, {"name", "skPurchaseSucceeded"},
                                                     {"args", {id}}})
                                         .dump());
    const auto t1 = Clock::now();
    startRun(dir);
    const auto t2 = Clock::now();
    GameOpenAPI::instance()->handleCommand(GameOpenAPI::IAP_RESTORE, flash::Value::null());
    while (ane::MMGIOSIAP::instance()->restoring()) Player::instance().advance(5);
    const auto t3 = Clock::now();
    kept = ane::MMGIOSIAP::instance()->purchasedProducts().length();
    if (kept != static_cast<size_t>(products)) state.SkipWithError("the restore did not keep every product");
    floorBest = std::min(floorBest, seconds(t1 - t0));
    workBest = std::min(workBest, seconds(t3 - t2));
    state.SetIterationTime(seconds(t3 - t2));
  }
  Loading::instance().hideLoading();
  resetServices();
  GameResourceManager::reset();
  native::NativeExtensions::reset();
  flash::storage::DataDirectory::reset();
  fs::remove_all(dir);
  state.counters["products"] = products;
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["best_ms"] = 1000 * workBest;
  state.counters["floor_ms"] = 1000 * floorBest;
  state.counters["x_floor"] = workBest / floorBest;
}
// 95000 short ids are as many as an account under its size bound holds.
BENCHMARK(BM_RestoreLargeAccount)
    ->Arg(9500)
    ->Arg(95000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
