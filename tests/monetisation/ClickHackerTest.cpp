#include <gtest/gtest.h>

#include "monetisation/ClickHacker.h"
#include "tests/monetisation/AdsFixture.h"

using quillhaven::core::ClickHacker;

namespace {

// Tap pacing with Chartboost in the click list: an ad is there whenever asked.
class ClickHackerTest : public mossgate::testing::AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    scripted("chartboost", 0, [](auto& s) { s.dismissMs = 10; });
    remote().clickAdOrder = {"CHARTBOOST"};
    manager().init();
    advance(1000);
    pacing = std::make_unique<ClickHacker>();
  }
  void TearDown() override {
    pacing.reset();
    AdsFixture::TearDown();
  }
  void taps(int n) {
    for (int i = 0; i < n; ++i) {
      flash::runtime::Player::instance().mouseDown(300, 100);
      flash::runtime::Player::instance().mouseUp(300, 100);
    }
  }
  // Ads asked for and shown: each shown one dismisses itself at once and the next is cached.
  size_t adsShown() {
    advance(6000);
    return calls("chartboost", "showInterstitial").size();
  }
  std::unique_ptr<ClickHacker> pacing;
};

TEST_F(ClickHackerTest, The30thTapAsksForTheClickAd) {
  taps(29);
  EXPECT_EQ(adsShown(), 0u);
  EXPECT_EQ(pacing->tapCount(), 29);
  taps(1);
  EXPECT_EQ(adsShown(), 1u);
  EXPECT_EQ(pacing->tapCount(), 0) << "the shown ad starts the count again";
  EXPECT_EQ(hits("Game_ShowAd").size(), 2u) << "to both trackers";
}

TEST_F(ClickHackerTest, ATapLongAfterTheLastAdAsksAtOnce) {
  // No ad was ever shown: the time rule cannot fire, taps minutes apart only count.
  for (int i = 0; i < 29; ++i) {
    taps(1);
    advance(180000);
  }
  EXPECT_EQ(adsShown(), 0u);
  taps(1);
  const double shownAt = now();
  ASSERT_EQ(adsShown(), 1u);
  advance(shownAt + 70000 - now());
  taps(1);
  EXPECT_EQ(adsShown(), 1u) << "70000 ms after the ad";
  advance(shownAt + 70001 - now());
  taps(1);
  EXPECT_EQ(adsShown(), 2u) << "70001 ms after the ad";
}

TEST_F(ClickHackerTest, WhileAdsAreOffEveryTapFromThe30thAsksAgain) {
  manager().setAvailable(false);
  taps(35);
  EXPECT_EQ(adsShown(), 0u);
  EXPECT_EQ(pacing->tapCount(), 35) << "nothing starts the count again";
  manager().setAvailable(true);
  taps(1);
  EXPECT_EQ(adsShown(), 1u);
}

}  // namespace
