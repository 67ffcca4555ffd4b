#include <gtest/gtest.h>

#include "monetisation/ad/GameAdNames.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "monetisation/ane/ChartboostAdManager_official.h"
#include "monetisation/ane/ChartboostVideoAdManager_official.h"
#include "platform/system/NativeApplication.h"
#include "tests/monetisation/AdsFixture.h"

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::TimerUtil;
using quillhaven::core::ad::GameAdManager;
using quillhaven::core::ad::IAdManager;
using quillhaven::core::ane::AdmobBannerAdManager_zar;
using quillhaven::core::ane::ChartboostAdManager_official;
using quillhaven::core::ane::ChartboostVideoAdManager_official;
using List = std::vector<std::string>;

namespace {

// An adapter whose readiness a test sets; it stands in for the house ad.
class FakeAd : public flash::events::EventDispatcher, public IAdManager {
 public:
  explicit FakeAd(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  void setAvailable(bool value) override { available_ = value; }
  bool available() const override { return available_; }
  bool isReady() override { return ready; }
  void showAd() override { ++shows; }
  void closeAd() override {}
  void dispose() override { ++disposals; }
  flash::events::EventDispatcher& dispatcher() override { return *this; }
  bool ready = false;
  bool available_ = true;
  int shows = 0, disposals = 0;

 private:
  std::string name_;
};

class GameAdManagerTest : public mossgate::testing::AdsFixture {
 protected:
  std::vector<std::string> names(const std::vector<std::shared_ptr<IAdManager>>& ads) {
    std::vector<std::string> out;
    for (auto& a : ads) out.push_back(a->name());
    return out;
  }
  // Starts the manager and lets the adapters start and their first ads arrive.
  void startAndFill() {
    manager().init();
    advance(2000);
  }
  size_t shownBy(const std::string& ext) {
    return calls(ext, ext == "admob" ? "showPendingInterstitial" : "showInterstitial").size();
  }
  std::shared_ptr<FakeAd> installHouseAd() {
    auto house = std::make_shared<FakeAd>("REVIVE");
    GameAdManager::houseAd = [house] { return house; };
    return house;
  }
  void SetUp() override {
    AdsFixture::SetUp();
    // Each case chooses its house ad.
    GameAdManager::houseAd = nullptr;
  }
  void TearDown() override {
    GameAdManager::houseAd = nullptr;
    AdsFixture::TearDown();
  }
};

TEST_F(GameAdManagerTest, RegistersTheConfiguredAdaptersInTheirOrderOnceTheStartDateHasPassed) {
  struct Case {
    const char* what;
    bool chartboost, admob, house;
    double startDate;  // NaN: not a time; -1: none
    List interstitials, videos;
    bool tv = false;
  } cases[] = {
      {"both networks", true, true, false, 0, {"CHARTBOOST", "ADMOB"}, {"CHARTBOOST_V"}},
      {"with the house ad", true, true, true, 0, {"CHARTBOOST", "ADMOB", "REVIVE"}, {"CHARTBOOST_V"}},
      {"AdMob alone", false, true, true, 0, {"ADMOB", "REVIVE"}, {}},
      {"no network: no house ad either", false, false, true, 0, {}, {}},
      {"start date ahead", true, true, true, 2e12, {}, {}},
      {"start date not a time", true, true, true, NAN, {}, {}},
      {"no start date", true, true, true, -1, {}, {}},
      {"a TV build", true, true, true, 0, {}, {}, true},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    if (!c.chartboost) config().chartboostIds = Value::null();
    if (!c.admob) config().admobIds = Value::null();
    if (c.house) installHouseAd();
    config().adStartDate = c.startDate < 0 ? nullptr : std::make_shared<flash::Date>(c.startDate);
    config().isTV = c.tv;
    manager().init();
    EXPECT_TRUE(manager().initialized()) << c.what;
    EXPECT_EQ(names(manager().interstitialAds()), c.interstitials) << c.what;
    EXPECT_EQ(names(manager().videoAds()), c.videos) << c.what;
    // init runs once: a start date that passes later registers nothing more.
    config().adStartDate = std::make_shared<flash::Date>(0);
    manager().init();
    EXPECT_EQ(names(manager().interstitialAds()), c.interstitials) << c.what;
  }
}

TEST_F(GameAdManagerTest, AnInterstitialWalksTheOrdersPastAdaptersThatAreNotReady) {
  // AdMob comes first in the default order but has no ad (unsupported).
  scripted("chartboost");
  auto house = installHouseAd();
  startAndFill();
  ASSERT_TRUE(manager().hasInterstitial());
  manager().showInterstitialAd();
  EXPECT_EQ(shownBy("chartboost"), 1u);
  EXPECT_EQ(house->shows, 0);
  EXPECT_EQ(hits("Game_ShowAd"), (List{"UA-GAME /Game_ShowAd/adType=CHARTBOOST&gameId=test.game&publisher=pub",
                                       "UA-SHELL /Game_ShowAd/adType=CHARTBOOST&gameId=test.game&publisher=pub"}));

  // Nothing of a network ready: the house ad, the last fallback.
  house->ready = true;
  advance(20000);
  manager().showInterstitialAd();
  EXPECT_EQ(house->shows, 1);
  EXPECT_EQ(hits("Game_ShowAd").back(), "UA-SHELL /Game_ShowAd/adType=REVIVE&gameId=test.game&publisher=pub");

  // A video walks the video names: Chartboost at its second location.
  ASSERT_TRUE(manager().hasVideo());
  manager().showVideoAd();
  EXPECT_EQ(calls("chartboost", "showInterstitial").back()["args"][0], "Main Menu");
  // With no video ready nothing shows: the house ad is never a video.
  manager().showVideoAd();
  EXPECT_EQ(house->shows, 1);
  EXPECT_EQ(shownBy("chartboost"), 2u);
}

TEST_F(GameAdManagerTest, LongOrdersAreWalkedByTheNetworksTheyName) {
  // Orders of many entries that name no registered network, with the ones
  // that do at their ends; the house ad is ready throughout, so a walk that
  // missed a network would show it instead.
  scripted("chartboost", 1000, [](auto& s) { s.dismissMs = 1000; });
  auto house = installHouseAd();
  house->ready = true;
  startAndFill();
  config().referenceDate = std::make_shared<flash::Date>(0);
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "N" + std::to_string(i % 10) + "|";
  struct Case {
    std::string value, embed;
    const char* shown;  // "" for the house ad
  } cases[] = {
      {many + "CHARTBOOST", "REVIVE", "CHARTBOOST"},
      {std::string(4 << 20, '|'), many + "CHARTBOOST|REVIVE", "CHARTBOOST"},
      {many + "REVIVE|CHARTBOOST", "", "REVIVE"},
  };
  int houseShows = 0;
  size_t chartboostShows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_TRUE(remote().parse("<r><ads value=\"" + c.value + "\" embed=\"" + c.embed + "\"/></r>"));
    advance(20000);
    ASSERT_TRUE(manager().hasInterstitial());
    manager().showInterstitialAd();
    if (std::string(c.shown) == "REVIVE") ++houseShows;
    else ++chartboostShows;
    EXPECT_EQ(house->shows, houseShows);
    EXPECT_EQ(shownBy("chartboost"), chartboostShows);
    advance(2000);
  }
}

TEST_F(GameAdManagerTest, InterstitialsKeep20000MsApartWhileOtherPlacementsDoNot) {
  // Each ad goes by itself after a second; the next arrives 6000 ms later.
  scripted("chartboost", 1000, [](auto& s) { s.dismissMs = 1000; });
  scripted("admob", 1000, [](auto& s) { s.dismissMs = 1000; });
  startAndFill();
  // The first request right after start is not held back.
  const double t = now();
  manager().showInterstitialAd();
  EXPECT_EQ(shownBy("admob"), 1u) << "ADMOB comes first in the default order";
  EXPECT_EQ(manager().lastShowTime(), static_cast<int>(t));
  advance(19999);
  ASSERT_TRUE(manager().hasInterstitial());
  manager().showInterstitialAd();
  EXPECT_EQ(shownBy("admob") + shownBy("chartboost"), 1u) << "19999 ms after the last ad";
  advance(1);
  manager().showInterstitialAd();
  EXPECT_EQ(shownBy("admob") + shownBy("chartboost"), 2u) << "20000 ms after the last ad";

  // The scene-change placement has no spacing.
  advance(10000);
  manager().showSceneChangeAd();
  EXPECT_EQ(shownBy("admob") + shownBy("chartboost"), 3u);
}

TEST_F(GameAdManagerTest, TheSceneChangeAndEmbedListsKeepTheHouseAdAppendedInPlace) {
  auto house = installHouseAd();
  startAndFill();
  remote().adOrder = {"CHARTBOOST"};
  remote().embedAdOrder = {"CHARTBOOST_V", "ADMOB"};
  manager().showSceneChangeAd();
  EXPECT_EQ(remote().adOrder, (List{"CHARTBOOST", "REVIVE"})) << "appended to the remote list itself";
  manager().showEmbedAd();
  EXPECT_EQ(remote().embedAdOrder, (List{"CHARTBOOST_V", "ADMOB", "REVIVE"}));
  // An interstitial then sees REVIVE inside the value order, before the embed names.
  house->ready = true;
  manager().showInterstitialAd();
  EXPECT_EQ(house->shows, 1);
  EXPECT_EQ(shownBy("admob"), 0u);
  // An empty click list shows nothing and stays empty.
  advance(20000);
  remote().clickAdOrder.clear();
  manager().showClickAd();
  EXPECT_TRUE(remote().clickAdOrder.empty());
  EXPECT_EQ(house->shows, 1);
}

TEST_F(GameAdManagerTest, TheLaunchAdShowsTheFirstAdReadyBefore40000Ms) {
  struct Case {
    const char* what;
    bool launchAd;
    double fillMs;  // the first Chartboost ad arrives 100 ms (its start) + fillMs after init
    bool shown;
  } cases[] = {
      {"ready at 39999", true, 39899, true},
      {"ready at 40000", true, 39900, false},
      {"the record asks for none", false, 1000, false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    config().launchAd = c.launchAd;
    scripted("chartboost", c.fillMs);
    int showAdEvents = 0;
    auto count = Listener::fromFunction([&](Event&) { ++showAdEvents; });
    manager().addEventListener(GameAdManager::SHOW_AD, count);
    manager().init();
    advance(100 + c.fillMs + 1);
    EXPECT_EQ(calls("chartboost", "showInterstitial").size(), c.shown ? 1u : 0u) << c.what;
    // Outside the placement bookkeeping: no event, no analytics, no spacing.
    EXPECT_EQ(showAdEvents, 0) << c.what;
    EXPECT_TRUE(hits("Game_ShowAd").empty()) << c.what;
    EXPECT_EQ(manager().lastShowTime(), -50000) << c.what;
    // Only the first "adReady" counts: the next one shows nothing.
    const auto shows = calls("chartboost", "showInterstitial").size();
    ChartboostAdManager_official::instance()->dispatchEvent(std::make_shared<Event>(GameAdManager::AD_READY));
    EXPECT_EQ(calls("chartboost", "showInterstitial").size(), shows) << c.what;
  }
}

TEST_F(GameAdManagerTest, AShownAdKeepsTheDeviceAwakeFor5000Ms) {
  auto house = installHouseAd();
  house->ready = true;
  startAndFill();
  int showAdEvents = 0;
  auto count = Listener::fromFunction([&](Event&) { ++showAdEvents; });
  manager().addEventListener(GameAdManager::SHOW_AD, count);
  auto app = flash::desktop::NativeApplication::nativeApplication();
  manager().showSceneChangeAd();
  EXPECT_EQ(showAdEvents, 1);
  EXPECT_EQ(app->systemIdleMode(), "keepAwake");
  advance(3000);
  manager().showSceneChangeAd();
  EXPECT_EQ(showAdEvents, 2);
  advance(4999);  // the second ad keeps it awake 5000 ms from its own show
  EXPECT_EQ(app->systemIdleMode(), "keepAwake");
  advance(2);
  EXPECT_EQ(app->systemIdleMode(), "normal");
}

TEST_F(GameAdManagerTest, PauseAndPlaySwitchTheInterstitialsAndTheBannerButNotTheVideos) {
  scripted("chartboost");
  scripted("admob");
  // Before the start nothing is told, and the banner cannot be asked for.
  manager().setBannerVisible(false);
  manager().setAvailable(false);
  manager().setAvailable(true);
  EXPECT_FALSE(AdmobBannerAdManager_zar::exists());
  startAndFill();
  ASSERT_TRUE(manager().hasVideo());
  manager().setAvailable(false);
  EXPECT_FALSE(ChartboostAdManager_official::instance()->available());
  EXPECT_TRUE(ChartboostVideoAdManager_official::instance()->available()) << "videos are not told";
  EXPECT_FALSE(AdmobBannerAdManager_zar::instance()->available());
  EXPECT_FALSE(manager().hasInterstitial());
  EXPECT_FALSE(manager().hasVideo());
  manager().showInterstitialAd();
  manager().showVideoAd();
  manager().setBannerVisible(false);
  EXPECT_TRUE(AdmobBannerAdManager_zar::instance()->visible()) << "ignored while ads are off";
  EXPECT_EQ(shownBy("admob") + shownBy("chartboost"), 0u);
  manager().setAvailable(true);
  EXPECT_TRUE(ChartboostAdManager_official::instance()->available());
  manager().setBannerVisible(false);
  EXPECT_FALSE(AdmobBannerAdManager_zar::instance()->visible());
}

TEST_F(GameAdManagerTest, DisposeStopsEveryAdapterOnceForGood) {
  scripted("chartboost");
  auto house = installHouseAd();
  house->ready = true;
  startAndFill();
  manager().dispose();
  manager().dispose();
  EXPECT_EQ(house->disposals, 1);
  EXPECT_TRUE(ChartboostAdManager_official::instance()->disposed());
  EXPECT_TRUE(ChartboostVideoAdManager_official::instance()->disposed());
  EXPECT_TRUE(AdmobBannerAdManager_zar::instance()->disposed());
  EXPECT_EQ(calls("admob", "destroyAd").size(), 1u);
  EXPECT_FALSE(TimerUtil::has(AdmobBannerAdManager_zar::REFRESH_TIMER));
  EXPECT_FALSE(manager().hasInterstitial());
  manager().showSceneChangeAd();
  manager().showInterstitialAd();
  EXPECT_EQ(house->shows, 0);
  EXPECT_EQ(shownBy("chartboost"), 0u);
}

}  // namespace

namespace {

// Every network of the record registered, each scripted to fill or left
// without ads, and which one a placement shows.
TEST_F(GameAdManagerTest, WithAllSixNetworksEachPlacementWalksTheDefaultOrder) {
  const List extensions = {"admob", "amazon", "baidu", "chartboost", "adcolony", "vungle"};
  struct Case {
    List filled;               // the extensions that have ads
    const char* interstitial;  // the adType shown, "" for none
    const char* video;
  } cases[] = {
      {{"admob", "amazon", "baidu", "chartboost", "adcolony", "vungle"}, "ADMOB", "CHARTBOOST_V"},
      {{"amazon", "baidu", "chartboost", "adcolony", "vungle"}, "AMAZON", "CHARTBOOST_V"},
      {{"baidu", "chartboost", "adcolony", "vungle"}, "BAIDU", "CHARTBOOST_V"},
      {{"chartboost", "adcolony", "vungle"}, "CHARTBOOST", "CHARTBOOST_V"},
      {{"adcolony", "vungle"}, "REVIVE", "ADCOLONY"},
      {{"vungle"}, "REVIVE", "VUNGLE"},
      {{}, "REVIVE", ""},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    config().amazonIds = Value::array({Value("amazon-key")});
    config().baiduIds = Value::array({Value("baidu-app")});
    config().adColonyIds = Value::array({Value("adc-app"), Value("zone")});
    config().vungleIds = Value::array({Value("vungle-app")});
    auto house = installHouseAd();
    house->ready = true;
    for (const auto& ext : extensions)
      scripted(ext, 500, [&](auto& s) {
        if (std::find(c.filled.begin(), c.filled.end(), ext) == c.filled.end()) s.mode = Mode::Unsupported;
      });
    manager().init();
    EXPECT_EQ(names(manager().interstitialAds()), (List{"CHARTBOOST", "AMAZON", "ADMOB", "BAIDU", "REVIVE"}));
    EXPECT_EQ(names(manager().videoAds()), (List{"ADCOLONY", "VUNGLE", "CHARTBOOST_V"}));
    advance(11000);  // AdColony starts 10000 ms after the application

    const std::string what = c.filled.empty() ? "none filled" : "first filled: " + c.filled[0];
    manager().showInterstitialAd();
    const auto shown = hits("Game_ShowAd");
    ASSERT_EQ(shown.size(), 2u) << what;
    EXPECT_NE(shown[0].find(std::string("adType=") + c.interstitial + "&"), std::string::npos) << what << shown[0];

    manager().showVideoAd();
    const auto afterVideo = hits("Game_ShowAd");
    if (*c.video) {
      ASSERT_EQ(afterVideo.size(), 4u) << what;
      EXPECT_NE(afterVideo[2].find(std::string("adType=") + c.video + "&"), std::string::npos) << what << afterVideo[2];
    } else {
      EXPECT_EQ(afterVideo.size(), 2u) << what << ": the house ad is never a video";
    }
  }
}

}  // namespace
