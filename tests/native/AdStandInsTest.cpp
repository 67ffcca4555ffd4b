/*
 * Checks the simulated AdMob and Chartboost extensions by themselves: which events they send,
 * when, and what appears on screen. A test picks a mode or script for an extension, registers
 * listeners that write into one shared list, requests an ad and moves the clock by hand. Shown ads
 * are AdOverlay objects on the stage's native layer, apart from the game's display list, and taps
 * go through the Player as a finger's would. Extension settings and listeners are global, so a
 * test that resets them midway has to script and listen again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/Renderer.h"
#include "platform/core/Error.h"
#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/native/AdMob.h"
#include "platform/native/AdMobAdType.h"
#include "platform/native/AdMobAlignment.h"
#include "platform/native/AdMobErrorEvent.h"
#include "platform/native/AdMobEvent.h"
#include "platform/native/AdOverlay.h"
#include "platform/native/CBLocation.h"
#include "platform/native/Chartboost.h"
#include "platform/native/ChartboostEvent.h"
#include "platform/native/NativeExtensions.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/text/TextField.h"
#include "tests/backend/RenderTestUtil.h"
#include "tests/support/StorageTestSupport.h"

using flash::Value;
using flash::display::DisplayObject;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::runtime::Player;
using native::AdOverlay;
using native::NativeExtensions;
using native::admob::AdMob;
using native::admob::AdMobAdType;
using native::admob::AdMobAlignment;
using native::admob::AdMobErrorEvent;
using native::admob::AdMobEvent;
using native::chartboost::CBLocation;
using native::chartboost::Chartboost;
using native::chartboost::ChartboostEvent;
using Mode = NativeExtensions::Mode;
namespace fs = std::filesystem;

namespace {

// A phone: 1136 x 640 pixels at 326 dpi, the 700 x 480 stage shown whole.
class AdStandIns : public ::testing::Test {
 protected:
  // The device profile, the Player and the extensions are process-wide, so each test sets them
  // anew. Storage goes to a directory of its own, which TearDown() removes.
  void SetUp() override {
    dir = mossgate::testing::freshPath("adstandins");
    flash::storage::DataDirectory::set(dir);
    flash::system::DeviceProfile::named("iphone5").apply();
    Player::instance().reset({700, 480, 30, 1136, 640});
    NativeExtensions::reset();
    // What the game would hear of a tap.
    Player::instance().stage()->addEventListener(MouseEvent::MOUSE_UP, gameTaps);
  }
  void TearDown() override {
    NativeExtensions::reset();
    flash::system::DeviceProfile::named("desktop").apply();
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }
  // Gives an extension scripted answers after 1000 ms. change runs last, so it can override either
  // default; without it the defaults stand.
  static void scripted(const std::string& id, std::function<void(NativeExtensions::Settings&)> change = {}) {
    NativeExtensions::Settings s;
    s.mode = Mode::Scripted;
    s.fillMs = 1000;
    if (change) change(s);
    NativeExtensions::set(id, s);
  }
  // Looks in the native layer, which need not exist before an ad is shown, so null means either no
  // layer or no overlay of that name.
  static std::shared_ptr<AdOverlay> shown(const char* name) {
    auto layer = Player::instance().stage()->nativeLayerRaw();
    return layer ? std::dynamic_pointer_cast<AdOverlay>(layer->getChildByName(name)) : nullptr;
  }
  static void advance(double ms) { Player::instance().advance(ms); }
  // A press and release at a stage point, as a finger.
  static void tapAt(double x, double y) {
    Player::instance().mouseDown(x, y);
    Player::instance().mouseUp(x, y);
  }
  // The bounds are taken in stage coordinates because tapAt() wants a stage point; the middle is
  // used so that rounding at the edges cannot make the tap miss.
  static void tapOn(const DisplayObject& d) {
    auto b = d.getBounds(d.stageRaw());
    tapAt(b.x + b.width / 2, b.y + b.height / 2);
  }
  // The AdMob events heard, as "type:interstitial|banner".
  void listenToAdMob() {
    auto record = Listener::fromFunction([this](Event& e) {
      // AdMobEvent and AdMobErrorEvent are each asked for their own flag, so both casts are tried;
      // an event of neither class would be noted as a banner.
      bool interstitial = false;
      if (auto* a = dynamic_cast<AdMobEvent*>(&e)) interstitial = a->isInterstitial;
      if (auto* a = dynamic_cast<AdMobErrorEvent*>(&e)) interstitial = a->isInterstitial;
      heard.push_back(e.type() + (interstitial ? ":interstitial" : ":banner"));
    });
    // NativeExtensions::reset() drops these listeners, so this method has to be called again after
    // it.
    for (const char* type : {AdMobEvent::RECEIVED_AD, AdMobEvent::SCREEN_PRESENTED, AdMobEvent::SCREEN_DISMISSED,
                             AdMobEvent::LEAVE_APPLICATION, AdMobErrorEvent::FAILED_TO_RECEIVE_AD})
      AdMob::addEventListener(type, record);
  }
  void listenToChartboost(Chartboost& cb) {
    for (const char* type :
         {ChartboostEvent::DID_CACHE_INTERSTITIAL, ChartboostEvent::DID_CLICK_INTERSTITIAL,
          ChartboostEvent::DID_CLOSE_INTERSTITIAL, ChartboostEvent::DID_DISMISS_INTERSTITIAL,
          ChartboostEvent::DID_FAIL_TO_LOAD_INTERSTITIAL, ChartboostEvent::DID_DISPLAY_INTERSTITIAL}) {
      // The delegate is told the location and the error but not which event it serves, so the name
      // is captured with it.
      const std::string t = type;
      cb.addDelegateEvent(t, [this, t](const std::string& location, const Value& error) {
        heard.push_back(t + ":" + location + (error.isObject() ? "+error" : ""));
      });
    }
  }
  // Empties the list as it returns it, so each expectation sees only what was heard since the last
  // take().
  std::vector<std::string> take() { return std::exchange(heard, {}); }

  fs::path dir;
  std::vector<std::string> heard;
  // Counts the releases that reached the stage; an ad that takes a tap has to leave this
  // unchanged.
  int taps = 0;
  Listener gameTaps = Listener::fromFunction([this](Event&) { ++taps; });
};

using List = std::vector<std::string>;

TEST_F(AdStandIns, EachModeOfEachExtension) {
  // Absent: the classes fail as they do without their package.
  NativeExtensions::setMode("admob", Mode::Absent);
  NativeExtensions::setMode("chartboost", Mode::Absent);
  EXPECT_THROW(AdMob::init(Value("b"), Value::null()), flash::ReferenceError);
  EXPECT_THROW(AdMob::isInterstitialReady(), flash::ReferenceError);
  EXPECT_THROW(Chartboost::getInstance(), flash::ReferenceError);

  // Unsupported: calls answer nothing and nothing ever comes.
  NativeExtensions::reset();
  listenToAdMob();
  EXPECT_FALSE(AdMob::isSupported());
  AdMob::init(Value("b"), Value::null());
  AdMob::loadInterstitial(Value("i"), true, Value::null());
  AdMob::showAd(AdMobAdType::BANNER, AdMobAlignment::CENTER, AdMobAlignment::TOP, 0, 0);
  auto cb = Chartboost::getInstance();
  listenToChartboost(*cb);
  EXPECT_FALSE(cb->isSupported());
  cb->startWith("app", "signature");
  cb->cacheInterstitial(CBLocation::DEFAULT);
  // A full minute, far beyond the fill times used elsewhere, shows that unsupported requests do
  // not simply answer late.
  advance(60000);
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(AdMob::isInterstitialReady());
  EXPECT_FALSE(cb->hasInterstitial(CBLocation::DEFAULT));
  EXPECT_FALSE(Player::instance().stage()->nativeLayerRaw());
  EXPECT_EQ(NativeExtensions::log("admob").size(), 6u) << "unsupported calls are still logged";

  // Scripted: they answer fillMs after the request.
  NativeExtensions::reset();
  scripted("admob");
  scripted("chartboost");
  listenToAdMob();
  cb = Chartboost::getInstance();
  listenToChartboost(*cb);
  EXPECT_TRUE(AdMob::isSupported());
  // AdMob answers here without init() having been called since the reset; Chartboost does need its
  // startWith(), as a later test shows.
  AdMob::loadInterstitial(Value("i"), false, Value::null());
  cb->startWith("app", "signature");
  cb->cacheInterstitial(CBLocation::DEFAULT);
  // 999 ms is one short of the scripted fill time; the next millisecond brings both answers, in
  // the order of the requests.
  advance(999);
  EXPECT_TRUE(take().empty());
  advance(1);
  EXPECT_EQ(take(), (List{"onReceivedAd:interstitial", "didCacheInterstitial:Default"}));
  EXPECT_TRUE(AdMob::isInterstitialReady());
  EXPECT_TRUE(cb->hasInterstitial(CBLocation::DEFAULT));
  EXPECT_FALSE(cb->hasInterstitial(CBLocation::MAIN_MENU));
}

TEST_F(AdStandIns, AnAdMobInterstitialIsACardOverTheStageUntilItIsClosed) {
  scripted("admob", [](auto& s) { s.failFirst = 1; });
  listenToAdMob();
  AdMob::loadInterstitial(Value("unit-1"), false, Value::null());
  // Ignored while the first is pending: one failure is heard and no second event. That failure
  // uses up failFirst, so the later request succeeds.
  AdMob::loadInterstitial(Value("unit-1"), false, Value::null());  // one request at a time
  advance(1000);
  EXPECT_EQ(take(), List{"onFailedToReceiveAd:interstitial"});
  AdMob::showPendingInterstitial();  // nothing waiting: nothing shows
  EXPECT_FALSE(shown(AdOverlay::CARD_NAME));
  AdMob::loadInterstitial(Value("unit-1"), false, Value::null());
  advance(1000);
  EXPECT_EQ(take(), List{"onReceivedAd:interstitial"});

  AdMob::showPendingInterstitial();
  auto card = shown(AdOverlay::CARD_NAME);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->network(), "AdMob");
  EXPECT_EQ(card->kind(), "interstitial");
  EXPECT_EQ(card->detail(), "unit-1");
  EXPECT_EQ(Player::instance().stage()->numChildren(), 0) << "the card is not on the game's display list";
  EXPECT_TRUE(take().empty()) << "presented is reported on a later turn";
  advance(1);
  EXPECT_EQ(take(), List{"onScreenPresented:interstitial"});
  EXPECT_FALSE(AdMob::isInterstitialReady());

  // Taps on the dimmed stage around it reach neither the game nor the ad.
  tapAt(5, 5);
  // A tap that did hit the ad would be reported a turn later, so the clock moves before the
  // silence is checked.
  advance(1);
  EXPECT_EQ(taps, 0);
  EXPECT_TRUE(take().empty());
  auto close = card->getChildByName(AdOverlay::CLOSE_NAME);
  ASSERT_TRUE(close);
  tapOn(*close);
  EXPECT_FALSE(shown(AdOverlay::CARD_NAME));
  advance(1);
  EXPECT_EQ(take(), List{"onScreenDismissed:interstitial"});
  EXPECT_EQ(taps, 0) << "a tap on the ad never reaches the game";
  // The same point reaches the game now, which proves that the card had been holding the earlier
  // tap back.
  tapAt(5, 5);
  EXPECT_EQ(taps, 1);
}

TEST_F(AdStandIns, AShownAdGoesByItselfOrIsClicked) {
  struct Case {
    const char* what;
    // 0 leaves the card up: in the clickMs case it is still there at 499 ms.
    double dismissMs;
    std::optional<double> clickMs;
    bool tapTheAd;
    // Time from the ad's arrival, or from the tap, to its end: with 3000 the card is still up at
    // 2999 and gone at 3000.
    double after;
    List heard;
  } cases[] = {
      {"dismissMs", 3000, std::nullopt, false, 3000, {"onScreenDismissed:interstitial"}},
      {"clickMs", 0, 500, false, 500, {"onLeaveApplication:interstitial", "onScreenDismissed:interstitial"}},
      {"the player taps the ad",
       0,
       std::nullopt,
       true,
       1,
       {"onLeaveApplication:interstitial", "onScreenDismissed:interstitial"}},
  };
  for (const auto& c : cases) {
    // The old listeners go with the reset, so the ones added below do not hear each event twice.
    NativeExtensions::reset();
    scripted("admob", [&](auto& s) {
      s.dismissMs = c.dismissMs;
      s.clickMs = c.clickMs;
    });
    listenToAdMob();
    // With autoShow the ad shows as soon as it arrives.
    AdMob::loadInterstitial(Value("u"), true, Value::null());
    advance(1000);
    ASSERT_TRUE(shown(AdOverlay::CARD_NAME)) << c.what;
    // Drops the events of arrival and showing, leaving only those of the ending to compare.
    take();
    if (c.tapTheAd) tapAt(350, 240);
    advance(c.after - 1);
    // After a tap the card may already be gone, so it cannot be expected to last in that case.
    if (!c.tapTheAd) {
      EXPECT_TRUE(shown(AdOverlay::CARD_NAME)) << c.what << ": not before its time";
    }
    advance(1);
    EXPECT_FALSE(shown(AdOverlay::CARD_NAME)) << c.what;
    EXPECT_EQ(take(), c.heard) << c.what;
  }
}

TEST_F(AdStandIns, TheAdMobBannerIsAStripAtItsPlacementOnceItsAdArrives) {
  scripted("admob", [](auto& s) { s.fillMs = 500; });
  listenToAdMob();
  AdMob::showAd(AdMobAdType::BANNER, AdMobAlignment::CENTER, AdMobAlignment::BOTTOM, 0, 0);
  EXPECT_FALSE(shown(AdOverlay::BANNER_NAME));
  advance(500);
  EXPECT_EQ(take(), List{"onReceivedAd:banner"});
  auto banner = shown(AdOverlay::BANNER_NAME);
  ASSERT_TRUE(banner);
  // 320 x 50 points, 2 pixels a point, 640 / 480 pixels a stage unit.
  auto b = banner->getBounds(banner->stageRaw());
  // 320 x 2 / 1.333 = 480 stage units wide, and 50 x 2 / 1.333 = 75 high.
  EXPECT_NEAR(b.width, 480, 2);
  EXPECT_NEAR(b.height, 75, 2);
  // Centred at the bottom: the middle lies at 700 / 2 = 350 and the lower edge on 480.
  EXPECT_NEAR(b.x + b.width / 2, 350, 1);
  EXPECT_NEAR(b.y + b.height, 480, 1);
  EXPECT_EQ(banner->detail(), "ad 1");

  // Hiding keeps the overlay object, so the same banner pointer serves for the second ad.
  AdMob::setVisibility(false);
  EXPECT_FALSE(banner->shown());
  AdMob::refreshAd();
  advance(500);
  EXPECT_EQ(take(), List{"onReceivedAd:banner"});
  EXPECT_FALSE(banner->shown()) << "a new ad does not show a hidden banner";
  AdMob::setVisibility(true);
  EXPECT_TRUE(banner->shown());
  EXPECT_EQ(banner->detail(), "ad 2");
  tapOn(*banner);
  advance(1);
  EXPECT_EQ(take(), List{"onLeaveApplication:banner"});
  EXPECT_EQ(taps, 0);
  AdMob::destroyAd();
  EXPECT_FALSE(shown(AdOverlay::BANNER_NAME));
  AdMob::refreshAd();
  advance(1000);
  EXPECT_TRUE(take().empty()) << "nothing to refresh once destroyed";

  // A tablet banner at the top left, no wider than the stage.
  AdMob::showAd(AdMobAdType::IAB_BANNER, AdMobAlignment::LEFT, AdMobAlignment::TOP, 0, 0);
  advance(500);
  b = shown(AdOverlay::BANNER_NAME)->getBounds(Player::instance().stage()->nativeLayerRaw());
  EXPECT_NEAR(b.x, 0, 1);
  EXPECT_NEAR(b.y, 0, 1);
  EXPECT_NEAR(b.width, 700, 2);
  EXPECT_NEAR(b.height, 135, 2);
}

TEST_F(AdStandIns, ChartboostAnswersEachLocationOnItsOwn) {
  scripted("chartboost", [](auto& s) { s.fillMs = 200; });
  auto cb = Chartboost::getInstance();
  listenToChartboost(*cb);
  cb->cacheInterstitial(CBLocation::DEFAULT);  // before the start: fails
  advance(200);
  EXPECT_EQ(take(), List{"didFailToLoadInterstitial:Default+error"});
  cb->startWith("app", "signature");
  // With automatic caching off, no further didCacheInterstitial mixes into the lists below, and
  // the last show finds its location empty.
  cb->setAutoCacheAds(false);
  cb->cacheInterstitial(CBLocation::DEFAULT);
  cb->cacheInterstitial(CBLocation::MAIN_MENU);
  advance(200);
  EXPECT_EQ(take(), (List{"didCacheInterstitial:Default", "didCacheInterstitial:Main Menu"}));

  cb->showInterstitial(CBLocation::MAIN_MENU);
  auto card = shown(AdOverlay::CARD_NAME);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->network(), "Chartboost");
  EXPECT_EQ(card->detail(), "Location: Main Menu");
  advance(1);
  EXPECT_EQ(take(), List{"didDisplayInterstitial:Main Menu"});
  EXPECT_TRUE(cb->hasInterstitial(CBLocation::DEFAULT));
  EXPECT_FALSE(cb->hasInterstitial(CBLocation::MAIN_MENU));
  tapOn(*card->getChildByName(AdOverlay::CLOSE_NAME));
  advance(1);
  // The close button reports close and then dismiss; a click on the ad, below, reports click and
  // dismiss without close.
  EXPECT_EQ(take(), (List{"didCloseInterstitial:Main Menu", "didDismissInterstitial:Main Menu"}));

  cb->showInterstitial(CBLocation::DEFAULT);
  // Tapped before the clock moves, while the display report is still outstanding; that report
  // nevertheless comes first.
  tapAt(350, 200);  // on the ad
  advance(1);
  EXPECT_EQ(take(),
            (List{"didDisplayInterstitial:Default", "didClickInterstitial:Default", "didDismissInterstitial:Default"}));
  cb->showInterstitial(CBLocation::DEFAULT);  // nothing cached (no automatic caching)
  advance(1000);
  EXPECT_EQ(take(), List{"didFailToLoadInterstitial:Default+error"});
  EXPECT_EQ(taps, 0);
}

TEST_F(AdStandIns, TheCardIsLegibleOnAPhoneAndDrawnOverTheGame) {
  scripted("chartboost", [](auto& s) { s.fillMs = 0; });
  // A game that fills the stage with red.
  auto game = render_test::rectShape(0, 0, 700, 480, 0xFF0000);
  Player::instance().stage()->addChild(game);
  auto cb = Chartboost::getInstance();
  cb->startWith("app", "signature");
  cb->cacheInterstitial(CBLocation::DEFAULT);
  advance(1);
  cb->showInterstitial(CBLocation::DEFAULT);
  auto card = shown(AdOverlay::CARD_NAME);
  ASSERT_TRUE(card);

  // On a 1136 x 640 phone a stage unit is 1.33 pixels: the close button is a
  // finger's width, the texts read at arm's length.
  auto close = card->getChildByName(AdOverlay::CLOSE_NAME);
  // 44 stage units are about 59 of the phone's pixels; the 20 asked of the texts below are about
  // 27.
  EXPECT_GE(close->width(), 44);
  EXPECT_GE(close->height(), 44);
  int texts = 0;
  for (int i = 0; i < card->numChildren(); ++i)
    if (auto t = std::dynamic_pointer_cast<flash::text::TextField>(card->getChildAt(i))) {
      ++texts;
      EXPECT_GE(t->textHeight(), 20) << t->text();
      auto b = t->getBounds(card.get());
      // The bounds are in the card's own coordinates but compared with the stage's 700 x 480, so
      // this counts on the card starting at the stage's origin without scaling.
      EXPECT_TRUE(b.x >= 0 && b.x + b.width <= 700 && b.y >= 0 && b.y + b.height <= 480) << t->text();
    }
  // Guards the loop above: with no text fields found, its checks would pass without testing
  // anything.
  EXPECT_GE(texts, 3);
  auto cb_ = close->getBounds(card.get());
  EXPECT_TRUE(cb_.x >= 0 && cb_.x + cb_.width <= 700 && cb_.y >= 0) << "the close button is on the stage";

  // Drawn: the game dimmed around the card, the card's paper in the middle.
  cairo_surface_t* img = flash::backend::Renderer::instance().renderStageImage(*Player::instance().stage());
  ASSERT_TRUE(img);
  // The mask drops the alpha byte and leaves the colour; both pixels are read before the surface
  // is destroyed.
  const uint32_t corner = render_test::pixelAt(img, 3, 3) & 0xFFFFFF;
  const uint32_t paper = render_test::pixelAt(img, 100, 400) & 0xFFFFFF;
  cairo_surface_destroy(img);
  // 0x47 is 71 of 255, so about 28 % of the red is left under the dimming. The tolerance of 12
  // allows for small differences in blending.
  EXPECT_LT(render_test::colorDistance(corner, 0x470000), 12) << std::hex << corner;
  EXPECT_LT(render_test::colorDistance(paper, 0xFAF7F0), 12) << std::hex << paper;
}

}  // namespace
