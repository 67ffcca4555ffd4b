/*
 * Puts the process-wide state of the runtime, shell, ads and modules into a known condition before
 * a test and clears it again afterwards, so that one test does not see what another left. Setup
 * runs in layers: server and data folder, player, resets, configuration and clock, then the stage,
 * analytics and system manager that build on them. A test can then serve pages, feed the
 * configuration through remoteLoaded(), press back(), and read the outcome from hits() and
 * toastShown(). New shared state needs a reset in both SetUp and TearDown.
 */
#pragma once
// HTML5 pages on a phone-sized runtime (1136 x 640 screen, 700 x 480
// design) with a dev server on loopback serving the pages, the system
// manager started (back key, exit toast), the configuration record's
// reference date 10 days before the clock, and a fresh data folder for the
// analytics.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/ModulesWiring.h"
#include "monetisation/AdsWiring.h"
#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/native/GAnalytics.h"
#include "platform/native/NativeExtensions.h"
#include "platform/net/NavigateToURL.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/webview/StageWebView.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/ui/NotificationLabel.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/StorageTestSupport.h"

namespace mossgate::testing {

class PagesFixture : public DevServerFixture {
 protected:
  using Value = flash::Value;
  static constexpr double kNow = 1.7e12;
  static constexpr double kDayMs = 86400000;

  void SetUp() override {
    DevServerFixture::SetUp();
    dir = freshPath("pages");
    flash::storage::DataDirectory::set(dir);
    auto& player = flash::runtime::Player::instance();
    player.reset({700, 480, 30, 1136, 640});
    flash::desktop::NativeApplication::nativeApplication()->reset();
    quillhaven::core::TimerUtil::reset();
    quillhaven::core::NotificationLabel::reset();
    quillhaven::core::ShellHooks::reset();
    quillhaven::core::GameOpenAPI::resetServices();
    native::NativeExtensions::reset();
    native::analytics::GAnalytics::reset();
    quillhaven::core::GameUtils::reset();
    quillhaven::core::resetAds();
    quillhaven::core::resetModules();
    // The switch comes before config() is asked for, so the fields set below land on the
    // configuration the test will use.
    quillhaven::core::GameConfig::useNoRecord();
    auto& c = config();
    c.remoteConfigUrl.reset();
    c.publisher = "pub";
    c.gameTrackingId = "UA-GAME";
    c.adStartDate = std::make_shared<flash::Date>(0);
    // In milliseconds: 1.7e12 - 10 * 86400000 = 1699136000000, so exactly ten days lie between
    // this date and the clock.
    c.referenceDate = std::make_shared<flash::Date>(kNow - 10 * kDayMs);
    quillhaven::core::GameRemoteConfig::reset();
    // The clock stands still: it gives kNow however far the player's time is advanced, so day
    // counts cannot change during a test.
    quillhaven::core::GameManager::clock = [] { return kNow; };
    quillhaven::core::GameInfo::reset();
    root = std::make_shared<flash::display::MovieClip>();
    player.setRoot(root);
    // The stage exists with its root by now. The design fits by its smaller ratio, 640 / 480 =
    // 1.33 rather than 1136 / 700 = 1.62.
    quillhaven::core::GameInfo::init(player.stage(), "landscape", "showAll");
    quillhaven::core::installAnalytics();
    quillhaven::core::GameSystemManager::init();
    // Comes last, so that a test counts only the addresses it opened itself.
    flash::net::clearNavigatedURLs();
  }
  void TearDown() override {
    quillhaven::core::resetModules();
    quillhaven::core::resetAds();
    quillhaven::core::GameSystemManager::reset();
    quillhaven::core::NotificationLabel::reset();
    native::NativeExtensions::reset();
    native::analytics::GAnalytics::reset();
    quillhaven::core::GameUtils::reset();
    quillhaven::core::TimerUtil::reset();
    quillhaven::core::ShellHooks::reset();
    quillhaven::core::GameOpenAPI::resetServices();
    // The command method the system manager put on every clip goes too.
    quillhaven::core::GameOpenAPI::reset();
    quillhaven::core::GameRemoteConfig::reset();
    quillhaven::core::GameManager::clock = nullptr;
    quillhaven::core::GameConfig::useEmbeddedRecord();
    quillhaven::core::GameInfo::reset();
    flash::desktop::NativeApplication::nativeApplication()->reset();
    flash::net::clearNavigatedURLs();
    flash::runtime::Player::instance().reset();
    // Removed only after the resets above, when the analytics and the shell are done with the
    // folder.
    std::filesystem::remove_all(dir);
    flash::storage::DataDirectory::reset();
    DevServerFixture::TearDown();
  }

  static quillhaven::core::GameConfig& config() { return quillhaven::core::GameConfig::instance(); }
  static quillhaven::core::GameRemoteConfig& remote() { return quillhaven::core::GameRemoteConfig::instance(); }
  static flash::runtime::Player& player() { return flash::runtime::Player::instance(); }
  static std::shared_ptr<flash::display::Stage> stage() { return player().stage(); }

  // A small page with a title and links.
  static std::string page(const std::string& title, const std::vector<std::string>& hrefs = {}) {
    // Titles and addresses go in unescaped, so pass plain text; each address is also its link's
    // text.
    std::string html = "<html><head><title>" + title + "</title></head><body><p>" + title + "</p>";
    for (const auto& h : hrefs) html += "<a href=\"" + h + "\">" + h + "</a>";
    return html + "</body></html>";
  }
  // Serves `xml` as the remote configuration and runs until it has come.
  void remoteLoaded(const std::string& xml) {
    writeFile("config/remote.xml", "<?xml version=\"1.0\"?><settings>" + xml + "</settings>");
    // The address must be set before the reset, so that the instance remote() then asks for starts
    // with it.
    config().remoteConfigUrl = server->url("/config/remote.xml");
    quillhaven::core::GameRemoteConfig::reset();
    remote();
    // A failed assertion leaves only this helper; the calling test runs on unless it checks
    // HasFatalFailure().
    ASSERT_TRUE(runUntil([] { return remote().loaded(); }, 20000));
  }
  // "http://127.0.0.1:PORT/path".
  std::string url(const std::string& path) const { return server->url(path); }
  static void back() {
    player().keyDown(flash::ui::Keyboard::BACK);
    player().keyUp(flash::ui::Keyboard::BACK);
  }
  // "tracker screen" of the analytics hits named `event`.
  static std::vector<std::string> hits(const std::string& event) {
    std::vector<std::string> out;
    for (const auto& h : native::analytics::GAnalytics::hits()) {
      const std::string screen = h["screen"];
      // The slash after the name keeps longer names out: "html5_open" matches "/html5_open/x" and
      // "/html5_open", but not "/html5_opened/x".
      if (screen.rfind("/" + event + "/", 0) == 0 || screen == "/" + event) out.push_back(screen);
    }
    return out;
  }
  static bool toastShown() {
    auto& toast = quillhaven::core::NotificationLabel::instance();
    // An open label with another text does not count.
    return toast.isOpen() && toast.value().toString() == quillhaven::core::GameSystemManager::EXIT_PROMPT();
  }

  std::filesystem::path dir;
  // Hides the path named root in DevServerFixture: here and in derived tests, plain root is the
  // clip.
  std::shared_ptr<flash::display::MovieClip> root;
};

}  // namespace mossgate::testing
