/*
 * Drives the ads the way the shell and the game do, through `ShellHooks` and named commands, and
 * checks that the calls arrive at the ad manager and the Chartboost extension. `installAds` in the
 * base fixture fills the hooks, `startAds` sets the manager going, and a second of player time
 * lets the scripted ad load before anything is asked for.
 */
#include <gtest/gtest.h>

#include "monetisation/ane/ChartboostVideoAdManager_official.h"
#include "tests/monetisation/AdsFixture.h"

using flash::Value;
using flash::events::Event;
using quillhaven::core::GameOpenAPI;
using quillhaven::core::ShellHooks;
using quillhaven::core::ad::GameAdManager;
using quillhaven::core::ane::ChartboostVideoAdManager_official;

namespace {

// What the shell reaches through the hooks and the command interface.
class AdsWiring : public mossgate::testing::AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    // Comes after the base set-up, which resets the extensions and would drop the script.
    scripted("chartboost", 100);
  }
  void TearDown() override {
    GameOpenAPI::reset();
    AdsFixture::TearDown();
  }
  static Value command(const char* name, const Value& params = Value::null()) {
    return GameOpenAPI::instance()->handleCommand(name, params);
  }
};

TEST_F(AdsWiring, TheGameManagersHooksDriveTheAdManager) {
  // An empty hook would throw when called, so their presence is checked first.
  ASSERT_TRUE(ShellHooks::startAds && ShellHooks::setAdsAvailable && ShellHooks::startTapPacing);
  ShellHooks::startAds();
  EXPECT_TRUE(manager().initialized());
  ShellHooks::setAdsAvailable(false);
  EXPECT_FALSE(manager().available());
  ShellHooks::setAdsAvailable(true);
  EXPECT_TRUE(manager().available());

  // Tap pacing, made once however often it is asked for.
  advance(1000);
  remote().clickAdOrder = {"CHARTBOOST"};
  ShellHooks::startTapPacing();
  ShellHooks::startTapPacing();
  for (int i = 0; i < 30; ++i) {
    flash::runtime::Player::instance().mouseDown(10, 10);
    flash::runtime::Player::instance().mouseUp(10, 10);
  }
  EXPECT_EQ(calls("chartboost", "showInterstitial").size(), 1u);
}

TEST_F(AdsWiring, TheAdCommandsReachTheAdManager) {
  ShellHooks::startAds();
  advance(1000);
  EXPECT_EQ(command(GameOpenAPI::VIDEO_AD_IS_READY).toString(), "true");
  // A finished video reaches the callbacks of the interface.
  int finished = 0;
  command(GameOpenAPI::VIDEO_AD_CB_SUCCESS,
          Value::object({{"handler", Value::function("done", [&](const flash::ValueList&) {
                            ++finished;
                            return Value();
                          })}}));
  command(GameOpenAPI::SHOW_VIDEO_AD);
  // Videos and interstitials go through the same Chartboost call; the first argument tells them
  // apart, "Main Menu" here and "Default" below.
  EXPECT_EQ(calls("chartboost", "showInterstitial").back()["args"][0], "Main Menu");
  // The end of the video is announced by hand, so the callback is tested without playing one.
  ChartboostVideoAdManager_official::instance()->dispatchEvent(std::make_shared<Event>(Event::COMPLETE));
  EXPECT_EQ(finished, 1);

  // The video counts as the last ad: the interstitial waits 20000 ms for it.
  command(GameOpenAPI::SHOW_INTERSTITIAL_AD);
  // The one call is still the video's: the request just made was held back.
  EXPECT_EQ(calls("chartboost", "showInterstitial").size(), 1u);
  advance(20000);
  command(GameOpenAPI::SHOW_INTERSTITIAL_AD);
  EXPECT_EQ(calls("chartboost", "showInterstitial").back()["args"][0], "Default");
  command(GameOpenAPI::NO_MORE_ADS);
  EXPECT_TRUE(manager().disposed());
  // The same question was answered "true" above, so the change comes from ending the ads.
  EXPECT_EQ(command(GameOpenAPI::VIDEO_AD_IS_READY).toString(), "false");
}

}  // namespace
