/*
 * Tests two Chartboost adapters, one for interstitials and one for videos, that share a single
 * extension but act on their own locations, "Default" and "Main Menu". The interstitial adapter
 * starts the extension for both, and its analytics carry the app id. An adapter caches an ad,
 * becomes ready, shows it, and 5000 ms after the dismissal caches the next, on a timer named after
 * its location. A video on screen keeps the banner adapter switched off until it is dismissed.
 */
#include <gtest/gtest.h>

#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "monetisation/ane/ChartboostAdManager_official.h"
#include "monetisation/ane/ChartboostVideoAdManager_official.h"
#include "platform/native/AdOverlay.h"
#include "tests/monetisation/AdsFixture.h"

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::TimerUtil;
using quillhaven::core::ane::AdmobBannerAdManager_zar;
using quillhaven::core::ane::ChartboostAdManager_official;
using quillhaven::core::ane::ChartboostVideoAdManager_official;
using List = std::vector<std::string>;

namespace {

class ChartboostAdapterTest : public mossgate::testing::AdsFixture {
 protected:
  // Both adapters, started by the queue; "adReady" counted per adapter.
  void start() {
    auto interstitial = ChartboostAdManager_official::instance();
    auto video = ChartboostVideoAdManager_official::instance();
    interstitial->addEventListener("adReady", Listener::fromFunction([this](Event&) { ++readyDefault; }));
    video->addEventListener("adReady", Listener::fromFunction([this](Event&) { ++readyMainMenu; }));
    // Two adapters wait in the queue, so the clock moves 200 ms here, against the 100 ms used
    // where one is made alone.
    advance(200);
  }
  // Fetched for each use and not kept, because a test may drop the adapter with reset() or a new
  // SetUp and go on with another.
  static ChartboostAdManager_official& interstitial() { return *ChartboostAdManager_official::instance(); }
  static ChartboostVideoAdManager_official& video() { return *ChartboostVideoAdManager_official::instance(); }
  // Not set back between the rows of the mode table, so its ready row must stay last.
  int readyDefault = 0, readyMainMenu = 0;
};

TEST_F(ChartboostAdapterTest, EachModeOfTheExtension) {
  struct Case {
    const char* what;
    Mode mode;
    bool ready;
    size_t startCalls;
    bool reported;
  } cases[] = {
      {"absent", Mode::Absent, false, 0, true},
      {"unsupported", Mode::Unsupported, false, 1, false},
      {"scripted", Mode::Scripted, true, 1, false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    scripted("chartboost", 1000, [&](auto& s) { s.mode = c.mode; });
    start();
    advance(1000);
    EXPECT_TRUE(interstitial().initialized()) << c.what;
    EXPECT_EQ(interstitial().isReady(), c.ready) << c.what;
    EXPECT_EQ(video().isReady(), c.ready) << c.what;
    EXPECT_EQ(readyDefault, c.ready ? 1 : 0) << c.what;
    EXPECT_EQ(readyMainMenu, c.ready ? 1 : 0) << c.what;
    // An unsupported extension gets this call too; only an absent one gets none.
    EXPECT_EQ(calls("chartboost", "startWith").size(), c.startCalls) << c.what << ": started once for both";
    // A missing extension is said, not swallowed without a word.
    ASSERT_EQ(!reported.empty(), c.reported) << c.what << ": " << (reported.empty() ? "" : reported[0]);
    if (c.reported) {
      EXPECT_NE(reported[0].find("CHARTBOOST init: ReferenceError"), std::string::npos) << reported[0];
    }
    interstitial().showAd();
    EXPECT_EQ(calls("chartboost", "showInterstitial").size(), c.ready ? 1u : 0u) << c.what;
  }
}

TEST_F(ChartboostAdapterTest, EachAdapterActsOnItsOwnLocation) {
  scripted("chartboost", 500);
  start();
  // Two adapters have started, yet the list holds one hit: the video adapter sends none.
  EXPECT_EQ(hits("Game_ChartboostAdInit"),
            List{"UA-GAME /Game_ChartboostAdInit/gameId=test.game&id=cb-app&publisher=pub"});
  advance(500);
  EXPECT_EQ(readyDefault, 1);
  EXPECT_EQ(readyMainMenu, 1);

  video().showAd();
  advance(1);
  EXPECT_FALSE(AdmobBannerAdManager_zar::instance()->available()) << "the banner is off under the ad";
  // The video adapter did not start the extension: its analytics carry no id.
  EXPECT_EQ(hits("Game_ChartboostAdShow"),
            List{"UA-GAME /Game_ChartboostAdShow/gameId=test.game&id=null&publisher=pub"});
  EXPECT_FALSE(video().isReady());
  EXPECT_TRUE(interstitial().isReady());

  // Closed: the banner comes back, the next ad is asked for 5000 ms later.
  auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
  auto card = std::dynamic_pointer_cast<native::AdOverlay>(layer->getChildByName(native::AdOverlay::CARD_NAME));
  // Null means that no ad is on screen, so this has to hold before the card is closed.
  ASSERT_TRUE(card);
  card->onClose();
  advance(1);
  EXPECT_TRUE(AdmobBannerAdManager_zar::instance()->available());
  // The location is part of the timer's name, so the video's dismissal sets its own timer and
  // leaves the interstitial's alone.
  EXPECT_TRUE(TimerUtil::has("chartboostad_cachead_Main Menu"));
  EXPECT_FALSE(TimerUtil::has("chartboostad_cachead_Default"));
  const auto before = calls("chartboost", "cacheInterstitial").size();
  // With the 1 ms above this is 4999 ms after the close, one short of the reload; the 2 ms further
  // down pass it.
  advance(4998);
  EXPECT_EQ(calls("chartboost", "cacheInterstitial").size(), before);
  advance(2);
  EXPECT_EQ(calls("chartboost", "cacheInterstitial").back()["args"][0], "Main Menu");
  advance(500);
  EXPECT_EQ(readyMainMenu, 2);
  EXPECT_EQ(readyDefault, 1);

  // A click on the interstitial.
  interstitial().showAd();
  card = std::dynamic_pointer_cast<native::AdOverlay>(layer->getChildByName(native::AdOverlay::CARD_NAME));
  card->onClick();
  advance(1);
  EXPECT_EQ(hits("Game_ChartboostAdClick"),
            List{"UA-GAME /Game_ChartboostAdClick/gameId=test.game&id=cb-app&publisher=pub"});
}

TEST_F(ChartboostAdapterTest, AFailingNetworkIsAskedAgainLessAndLessOftenUpToOnceAMinute) {
  scripted("chartboost", 0, [](auto& s) { s.fail = true; });
  // Only this adapter is made. The call log is shared, so the video adapter's requests would mix
  // with these and spoil the gaps.
  ChartboostAdManager_official::instance();
  advance(100);
  advance(600000);
  const auto times = callTimes("chartboost", "cacheInterstitial");
  // At once after the first failure, then 1000, 2000, 4000 ... ms, never more than 60000 ms apart.
  ASSERT_GE(times.size(), 8u);
  // The first seven waits add up to 63000 ms and then one request follows per minute, which makes
  // 16 in the 600000 ms.
  EXPECT_LE(times.size(), 20u) << "ten minutes of a network that is down";
  const std::vector<double> firstGaps = {0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (size_t i = 1; i < times.size() && i <= firstGaps.size(); ++i)
    EXPECT_EQ(times[i] - times[i - 1], firstGaps[i - 1]) << "retry " << i;

  // A load that succeeds starts the count again.
  native::NativeExtensions::reset();
  ChartboostAdManager_official::reset();
  // The extension, the adapter and the queue are all reset before the new script is set, so that
  // the next instance() is queued and started afresh.
  quillhaven::core::ane::ANEImp::resetQueue();
  scripted("chartboost", 0, [](auto& s) { s.failFirst = 3; });
  ChartboostAdManager_official::instance();
  // 100 ms for the start, then failures at 0, 0 and 1000 ms, and the fourth request succeeds at
  // 3000.
  advance(100 + 3000);
  EXPECT_TRUE(interstitial().isReady());
  interstitial().showAd();
  auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
  std::dynamic_pointer_cast<native::AdOverlay>(layer->getChildByName(native::AdOverlay::CARD_NAME))->onClose();
  // The reload comes 5000 ms after the dismissal and succeeds at once, the script's load time
  // being 0.
  advance(5001);
  EXPECT_TRUE(interstitial().isReady());
}

TEST_F(ChartboostAdapterTest, SwitchedOffItNeitherShowsNorCaches) {
  scripted("chartboost", 100);
  start();
  advance(100);
  interstitial().setAvailable(false);
  // Taken after both first loads; the same number at the end shows that neither adapter has cached
  // since.
  const auto caches = calls("chartboost", "cacheInterstitial").size();
  interstitial().showAd();
  EXPECT_TRUE(calls("chartboost", "showInterstitial").empty());
  // A dismissal while off still brings the banner back and sets the timer, whose cache does nothing.
  AdmobBannerAdManager_zar::instance()->setAvailable(false);
  video().showAd();
  auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
  interstitial().setAvailable(false);
  std::dynamic_pointer_cast<native::AdOverlay>(layer->getChildByName(native::AdOverlay::CARD_NAME))->onClose();
  advance(1);
  EXPECT_TRUE(AdmobBannerAdManager_zar::instance()->available());
  EXPECT_TRUE(TimerUtil::has("chartboostad_cachead_Main Menu"));
  // Disposed, the video adapter asks for nothing more.
  video().dispose();
  // Long enough for the 5000 ms timer seen above to have come due if dispose() had left it to make
  // its request.
  advance(6000);
  EXPECT_EQ(calls("chartboost", "cacheInterstitial").size(), caches);
}

TEST_F(ChartboostAdapterTest, WithoutIdsNothingIsStarted) {
  scripted("chartboost", 100);
  // The first id is there and the second is empty: one empty id is enough to keep both adapters
  // from starting.
  config().chartboostIds = Value::array({Value("cb-app"), Value("")});
  start();
  advance(1000);
  EXPECT_TRUE(calls("chartboost", "startWith").empty());
  EXPECT_FALSE(interstitial().isReady());
  EXPECT_FALSE(video().isReady());
  EXPECT_TRUE(hits("Game_ChartboostAdInit").empty());
}

}  // namespace
