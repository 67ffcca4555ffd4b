// The house ad ("REVIVE") as the last fallback of the ad manager, and the
// exit ad on the back key, both pages of the maker's own read from
// descriptors on loopback.

#include <gtest/gtest.h>

#include <string>

#include "modules/h5/H5Page.h"
#include "monetisation/ad/AdPage.h"
#include "monetisation/ad/ExitGameAd.h"
#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/ReviveAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "platform/core/Error.h"
#include "shell/GameManager.h"
#include "tests/modules/PagesFixture.h"

namespace {

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::ad::ExitGameAd;
using quillhaven::core::ad::GameAdManager;
using quillhaven::core::ad::ReviveAdManager;

// Drives the house ad and the exit ad from the served descriptor to an open page. A case writes
// both descriptors, waits with runUntil for the loopback requests, and moves the player's clock
// with advance for the timed steps, so a wait for a page usually needs both.
class HouseExitAd : public mossgate::testing::PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    quillhaven::core::installAds();
    // With only AdMob's ids set here, the manager registers two interstitials, ADMOB and then
    // REVIVE, which the first test counts.
    config().admobIds = Value::array({Value("admob-interstitial"), Value("admob-banner"), Value(2)});
    writeFile("house.html", page("House", {"#[cmd_close]"}));
    writeFile("exit.html", page("Exit", {"#[cmd_exitapp]"}));
  }
  // Both hooks are static and outlive a test. The report hook of the last test holds a reference
  // to a local vector that is gone by now, so it must be cleared before anything else can call it.
  void TearDown() override {
    quillhaven::core::ad::AdPage::factory = nullptr;
    quillhaven::core::ane::ANEImp::report = nullptr;
    PagesFixture::TearDown();
  }
  // The order served names ADMOB alone. REVIVE is not in it, so a house ad that shows was reached
  // as the manager's own fallback and not through the remote list.
  void serveDescriptors(const std::string& house, const std::string& exit) {
    writeFile("ads/house.json", house);
    writeFile("ads/exit.json", exit);
    remoteLoaded("<ads value=\"ADMOB\"/><revive days=\"0\" centerAd=\"" + url("/ads/house.json") + "\" exitAd=\"" +
                 url("/ads/exit.json") + "\"/>");
  }
  // The size is passed on unchecked, so cases can ask for odd ones: 0 by 250 yields no page, while
  // -1 by -1 still yields one for the exit ad.
  std::string descriptor(int w, int h, const std::string& path) {
    return "{\"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + ", \"url\": \"" + url(path) + "\"}";
  }
};

TEST_F(HouseExitAd, TheHouseAdShowsWhenNoNetworkIsReady) {
  serveDescriptors(descriptor(300, 250, "/house.html"), "{}");
  auto& manager = *GameAdManager::instance();
  manager.init();
  ASSERT_EQ(manager.interstitialAds().size(), 2u);
  EXPECT_EQ(manager.interstitialAds().back()->name(), "REVIVE") << "after the networks";
  auto house = ReviveAdManager::instance();
  int adReady = 0;
  house->addEventListener(GameAdManager::AD_READY, Listener::withToken(this, [&](Event&) { ++adReady; }));
  ASSERT_TRUE(runUntil([&] { return house->housePage() != nullptr; }));
  EXPECT_EQ(hits("ReviveAd_AdInit").size(), 1u);
  player().advance(9000);
  // 9000 ms is short of the 10000 ms delay, so the page object exists but the ad is not ready. The
  // wait below covers the rest.
  EXPECT_FALSE(house->isReady()) << "the page loads 10000 ms after the descriptor";
  ASSERT_TRUE(runUntil([&] { return house->isReady(); }, 3000));
  EXPECT_EQ(adReady, 1);

  manager.showSceneChangeAd();
  EXPECT_TRUE(house->housePage()->isOpen()) << "AdMob never fills here: the house ad is the fallback";
  ASSERT_EQ(hits("Game_ShowAd").size(), 1u);
  EXPECT_NE(hits("Game_ShowAd")[0].find("adType=REVIVE"), std::string::npos) << hits("Game_ShowAd")[0];

  house->setAvailable(false);
  EXPECT_FALSE(house->housePage()->isOpen()) << "switched off: closed";
  ASSERT_TRUE(runUntil([&] { return house->isReady(); }, 15000)) << "reloaded after closing";
  // The ad is still switched off here, as setAvailable(true) was never called. Switching off
  // closes the open page but blocks neither the reload nor a later showAd.
  house->showAd();
  EXPECT_TRUE(house->housePage()->isOpen()) << "only dispose stops it";
  house->dispose();
  EXPECT_FALSE(house->housePage()->isOpen());
  // The page reloads after dispose too and isReady turns true, so the closed page below shows that
  // showAd itself refuses, not that there was nothing to show.
  ASSERT_TRUE(runUntil([&] { return house->isReady(); }, 15000));
  house->showAd();
  EXPECT_FALSE(house->housePage()->isOpen());
  // The instance already exists, and making another directly throws; callers go through
  // instance().
  EXPECT_THROW(ReviveAdManager(), flash::Error);
}

TEST_F(HouseExitAd, DescriptorsThatDescribeNothingMakeNoPage) {
  // Two ways to describe nothing: valid JSON with a width of 0, and a body that is not JSON at
  // all.
  serveDescriptors(descriptor(0, 250, "/house.html"), "<html>not json</html>");
  // Asking for the instance is enough to start the house ad, while the exit ad needs its init
  // call.
  auto house = ReviveAdManager::instance();
  ExitGameAd::instance().init();
  player().advance(1);
  // Both requests must have ended first, or the missing pages would only mean that the answers
  // were still on their way.
  EXPECT_TRUE(runUntil([] { return flash::net::URLLoader::activeCount() == 0; }));
  // Well past the 10000 ms page delay, so a page that was going to load would have done so.
  player().advance(20000);
  EXPECT_FALSE(house->housePage());
  EXPECT_FALSE(ExitGameAd::instance().exitPage());
  EXPECT_FALSE(house->isReady());
  EXPECT_FALSE(ExitGameAd::instance().isReady());
  EXPECT_EQ(hits("ReviveAd_Init").size(), 1u);
  EXPECT_EQ(hits("ExitAd_Init").size(), 1u);
}

TEST_F(HouseExitAd, TheBackKeyShowsTheExitAdOnceLoaded) {
  serveDescriptors("{}", descriptor(-1, -1, "/exit.html"));
  // As the game manager does when the remote configuration arrives.
  quillhaven::core::ShellHooks::startExitAd();
  ASSERT_TRUE(runUntil([] { return ExitGameAd::instance().exitPage() != nullptr; }));
  back();
  EXPECT_TRUE(toastShown()) << "not loaded yet: the exit prompt ";
  // Clears the prompt of the first key press, so that the later checks see only what the next
  // presses cause.
  quillhaven::core::NotificationLabel::reset();
  player().advance(3000);
  ASSERT_TRUE(runUntil([] { return ExitGameAd::instance().isReady(); }, 15000));
  back();
  EXPECT_FALSE(toastShown());
  auto page = ExitGameAd::instance().exitPage();
  EXPECT_TRUE(page->isOpen());
  EXPECT_EQ(hits("ExitAd_Show").size(), 1u);
  // The second press goes to the open page, which closes; it neither raises the prompt nor leaves
  // the application.
  back();
  EXPECT_FALSE(page->isOpen()) << "the page has the back key while open";
  EXPECT_FALSE(toastShown());
  EXPECT_FALSE(player().exitRequested());
}

TEST_F(HouseExitAd, NeitherAdRunsBeforeTheAdStartDateOrInATvBuild) {
  struct Case {
    const char* what;
    double startDate;  // -1: none
    bool tv;
    bool runs;
  } cases[] = {
      {"start date passed", 0, false, true},
      {"start date ahead", kNow + kDayMs, false, false},
      {"no start date", -1, false, false},
      {"a TV build", 0, true, false},
  };
  for (const auto& c : cases) {
    // The framework has already run SetUp once, so each pass tears that state down and builds a
    // new one. The framework's own TearDown ends the last pass.
    TearDown();
    SetUp();
    serveDescriptors(descriptor(300, 250, "/house.html"), descriptor(-1, -1, "/exit.html"));
    config().adStartDate = c.startDate < 0 ? nullptr : std::make_shared<flash::Date>(c.startDate);
    config().isTV = c.tv;
    auto house = ReviveAdManager::instance();
    // As the game manager does when the remote configuration arrives.
    quillhaven::core::ShellHooks::startExitAd();
    // The result is ignored on purpose: in the cases that must not run, the condition never holds
    // and the wait just runs out.
    runUntil([&] { return house->housePage() && ExitGameAd::instance().exitPage(); }, 3000);
    EXPECT_EQ(house->housePage() != nullptr, c.runs) << c.what;
    EXPECT_EQ(ExitGameAd::instance().exitPage() != nullptr, c.runs) << c.what;
    EXPECT_EQ(hits("ReviveAd_Init").size(), c.runs ? 1u : 0u) << c.what;
    EXPECT_EQ(hits("ExitAd_Init").size(), c.runs ? 1u : 0u) << c.what;
    player().advance(20000);
    runUntil([] { return ExitGameAd::instance().isReady(); }, 3000);
    back();
    EXPECT_EQ(toastShown(), !c.runs) << c.what << ": the exit prompt, not the exit ad";
    EXPECT_EQ(ExitGameAd::instance().exitPage() && ExitGameAd::instance().exitPage()->isOpen(), c.runs) << c.what;
  }
}

// Whether ads run is settled once, when the manager starts, and the exit ad follows that answer
// even if the date has passed by the time it starts.
TEST_F(HouseExitAd, EveryAdFollowsTheOneDecisionOfTheRun) {
  struct Case {
    const char* what;
    double startIn;  // ms from the services' start to the ad start date
    bool runs;
  } cases[] = {
      // It passes while the remote configuration is still on its way.
      {"the start date passes after the services start", 6000, false},
      {"the start date passed before the services started", -1000, true},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    serveDescriptors(descriptor(300, 250, "/house.html"), descriptor(-1, -1, "/exit.html"));
    const double start = player().now();
    // Ties the game's clock to the player's, so advance moves the date as well. With startIn 6000,
    // the manager starts 6000 ms early, and the exit ad starts at kNow + 10000, 4000 ms after the
    // date. The start is captured by value because the hook outlives this pass.
    quillhaven::core::GameManager::clock = [start] { return kNow + (player().now() - start); };
    config().adStartDate = std::make_shared<flash::Date>(kNow + c.startIn);
    // The services start; the exit ad once a slow configuration has come, 10 s later.
    GameAdManager::instance()->init();
    player().advance(10000);
    quillhaven::core::ShellHooks::startExitAd();
    runUntil([] { return ExitGameAd::instance().exitPage() != nullptr; }, 3000);
    EXPECT_EQ(GameAdManager::instance()->interstitialAds().empty(), !c.runs) << c.what;
    // Asks exists() because instance() would create the house ad and make the check meaningless.
    EXPECT_EQ(ReviveAdManager::exists(), c.runs) << c.what;
    EXPECT_EQ(ExitGameAd::instance().exitPage() != nullptr, c.runs) << c.what;
    EXPECT_EQ(hits("ExitAd_Init").size(), c.runs ? 1u : 0u) << c.what;
    player().advance(20000);
    runUntil([] { return ExitGameAd::instance().isReady(); }, 3000);
    back();
    EXPECT_EQ(toastShown(), !c.runs) << c.what << ": the exit prompt, not the exit ad";
  }
}

TEST_F(HouseExitAd, AnErrorMakingAPageIsReportedOnce) {
  std::vector<std::string> reported;
  quillhaven::core::ane::ANEImp::report = [&](const std::string& line) { reported.push_back(line); };
  quillhaven::core::ad::AdPage::factory = [](const std::string&, int, int,
                                             int) -> std::shared_ptr<quillhaven::modules::h5::H5Page> {
    // Thrown once a descriptor has been read and its page is being made, so the requests
    // themselves succeed.
    throw flash::Error("the web view cannot be made");
  };
  serveDescriptors(descriptor(300, 250, "/house.html"), descriptor(-1, -1, "/exit.html"));
  auto house = ReviveAdManager::instance();
  EXPECT_TRUE(runUntil([] { return flash::net::URLLoader::activeCount() == 0; }));
  player().advance(1);
  // The exit ad tried twice: the same error is said once.
  for (int i = 0; i < 2; ++i) {
    ExitGameAd::instance().init();
    EXPECT_TRUE(runUntil([] { return flash::net::URLLoader::activeCount() == 0; }));
    player().advance(1);
  }
  // The house ad's request is finished before the exit ad starts, which fixes the order of the two
  // lines.
  EXPECT_EQ(reported, (std::vector<std::string>{"REVIVE page: Error: the web view cannot be made",
                                                "exit ad page: Error: the web view cannot be made"}));
  // No page: neither ad is ready, and the back key gives the exit prompt.
  player().advance(20000);
  EXPECT_FALSE(house->isReady());
  EXPECT_FALSE(ExitGameAd::instance().isReady());
  // Both attempts got as far as making the page, so the single exit line above comes from dropping
  // the repeat and not from a skipped second try.
  EXPECT_EQ(hits("ExitAd_InitAd").size(), 2u);
  back();
  EXPECT_TRUE(toastShown());
}

}  // namespace
