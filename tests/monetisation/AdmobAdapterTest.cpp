/*
 * Runs the two AdMob adapters, interstitial and banner, against a scripted extension on a
 * simulated clock. The interstitial adapter starts first, picks the ad unit ids and brings the
 * banner with it. From then on the interstitial is loaded, shown and loaded again, with growing
 * waits after failures, while the banner is placed, refreshed on a timer, and hidden or destroyed;
 * a shown interstitial switches the banner off until it is gone. The tests watch recorded
 * extension calls, tracking hits and the overlays on the native layer. Settings have to be in
 * place before start() or manager().init() runs.
 */
#include <gtest/gtest.h>

#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "platform/native/AdOverlay.h"
#include "tests/monetisation/AdsFixture.h"

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::GameInfo;
using quillhaven::core::TimerUtil;
using quillhaven::core::ane::AdmobAdManager_zar;
using quillhaven::core::ane::AdmobBannerAdManager_zar;
using List = std::vector<std::string>;

namespace {

class AdmobAdapterTest : public mossgate::testing::AdsFixture {
 protected:
  void start() {
    // Listens before the clock moves, so the first adReady is counted too. Banner ads leave this
    // counter alone.
    AdmobAdManager_zar::instance()->addEventListener("adReady", Listener::fromFunction([this](Event&) { ++ready; }));
    advance(300);  // the interstitial adapter, then the banner it brings
  }
  static AdmobAdManager_zar& interstitial() { return *AdmobAdManager_zar::instance(); }
  static AdmobBannerAdManager_zar& banner() { return *AdmobBannerAdManager_zar::instance(); }
  static std::shared_ptr<native::AdOverlay> shown(const char* name) {
    // Gives null when there is no native layer or the child is not an AdOverlay, so tests can use
    // the result as a plain visibility check.
    auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
    return layer ? std::dynamic_pointer_cast<native::AdOverlay>(layer->getChildByName(name)) : nullptr;
  }
  // Keeps the order of the calls and only their flag, so a test sees each change that reached the
  // extension, not just the final state.
  static std::vector<bool> visibilityCalls() {
    std::vector<bool> out;
    for (auto& c : calls("admob", "setVisibility")) out.push_back(c["args"][0].get<bool>());
    return out;
  }
  // Nothing in this class sets it back when a test repeats TearDown() and SetUp(): the loop over
  // the modes counts on its scripted row, the one that adds to it, coming last.
  int ready = 0;
};

TEST_F(AdmobAdapterTest, EachModeOfTheExtension) {
  struct Case {
    const char* what;
    Mode mode;
    bool ready, bannerStarted, bannerShown, reported;
  } cases[] = {
      // Without the extension its start fails before it knows of a banner.
      {"absent", Mode::Absent, false, false, false, true},
      {"unsupported", Mode::Unsupported, false, true, false, false},
      {"scripted", Mode::Scripted, true, true, true, false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    scripted("admob", 1000, [&](auto& s) { s.mode = c.mode; });
    start();
    advance(1000);
    EXPECT_EQ(interstitial().isReady(), c.ready) << c.what;
    EXPECT_EQ(ready, c.ready ? 1 : 0) << c.what;
    // exists() has to come first: banner() would create the missing adapter, and the absent case
    // expects that none was made.
    EXPECT_EQ(AdmobBannerAdManager_zar::exists() && banner().initialized(), c.bannerStarted) << c.what;
    EXPECT_EQ(shown(native::AdOverlay::BANNER_NAME) != nullptr, c.bannerShown) << c.what;
    ASSERT_EQ(!reported.empty(), c.reported) << c.what;
    if (c.reported) {
      EXPECT_NE(reported[0].find("ADMOB init: ReferenceError"), std::string::npos) << reported[0];
    }
    interstitial().showAd();
    EXPECT_EQ(hits("Game_AdmobShow").size(), c.ready ? 1u : 0u) << c.what;
  }
}

TEST_F(AdmobAdapterTest, TheDrawGivesTheRemoteIdsTheirShareOfTheRuns) {
  // The draw is the random number times 100, rounded down, and the remote ids win while it is not
  // above the share. With share 50, 0.505 gives 50 and stays remote, while 0.51 gives 51 and takes
  // the configured ids; share 0 still lets a draw of 0 through.
  struct Case {
    const char* what;
    int share;
    double random;
    // Undefined leaves the fixture's ids in place, null takes them away, an array replaces them.
    Value configured;
    std::string interstitialId, bannerId;
  } cases[] = {
      {"share 100", 100, 0.999, Value(), "remote-i", "remote-b"},
      {"share 0, a draw of 0", 0, 0.0, Value(), "remote-i", "remote-b"},
      {"share 0, a draw of 1", 0, 0.01, Value(), "admob-interstitial", "admob-banner"},
      {"share 50, a draw of 50", 50, 0.505, Value(), "remote-i", "remote-b"},
      {"share 50, a draw of 51", 50, 0.51, Value(), "admob-interstitial", "admob-banner"},
      {"an empty configured id keeps the remote one", 0, 0.5, Value::array({Value(""), Value("admob-banner")}),
       "remote-i", "admob-banner"},
      {"no configured ids: the remote ones stay", 0, 0.5, Value::null(), "remote-i", "remote-b"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    scripted("admob");
    remote().admobInterstitialId = "remote-i";
    remote().admobBannerId = "remote-b";
    remote().admobShare = c.share;
    if (!c.configured.isUndefined()) config().admobIds = c.configured;
    AdmobAdManager_zar::random = [&] { return c.random; };
    start();
    ASSERT_EQ(calls("admob", "init").size(), 1u) << c.what;
    EXPECT_EQ(calls("admob", "init")[0]["args"], nlohmann::json::parse("[\"" + c.bannerId + "\", null]")) << c.what;
    ASSERT_EQ(calls("admob", "loadInterstitial").size(), 1u) << c.what;
    EXPECT_EQ(calls("admob", "loadInterstitial")[0]["args"],
              nlohmann::json::parse("[\"" + c.interstitialId + "\", false, null]"))
        << c.what;
    EXPECT_EQ(interstitial().unitId(), c.interstitialId) << c.what;
    EXPECT_TRUE(reported.empty()) << c.what << ": " << (reported.empty() ? "" : reported[0]);
  }
}

TEST_F(AdmobAdapterTest, AShownAdSwitchesTheBannerOffAndTheNextLoadFollows5000MsAfterIt) {
  scripted("admob", 500);
  start();
  advance(500);
  ASSERT_EQ(ready, 1);
  EXPECT_EQ(ready, 1) << "the banner's ad is not an interstitial";
  ASSERT_TRUE(shown(native::AdOverlay::BANNER_NAME));
  interstitial().showAd();
  EXPECT_EQ(hits("Game_AdmobShow"),
            List{"UA-GAME /Game_AdmobShow/gameId=test.game&id=admob-interstitial&publisher=pub"});
  advance(1);
  EXPECT_FALSE(banner().available());
  EXPECT_FALSE(shown(native::AdOverlay::BANNER_NAME)) << "no banner over the interstitial";

  // A click: the click reported, the ad gone, the banner back, a new load 5000 ms later.
  shown(native::AdOverlay::CARD_NAME)->onClick();
  advance(1);
  EXPECT_EQ(hits("Game_AdmobClick"), List{"UA-GAME /Game_AdmobClick/gameId=test.game&publisher=pub"});
  EXPECT_TRUE(banner().available());
  EXPECT_TRUE(shown(native::AdOverlay::BANNER_NAME));
  const auto loads = calls("admob", "loadInterstitial").size();
  // 1 ms has passed since the click, so this step reaches 4999 and finds no load, and the next
  // reaches 5001. The margin leaves room for the dismissal to be reported up to 1 ms after the
  // click.
  advance(4998);
  EXPECT_EQ(calls("admob", "loadInterstitial").size(), loads);
  advance(2);
  EXPECT_EQ(calls("admob", "loadInterstitial").size(), loads + 1);
  advance(500);
  EXPECT_EQ(ready, 2);

  // A banner click is the banner's: reported, but no interstitial load follows.
  shown(native::AdOverlay::BANNER_NAME)->onClick();
  advance(1);
  EXPECT_EQ(hits("Game_AdmobClick").size(), 2u);
  // Banner clicks share the hit name, hence the total of 2; the missing timer shows that the click
  // was not taken for the end of an interstitial.
  EXPECT_FALSE(TimerUtil::has(AdmobAdManager_zar::CACHE_TIMER));
}

TEST_F(AdmobAdapterTest, AFailingNetworkIsAskedAgainLessAndLessOftenUpToOnceAMinute) {
  scripted("admob", 0, [](auto& s) { s.failFirst = 7; });
  start();
  // The waits between the eight loads add up to 255000 ms; the rest of the 600000 shows that a
  // loaded ad is not asked for again.
  advance(600000);
  const auto times = callTimes("admob", "loadInterstitial");
  ASSERT_EQ(times.size(), 8u) << "seven failures, then the ad";
  // The wait doubles from 5000 and is held at 60000: the fifth would otherwise be 80000.
  const std::vector<double> gaps = {5000, 10000, 20000, 40000, 60000, 60000, 60000};
  for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], gaps[i - 1]) << "retry " << i;
  EXPECT_EQ(ready, 1);
}

TEST_F(AdmobAdapterTest, TheBannerPlacementFollowsThePositionCode) {
  // The third entry of the ids is the position code: 2 gives bottom centre, 6 bottom left. A
  // missing one counts as 0, and neither 0 nor 9 places a banner. In the tablet row the size
  // becomes IAB_BANNER.
  struct Case {
    const char* what;
    Value ids;
    bool tablet;
    std::string showAd;  // the args of AdMob.showAd, "" for none
  } cases[] = {
      {"bottom centre", Value::array({Value("i"), Value("b"), Value(2)}), false, R"(["BANNER","CENTER","BOTTOM",0,0])"},
      {"code 6 on a tablet", Value::array({Value("i"), Value("b"), Value(6)}), true,
       R"(["IAB_BANNER","LEFT","BOTTOM",0,0])"},
      {"two ids only: code 0", Value::array({Value("i"), Value("b")}), false, ""},
      {"code 9", Value::array({Value("i"), Value("b"), Value(9)}), false, ""},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    scripted("admob", 100);
    config().admobIds = c.ids;
    // A static, written in every row so that the tablet row does not leak into the next.
    GameInfo::isTablet = c.tablet;
    start();
    const auto placed = calls("admob", "showAd");
    if (c.showAd.empty()) {
      EXPECT_TRUE(placed.empty()) << c.what;
    } else {
      ASSERT_EQ(placed.size(), 1u) << c.what;
      EXPECT_EQ(placed[0]["args"], nlohmann::json::parse(c.showAd)) << c.what;
    }
    // The refresh timer runs either way, and refreshes only a banner that is there.
    EXPECT_TRUE(TimerUtil::has(AdmobBannerAdManager_zar::REFRESH_TIMER)) << c.what;
    advance(AdmobBannerAdManager_zar::REFRESH_MS);
    EXPECT_EQ(calls("admob", "refreshAd").size(), c.showAd.empty() ? 0u : 1u) << c.what;
  }
  // Without AdMob ids the banner sits at the top centre, on whatever unit the
  // extension was started with; asking for it anywhere starts the AdMob
  // interstitial adapter first.
  TearDown();
  SetUp();
  config().admobIds = Value::null();
  AdmobBannerAdManager_zar::instance();
  // One tick serves both adapters, and the single init call below shows that the banner's request
  // did not start the extension twice.
  advance(100);
  EXPECT_TRUE(AdmobAdManager_zar::instance()->initialized());
  EXPECT_EQ(calls("admob", "init").size(), 1u);
  ASSERT_EQ(calls("admob", "showAd").size(), 1u);
  EXPECT_EQ(calls("admob", "showAd")[0]["args"][2], "TOP");
}

TEST_F(AdmobAdapterTest, TheBannerShowsOnlyWhileAvailableAndVisibleAndRefreshesMeanwhile) {
  scripted("admob", 100);
  manager().init();
  advance(1000);
  ASSERT_TRUE(shown(native::AdOverlay::BANNER_NAME));
  const auto refreshes = [] { return calls("admob", "refreshAd").size(); };
  advance(30000);
  EXPECT_EQ(refreshes(), 1u);

  // Paused: hidden; the game hides it too; playing again leaves it hidden.
  manager().setAvailable(false);
  EXPECT_FALSE(shown(native::AdOverlay::BANNER_NAME));
  advance(30000);
  EXPECT_EQ(refreshes(), 1u) << "no refresh while hidden";
  manager().setAvailable(true);
  manager().setBannerVisible(false);
  EXPECT_FALSE(shown(native::AdOverlay::BANNER_NAME));
  // Availability and visibility are combined: the extension hears false for the pause, true when
  // it ends, then false for the game's own hiding.
  EXPECT_EQ(visibilityCalls(), (std::vector<bool>{false, true, false}));
  manager().setBannerVisible(true);
  EXPECT_TRUE(shown(native::AdOverlay::BANNER_NAME));
  advance(30000);
  EXPECT_EQ(refreshes(), 2u);

  // An ad that arrives while it should not be seen is destroyed: the next
  // refresh asks, and the game pauses before its ad comes 100 ms later.
  advance(callTimes("admob", "refreshAd").back() + 30000 + 50 - now());
  // The clock stands 50 ms after the third refresh, halfway through the 100 ms load, so the pause
  // falls between the request and its ad.
  EXPECT_EQ(refreshes(), 3u);
  manager().setAvailable(false);
  advance(200);
  EXPECT_EQ(calls("admob", "destroyAd").size(), 1u);
  EXPECT_FALSE(banner().placed());
  manager().setAvailable(true);
  EXPECT_EQ(calls("admob", "showAd").size(), 2u) << "shown again, it is placed again";
  advance(100);
  EXPECT_TRUE(shown(native::AdOverlay::BANNER_NAME));

  manager().dispose();
  EXPECT_FALSE(banner().placed());
  EXPECT_FALSE(TimerUtil::has(AdmobBannerAdManager_zar::REFRESH_TIMER));
  // Counted after dispose(), so that its own calls are not mixed with what the setters might add.
  const auto calls_ = native::NativeExtensions::log("admob").size();
  banner().setAvailable(true);
  banner().setVisible(false);
  EXPECT_EQ(native::NativeExtensions::log("admob").size(), calls_) << "disposed: the setters reach nothing";
}

TEST_F(AdmobAdapterTest, ABannerDestroyedWhileHiddenIsPlacedAgainWhenItIsToBeSeen) {
  using Switch = std::function<void(bool)>;
  struct Case {
    const char* what;
    Switch hide;  // hide(true) hides the banner, hide(false) shows it again
  } cases[] = {
      {"the game paused", [](bool h) { manager().setAvailable(!h); }},
      {"hidden by the game", [](bool h) { manager().setBannerVisible(!h); }},
      {"under an interstitial or a page", [](bool h) { banner().setAvailable(!h); }},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    config().admobIds = Value::array({Value("i"), Value("b"), Value(6)});
    scripted("admob", 800);
    manager().init();
    advance(1500);
    ASSERT_TRUE(shown(native::AdOverlay::BANNER_NAME)) << c.what;
    // Hidden between a refresh and its ad: the ad that comes destroys the banner.
    advance(callTimes("admob", "showAd")[0] + AdmobBannerAdManager_zar::REFRESH_MS + 100 - now());
    // Here 100 ms of the refresh's 800 ms load have gone; the 1000 ms spent hidden below outlast
    // the other 700, so the ad arrives unseen.
    ASSERT_EQ(calls("admob", "refreshAd").size(), 1u) << c.what;
    c.hide(true);
    advance(1000);
    ASSERT_EQ(calls("admob", "destroyAd").size(), 1u) << c.what;
    EXPECT_FALSE(banner().placed()) << c.what;
    // Hidden for minutes: nothing is refreshed or placed meanwhile.
    advance(120000);
    EXPECT_EQ(calls("admob", "refreshAd").size(), 1u) << c.what;
    EXPECT_EQ(calls("admob", "showAd").size(), 1u) << c.what;
    // To be seen again: placed again where it was, and its ad shows.
    c.hide(false);
    const auto placed = calls("admob", "showAd");
    ASSERT_EQ(placed.size(), 2u) << c.what;
    // Code 6 is bottom left, and off a tablet the size stays BANNER; the arguments show that the
    // position outlived the destroyed banner.
    EXPECT_EQ(placed[1]["args"], nlohmann::json::parse(R"(["BANNER","LEFT","BOTTOM",0,0])")) << c.what;
    advance(800);
    ASSERT_TRUE(shown(native::AdOverlay::BANNER_NAME)) << c.what;
    EXPECT_TRUE(banner().placed()) << c.what;
    // And it is refreshed as before; switching it off and on again places nothing more.
    advance(AdmobBannerAdManager_zar::REFRESH_MS);
    EXPECT_EQ(calls("admob", "refreshAd").size(), 2u) << c.what;
    // No time passes between the two switches, so no ad can arrive while hidden: the banner stays
    // placed and only its visibility changes.
    c.hide(true);
    c.hide(false);
    EXPECT_EQ(calls("admob", "showAd").size(), 2u) << c.what;
    EXPECT_TRUE(shown(native::AdOverlay::BANNER_NAME)) << c.what;
  }
}

}  // namespace
