// The adapters that load their next ad on a timer keep a load that comes due
// while they are switched off and make it when they are switched on again.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "monetisation/ane/AmazonAd_official.h"
#include "monetisation/ane/ChartboostAdManager_official.h"
#include "monetisation/ane/ChartboostVideoAdManager_official.h"
#include "platform/native/AdOverlay.h"
#include "tests/monetisation/AdsFixture.h"

using quillhaven::core::ad::IAdManager;
using quillhaven::core::ane::AdmobAdManager_zar;
using quillhaven::core::ane::AmazonAd_official;
using quillhaven::core::ane::ChartboostAdManager_official;
using quillhaven::core::ane::ChartboostVideoAdManager_official;

namespace {

class MissedLoadTest : public mossgate::testing::AdsFixture {
 protected:
  struct Adapter {
    const char* what;
    const char* ext;   // the extension
    const char* load;  // the extension's call that loads an ad
    std::function<std::shared_ptr<IAdManager>()> make;
  };
  static const std::vector<Adapter>& adapters() {
    static const std::vector<Adapter> list = {
        {"AdMob", "admob", "loadInterstitial", [] { return AdmobAdManager_zar::instance(); }},
        {"Chartboost", "chartboost", "cacheInterstitial", [] { return ChartboostAdManager_official::instance(); }},
        {"Chartboost video", "chartboost", "cacheInterstitial",
         [] { return ChartboostVideoAdManager_official::instance(); }},
        {"Amazon", "amazon", "loadInterstitialAd", [] { return AmazonAd_official::instance(); }},
    };
    return list;
  }
  // The adapter started with an ad loaded, then shown and closed: its next
  // load is due 5000 ms after the close.
  std::shared_ptr<IAdManager> shownAndClosed(const Adapter& a) {
    config().amazonIds = Value::array({Value("amazon-key")});
    scripted(a.ext, 100);
    auto ad = a.make();
    advance(300);
    EXPECT_TRUE(ad->isReady()) << a.what;
    ad->showAd();
    EXPECT_TRUE(card()) << a.what;
    if (card()) card()->onClose();
    advance(1);
    return ad;
  }
  static size_t loads(const Adapter& a) { return calls(a.ext, a.load).size(); }
};

TEST_F(MissedLoadTest, ALoadDueWhileSwitchedOffIsMadeWhenSwitchedOn) {
  for (const auto& a : adapters()) {
    TearDown();
    SetUp();
    auto ad = shownAndClosed(a);
    const size_t before = loads(a);
    // A video, a page or a pause switches it off before the reload is due.
    ad->setAvailable(false);
    advance(6000);
    EXPECT_EQ(loads(a), before) << a.what << ": nothing is loaded while off";
    EXPECT_FALSE(ad->isReady()) << a.what;
    ad->setAvailable(true);
    EXPECT_EQ(loads(a), before + 1) << a.what << ": switched on, the load is made";
    advance(100);
    EXPECT_TRUE(ad->isReady()) << a.what;
    // Switching off and on with an ad loaded asks for nothing; nor does a
    // second switch on.
    ad->setAvailable(false);
    ad->setAvailable(true);
    ad->setAvailable(true);
    advance(60000);
    EXPECT_EQ(loads(a), before + 1) << a.what;
    // The ad is shown as any other.
    ad->showAd();
    EXPECT_TRUE(card()) << a.what;
  }
}

TEST_F(MissedLoadTest, SwitchedOnBeforeTheReloadIsDueTheTimerLoadsOnce) {
  for (const auto& a : adapters()) {
    TearDown();
    SetUp();
    auto ad = shownAndClosed(a);
    const size_t before = loads(a);
    ad->setAvailable(false);
    advance(2000);
    ad->setAvailable(true);
    EXPECT_EQ(loads(a), before) << a.what << ": nothing was missed";
    advance(3000);
    EXPECT_EQ(loads(a), before + 1) << a.what << ": the reload comes when due";
    advance(60000);
    EXPECT_EQ(loads(a), before + 1) << a.what;
  }
}

TEST_F(MissedLoadTest, ADisposedAdapterMakesNoMissedLoad) {
  for (const auto& a : adapters()) {
    TearDown();
    SetUp();
    auto ad = shownAndClosed(a);
    const size_t before = loads(a);
    ad->setAvailable(false);
    advance(6000);
    ad->dispose();
    ad->setAvailable(true);
    advance(60000);
    EXPECT_EQ(loads(a), before) << a.what;
  }
}

}  // namespace
