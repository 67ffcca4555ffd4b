/*
 * Puts the process-wide state that the ads use into a known condition before a test, installs the
 * ads on a simulated player, and undoes it all afterwards, so tests sharing one process start
 * alike. A test scripts an extension, acts through the manager or the hooks, and moves time with
 * `advance`. It then reads the outcome from the extensions' log, the card on the stage, the
 * mixer's volume or the analytics hits. The wall clock and the random source are fixed functions,
 * so date checks and random draws come out the same each time.
 */
#pragma once
// The ads on a phone-sized runtime: a configuration record with Chartboost
// and AdMob ids and an ad start date in the past, the remote defaults (no
// download), the extensions unsupported unless a test scripts them, the
// analytics and the extensions' log in a fresh data folder, and the errors
// the adapters catch collected in `reported`.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monetisation/AdsWiring.h"
#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "platform/core/Date.h"
#include "platform/display/Stage.h"
#include "platform/media/SoundMixer.h"
#include "platform/media/SoundTransform.h"
#include "platform/native/AdOverlay.h"
#include "platform/native/GAnalytics.h"
#include "platform/native/NativeExtensions.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "tests/support/StorageTestSupport.h"

namespace mossgate::testing {

class AdsFixture : public ::testing::Test {
 protected:
  using Value = flash::Value;
  using Settings = native::NativeExtensions::Settings;
  using Mode = native::NativeExtensions::Mode;

  // The order matters: the data folder is set before anything can write to it, the stage is taken
  // from the player after its reset, and `GameInfo` is reset before its fields are filled.
  // `installAds` comes last, when the record, clock, error report and random source are in place.
  void SetUp() override {
    dir = freshPath("ads");
    flash::storage::DataDirectory::set(dir);
    flash::runtime::Player::instance().reset({700, 480, 30, 1136, 640});
    quillhaven::core::GameInfo::reset();
    quillhaven::core::GameInfo::stage = flash::runtime::Player::instance().stage();
    quillhaven::core::GameInfo::appId = Value("test.game");
    quillhaven::core::TimerUtil::reset();
    quillhaven::core::ShellHooks::reset();
    quillhaven::core::GameOpenAPI::resetServices();
    native::NativeExtensions::reset();
    native::analytics::GAnalytics::reset();
    quillhaven::core::GameUtils::reset();
    quillhaven::core::resetAds();
    quillhaven::core::GameConfig::useNoRecord();
    auto& c = config();
    c.remoteConfigUrl.reset();
    c.publisher = "pub";
    c.gameTrackingId = "UA-GAME";
    c.shellTrackingId = "UA-SHELL";
    // Zero is the start of 1970, long before the fixed clock below (1.7e12 ms, in November 2023),
    // so the start date has passed in a test that leaves both alone.
    c.adStartDate = std::make_shared<flash::Date>(0);
    c.chartboostIds = Value::array({Value("cb-app"), Value("cb-signature")});
    c.admobIds = Value::array({Value("admob-interstitial"), Value("admob-banner"), Value(2)});
    c.launchAd = false;
    quillhaven::core::GameRemoteConfig::reset();
    // This clock stands still: `advance` moves the player's time but not this one.
    quillhaven::core::GameManager::clock = [] { return 1.7e12; };
    reported.clear();
    // The function holds `this`, so `TearDown` must clear it before the fixture is destroyed.
    quillhaven::core::ane::ANEImp::report = [this](const std::string& line) { reported.push_back(line); };
    quillhaven::core::ane::AdmobAdManager_zar::random = [] { return 0.5; };
    quillhaven::core::installAds();
  }
  // Releases the ads first, then the services and hooks they were installed on. The folder is
  // deleted only after these resets, and the data directory is let go last.
  void TearDown() override {
    quillhaven::core::resetAds();
    native::NativeExtensions::reset();
    native::analytics::GAnalytics::reset();
    quillhaven::core::GameUtils::reset();
    quillhaven::core::TimerUtil::reset();
    quillhaven::core::ShellHooks::reset();
    quillhaven::core::GameOpenAPI::resetServices();
    quillhaven::core::GameRemoteConfig::reset();
    quillhaven::core::GameManager::clock = nullptr;
    quillhaven::core::ane::ANEImp::report = nullptr;
    quillhaven::core::ane::AdmobAdManager_zar::random = nullptr;
    quillhaven::core::GameConfig::useEmbeddedRecord();
    quillhaven::core::GameInfo::reset();
    std::filesystem::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }

  static quillhaven::core::GameConfig& config() { return quillhaven::core::GameConfig::instance(); }
  static quillhaven::core::GameRemoteConfig& remote() { return quillhaven::core::GameRemoteConfig::instance(); }
  static quillhaven::core::ad::GameAdManager& manager() { return *quillhaven::core::ad::GameAdManager::instance(); }
  static void advance(double ms) { flash::runtime::Player::instance().advance(ms); }
  static double now() { return flash::runtime::Player::instance().now(); }

  // The extension `id` scripted: fills `fillMs` after a request.
  static void scripted(const std::string& id, double fillMs = 1000, const std::function<void(Settings&)>& change = {}) {
    Settings s;
    s.mode = Mode::Scripted;
    s.fillMs = fillMs;
    // `change` runs after the two settings above, so it can override them too. An empty function
    // is skipped, because calling one would throw.
    if (change) change(s);
    native::NativeExtensions::set(id, s);
  }

  // The calls `name` of extension `ext` logged so far.
  static std::vector<nlohmann::json> calls(const std::string& ext, const std::string& name) {
    std::vector<nlohmann::json> out;
    // Entries of another kind with the same name are left out, and the order of the log is kept.
    for (const auto& line : native::NativeExtensions::log(ext))
      if (line["kind"] == "call" && line["name"] == name) out.push_back(line);
    return out;
  }
  static std::vector<double> callTimes(const std::string& ext, const std::string& name) {
    std::vector<double> out;
    for (const auto& line : calls(ext, name)) out.push_back(line["t"].get<double>());
    return out;
  }
  // The ad card over the stage (an interstitial or a video), or null.
  static std::shared_ptr<native::AdOverlay> card() {
    // Null stands for no native layer, no child of that name, or a child of another type.
    auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
    if (!layer) return nullptr;
    return std::dynamic_pointer_cast<native::AdOverlay>(layer->getChildByName(native::AdOverlay::CARD_NAME));
  }
  // The game's sound: 0 while muted.
  static double volume() { return flash::media::SoundMixer::soundTransform()->volume; }

  // "tracker screen" of the analytics hits named `event`.
  static std::vector<std::string> hits(const std::string& event) {
    std::vector<std::string> out;
    for (const auto& h : native::analytics::GAnalytics::hits()) {
      const std::string screen = h["screen"];
      // `rfind` from position 0 is a prefix test, and the closing slash makes the event name match
      // whole: `Game_ShowAd` finds "/Game_ShowAd/adType=..." but not "/Game_ShowAdmin/...". An
      // event sent to two trackers gives two entries.
      if (screen.rfind("/" + event + "/", 0) == 0) out.push_back(h["tracker"].get<std::string>() + " " + screen);
    }
    return out;
  }

  std::filesystem::path dir;
  std::vector<std::string> reported;
};

}  // namespace mossgate::testing
