/*
 * Takes the Amazon interstitial adapter through start, load, show, dismissal, retry and disposal
 * against a scripted extension. A test scripts the extension first and then calls start(), which
 * creates the adapter, listens for "adReady" and moves the clock so that the queue runs the start.
 * That start already makes the first load, so a script set later would miss it. From there
 * advance() moves the time, card() answers the ad on screen, and results are read from the call
 * log, the analytics hits and isReady().
 */
#include <gtest/gtest.h>

#include "monetisation/ane/AmazonAd_official.h"
#include "tests/monetisation/AdsFixture.h"

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::TimerUtil;
using quillhaven::core::ane::AmazonAd_official;
using List = std::vector<std::string>;

namespace {

class AmazonAdapterTest : public mossgate::testing::AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    // A start without ids registers nothing, so every test gets a key here; one that wants none
    // clears it after SetUp and before start().
    config().amazonIds = Value::array({Value("amazon-key")});
  }
  // The adapter, started by the queue; "adReady" counted.
  AmazonAd_official& start() {
    auto ad = AmazonAd_official::instance();
    // Attached before the clock moves, so the first "adReady" is counted even when the load takes
    // 0 ms.
    ad->addEventListener("adReady", Listener::fromFunction([this](Event&) { ++readies; }));
    advance(100);
    return *ad;
  }
  static std::vector<double> loads() { return callTimes("amazon", "loadInterstitialAd"); }
  // TearDown and SetUp called by hand leave this count alone. In the mode table the one ready row
  // must therefore stay last: a row after it that expects 0 would still see 1.
  int readies = 0;
};

TEST_F(AmazonAdapterTest, EachModeOfTheExtension) {
  struct Case {
    const char* what;
    std::optional<Mode> mode;
    size_t registrations;
    bool ready;
    const char* reported;
  } cases[] = {
      {"without settings: built without the native half", std::nullopt, 0, false, "AMAZON init: TypeError"},
      {"absent", Mode::Absent, 0, false, "AMAZON init: TypeError"},
      {"unsupported", Mode::Unsupported, 1, false, ""},
      {"scripted", Mode::Scripted, 1, true, ""},
  };
  for (const auto& c : cases) {
    // gtest sets up once per test, not once per row. This ends the set-up of the row before, and
    // gtest itself ends that of the last row.
    TearDown();
    SetUp();
    if (c.mode) scripted("amazon", 500, [&](auto& s) { s.mode = *c.mode; });
    auto& ad = start();
    advance(500);
    // initialized() tells that the start has run, not that it worked: it is true in the rows that
    // report a TypeError too.
    EXPECT_TRUE(ad.initialized()) << c.what;
    EXPECT_EQ(calls("amazon", "registerApplication").size(), c.registrations) << c.what;
    EXPECT_EQ(ad.isReady(), c.ready) << c.what;
    EXPECT_EQ(readies, c.ready ? 1 : 0) << c.what;
    const std::string first = reported.empty() ? "" : reported[0];
    EXPECT_EQ(first.substr(0, std::string(c.reported).size()), c.reported) << c.what << ": " << first;
    ad.showAd();
    EXPECT_EQ(calls("amazon", "showInterstitialAd").size(), c.ready ? 1u : 0u) << c.what;
    EXPECT_EQ(hits("Game_AmazonShow").size(), c.ready ? 1u : 0u) << c.what;
  }
}

TEST_F(AmazonAdapterTest, ItsStartRegistersTheKeyAndLoadsTheFirstInterstitial) {
  scripted("amazon", 500);
  start();
  std::vector<std::string> names;
  for (const auto& line : native::NativeExtensions::log("amazon"))
    if (line["kind"] == "call") names.push_back(line["name"]);
  EXPECT_EQ(names, (List{"createExtensionContext", "setApplicationKey", "enableGeoLocation", "registerApplication",
                         "isInterstitialAdReady", "createInterstitialAd", "loadInterstitialAd"}));
  // The 10 is the length of "amazon-key".
  EXPECT_EQ(calls("amazon", "setApplicationKey")[0]["args"][0], "<secret, 10 characters>")
      << "the key is not written to the log";
  EXPECT_EQ(calls("amazon", "enableGeoLocation")[0]["args"][0], true);

  // Without Amazon ids the start does nothing.
  TearDown();
  SetUp();
  config().amazonIds = Value::null();
  scripted("amazon", 500);
  start();
  EXPECT_TRUE(calls("amazon", "registerApplication").empty());
}

TEST_F(AmazonAdapterTest, ShownDismissedAndLoadedAgain5000MsLater) {
  scripted("amazon", 500);
  auto& ad = start();
  advance(500);
  ASSERT_TRUE(ad.isReady());
  ad.showAd();
  EXPECT_EQ(hits("Game_AmazonShow"), List{"UA-GAME "
                                          "/Game_AmazonShow/gameId=test.game&publisher=pub&result=true"});
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->network(), "Amazon");
  EXPECT_FALSE(ad.isReady());
  ad.showAd();
  EXPECT_EQ(calls("amazon", "showInterstitialAd").size(), 1u) << "nothing to show: nothing asked";

  card()->onClose();
  advance(1);
  // The close was 1 ms earlier, so a reload 5000 ms after the close lies 4999 ms after this time,
  // which the tolerance of 1 below allows.
  const double dismissedAt = now();
  // A plain dismissal sends this hit too, without any click.
  EXPECT_EQ(hits("Game_AmazonClick"), List{"UA-GAME /Game_AmazonClick/gameId=test.game&publisher=pub"});
  advance(4998);
  EXPECT_EQ(loads().size(), 1u);
  advance(1);
  ASSERT_EQ(loads().size(), 2u);
  EXPECT_NEAR(loads()[1] - dismissedAt, 5000, 1);
  advance(500);
  EXPECT_TRUE(ad.isReady());
  EXPECT_EQ(readies, 2);

  // A click collapses, then dismisses: one load, 5000 ms later.
  ad.showAd();
  card()->onClick();
  advance(6000);
  EXPECT_EQ(loads().size(), 3u);
  EXPECT_EQ(hits("Game_AmazonClick").size(), 2u);
}

TEST_F(AmazonAdapterTest, FailedLoadsAreTriedAgainLessAndLessOften) {
  scripted("amazon", 0, [](auto& s) { s.fail = true; });
  start();
  advance(600000);
  const auto times = loads();
  ASSERT_GE(times.size(), 8u);
  // The wait doubles from 5000 ms and is held at 60000, where the next doubling would give 80000.
  const std::vector<double> gaps = {5000, 10000, 20000, 40000, 60000, 60000};
  for (size_t i = 1; i < times.size() && i <= gaps.size(); ++i)
    EXPECT_EQ(times[i] - times[i - 1], gaps[i - 1]) << "retry " << i;
  EXPECT_FALSE(AmazonAd_official::instance()->isReady());

  // Once a load succeeds the count starts again.
  TearDown();
  SetUp();
  scripted("amazon", 0, [](auto& s) { s.failFirst = 2; });
  auto& ad = start();
  // Two failures put the loads at 0, 5000 and 15000 ms, and the third succeeds.
  advance(15001);
  EXPECT_TRUE(ad.isReady());
  ad.showAd();
  card()->onClose();
  // 5001 ms covers only the first wait of the series; the third, 20000 ms, would leave the count
  // at three loads.
  advance(5001);
  EXPECT_EQ(loads().size(), 4u);
  EXPECT_TRUE(ad.isReady());
}

TEST_F(AmazonAdapterTest, ALoadMissedWhileSwitchedOffIsMadeWhenSwitchedOn) {
  scripted("amazon", 100);
  auto& ad = start();
  advance(100);
  ad.showAd();
  card()->onClose();
  advance(1);
  ad.setAvailable(false);
  advance(6000);
  EXPECT_EQ(loads().size(), 1u) << "switched off, the reload does nothing";
  ad.showAd();
  EXPECT_EQ(calls("amazon", "showInterstitialAd").size(), 1u);
  ad.setAvailable(true);
  EXPECT_EQ(loads().size(), 2u) << "switched on again, the missed load is made";
  advance(100);
  EXPECT_TRUE(ad.isReady());
  // Switching off and on with an interstitial loaded asks for nothing more.
  ad.setAvailable(false);
  ad.setAvailable(true);
  EXPECT_EQ(loads().size(), 2u);
}

TEST_F(AmazonAdapterTest, DisposeEndsThePendingReload) {
  scripted("amazon", 100, [](auto& s) { s.fail = true; });
  auto& ad = start();
  // The load fails after 100 ms, and only then is there a retry timer to end.
  advance(100);
  ASSERT_TRUE(TimerUtil::has(AmazonAd_official::CACHE_TIMER));
  ad.dispose();
  EXPECT_FALSE(TimerUtil::has(AmazonAd_official::CACHE_TIMER));
  advance(120000);
  EXPECT_EQ(loads().size(), 1u);
  ad.showAd();
  EXPECT_TRUE(calls("amazon", "showInterstitialAd").empty());
}

}  // namespace
