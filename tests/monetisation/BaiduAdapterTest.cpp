/*
 * Checks when the Baidu interstitial adapter asks its extension for an ad, when it shows one and
 * when it stops asking, on a clock moved by hand. start() creates the adapter and lets the queue
 * run its start, which sets the keys and makes the first request. A dismissal or a failure is
 * followed by a later request, and after a failure that request waits on CACHE_TIMER. Each test
 * scripts the extension before start() and then reads the call log and the analytics hits.
 */
#include <gtest/gtest.h>

#include "monetisation/ane/BaiduAdManager.h"
#include "tests/monetisation/AdsFixture.h"

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::TimerUtil;
using quillhaven::core::ane::BaiduAdManager;
using List = std::vector<std::string>;

namespace {

class BaiduAdapterTest : public mossgate::testing::AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    config().baiduIds = Value::array({Value("baidu-app")});
  }
  // The adapter, started by the queue; "adReady" counted.
  BaiduAdManager& start() {
    auto ad = BaiduAdManager::instance();
    ad->addEventListener("adReady", Listener::fromFunction([this](Event&) { ++readies; }));
    advance(100);
    return *ad;
  }
  static std::vector<double> requests() { return callTimes("baidu", "cacheInterstitial"); }
  // Calling SetUp by hand does not set this back to 0, so the row of the mode table that becomes
  // ready has to stay the last one.
  int readies = 0;
};

TEST_F(BaiduAdapterTest, EachModeOfTheExtension) {
  struct Case {
    const char* what;
    std::optional<Mode> mode;
    size_t keys;  // setKeys calls
    bool ready;
    const char* reported;
  } cases[] = {
      {"without settings: built without the native half", std::nullopt, 0, false, "BAIDU init: TypeError"},
      {"absent", Mode::Absent, 0, false, "BAIDU init: TypeError"},
      {"unsupported", Mode::Unsupported, 0, false, ""},
      {"scripted", Mode::Scripted, 1, true, ""},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    if (c.mode) scripted("baidu", 500, [&](auto& s) { s.mode = *c.mode; });
    auto& ad = start();
    advance(500);
    EXPECT_TRUE(ad.initialized()) << c.what;
    // Keys are set in the scripted mode alone: with an unsupported extension the adapter counts as
    // initialized but sets none.
    EXPECT_EQ(calls("baidu", "setKeys").size(), c.keys) << c.what;
    EXPECT_EQ(ad.isReady(), c.ready) << c.what;
    EXPECT_EQ(readies, c.ready ? 1 : 0) << c.what;
    const std::string first = reported.empty() ? "" : reported[0];
    EXPECT_EQ(first.substr(0, std::string(c.reported).size()), c.reported) << c.what << ": " << first;
  }
}

TEST_F(BaiduAdapterTest, ShownDismissedAndAskedAgain10000MsLater) {
  scripted("baidu", 500);
  auto& ad = start();
  // The one configured id is the first argument; the second is null.
  EXPECT_EQ(calls("baidu", "setKeys")[0]["args"], nlohmann::json::parse(R"(["baidu-app", null])"));
  advance(500);
  ASSERT_TRUE(ad.isReady());
  ad.showAd();
  EXPECT_EQ(calls("baidu", "showInterstitial").size(), 1u);
  EXPECT_EQ(hits("Game_BaiduAdShow"), List{"UA-GAME "
                                           "/Game_BaiduAdShow/appID=baidu-app&gameId=test.game&publisher=pub"});
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->network(), "Baidu");

  card()->onClose();
  advance(1);
  const double dismissedAt = now();
  EXPECT_FALSE(ad.isReady());
  advance(9998);
  EXPECT_EQ(requests().size(), 1u);
  // 1 + 9998 + 1 makes 10000 ms since the close, the moment the next request is due.
  advance(1);
  ASSERT_EQ(requests().size(), 2u);
  EXPECT_NEAR(requests()[1] - dismissedAt, 10000, 1);
  advance(500);
  EXPECT_TRUE(ad.isReady());

  // A click leaves the application (analytics), then the card goes.
  ad.showAd();
  card()->onClick();
  advance(1);
  // One hit after two dismissals: a plain close does not send it.
  EXPECT_EQ(hits("Game_BaiduAdClick"), List{"UA-GAME /Game_BaiduAdClick/gameId=test.game&publisher=pub"});
  EXPECT_FALSE(ad.isReady());
}

TEST_F(BaiduAdapterTest, AShowWithNothingCachedAsksForOne) {
  scripted("baidu", 500);
  auto& ad = start();
  // The start's request takes 500 ms and is still under way, so the show finds nothing cached and
  // makes a second one.
  ad.showAd();
  EXPECT_TRUE(calls("baidu", "showInterstitial").empty());
  EXPECT_EQ(requests().size(), 2u) << "the start's request and the show's";
  EXPECT_EQ(hits("Game_BaiduAdShow").size(), 1u) << "sent for a request too";
  // Switched off or disposed, a show does nothing at all.
  ad.setAvailable(false);
  ad.showAd();
  // Switching on makes no request of its own here, or the count below would be 3.
  ad.setAvailable(true);
  ad.dispose();
  ad.showAd();
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(hits("Game_BaiduAdShow").size(), 1u);
}

TEST_F(BaiduAdapterTest, FailedRequestsAreTriedAgainLessAndLessOftenAndNeverPileUp) {
  scripted("baidu", 0, [](auto& s) { s.fail = true; });
  start();
  advance(600000);
  const auto times = requests();
  ASSERT_GE(times.size(), 6u);
  // Doubled from 10000 ms, with 60000 in place of 80000.
  const std::vector<double> gaps = {10000, 20000, 40000, 60000, 60000};
  for (size_t i = 1; i < times.size() && i <= gaps.size(); ++i)
    EXPECT_EQ(times[i] - times[i - 1], gaps[i - 1]) << "retry " << i;

  // A failure while a request waits replaces it: one request, not two.
  TearDown();
  SetUp();
  scripted("baidu", 0, [](auto& s) { s.fail = true; });
  auto& again = start();
  advance(1);
  again.showAd();  // its request fails too
  advance(1);
  const auto before = requests().size();
  // The first failure's timer would come due 10000 ms after it, inside these 20000 ms. Left
  // running, it would make a request of its own beside the one from the second failure.
  advance(20000);
  EXPECT_EQ(requests().size(), before + 1);
}

TEST_F(BaiduAdapterTest, DisposeEndsThePendingRequestAndAStartNotYetRun) {
  scripted("baidu", 0, [](auto& s) { s.fail = true; });
  auto& ad = start();
  advance(1);
  ASSERT_TRUE(TimerUtil::has(BaiduAdManager::CACHE_TIMER));
  ad.dispose();
  EXPECT_FALSE(TimerUtil::has(BaiduAdManager::CACHE_TIMER));
  advance(120000);
  EXPECT_EQ(requests().size(), 1u);

  // Disposed before its start: the start does nothing.
  TearDown();
  SetUp();
  scripted("baidu", 0);
  // Made without start(), which would move the clock past the queue's tick and run the start
  // before dispose() is called.
  auto early = BaiduAdManager::instance();
  early->dispose();
  advance(1000);
  // The queue still counts the adapter as started, although its start left the extension alone.
  EXPECT_TRUE(early->initialized());
  EXPECT_TRUE(calls("baidu", "setKeys").empty());
}

}  // namespace
