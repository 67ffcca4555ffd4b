/*
 * Drives the AdColony adapter against a scripted extension on a simulated clock, from its start by
 * the queue to the end of a video. showAd() asks for the first zone that can play; status events
 * then report the start and the end, and the adapter answers by muting the game, switching the ads
 * off and later putting both back. The tests read recorded extension calls, tracking hits,
 * reported errors and the game() summary. Start and end arrive as events, so an advance() has to
 * follow showAd() or a close before the state is checked.
 */
#include <gtest/gtest.h>

#include "monetisation/ane/AdcolonyAd.h"
#include "platform/native/AirAdColony.h"
#include "platform/native/ExtensionContext.h"
#include "shell/GameSystemManager.h"
#include "tests/monetisation/AdsFixture.h"

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::GameSystemManager;
using quillhaven::core::TimerUtil;
using quillhaven::core::ane::AdcolonyAd;
using quillhaven::core::ane::VideoAdGuard;
using List = std::vector<std::string>;

namespace {

class AdcolonyAdapterTest : public mossgate::testing::AdsFixture {
 protected:
  // The ids must be set before the queue starts the adapter, which passes them on in its configure
  // call. The first entry is the application id, the rest are zones.
  void SetUp() override {
    AdsFixture::SetUp();
    config().adColonyIds = Value::array({Value("app-1"), Value("zone-a"), Value("zone-b")});
    GameSystemManager::init();
  }
  void TearDown() override {
    GameSystemManager::reset();
    AdsFixture::TearDown();
  }
  // The adapter, started by the queue 10000 ms after the start; its
  // completions counted.
  AdcolonyAd& start() {
    auto ad = AdcolonyAd::instance();
    ad->addEventListener(Event::COMPLETE, Listener::fromFunction([this](Event&) { ++completed; }));
    advance(10000);
    return *ad;
  }
  // A status event from the extension, as its native half sends one.
  static void status(const std::string& code, const std::string& level = "AdColony") {
    AdcolonyAd::instance()->extension()->adcContext->deliverStatusEvent(code, level);
  }
  // The game as it is: "playing/available/volume".
  static std::string game(AdcolonyAd& ad) {
    // Joins three separate states in one string, so one comparison shows that a video changed, or
    // restored, all of them together.
    return std::string(ad.playing() ? "playing" : "idle") + (manager().available() ? " ads-on" : " ads-off") +
           (volume() == 0 ? " muted" : " sound");
  }
  int completed = 0;
};

TEST_F(AdcolonyAdapterTest, EachModeOfTheExtension) {
  struct Case {
    const char* what;
    Mode mode;
    List init;  // the "ADC_Init" hits
    size_t configures;
    bool ready;
    bool reported;
  } cases[] = {
      {"absent", Mode::Absent, {}, 0, false, true},
      {"unsupported",
       Mode::Unsupported,
       {"UA-GAME /ADC_Init/gameId=test.game&publisher=pub&support=false"},
       0,
       false,
       false},
      {"scripted", Mode::Scripted, {"UA-GAME /ADC_Init/gameId=test.game&publisher=pub&support=true"}, 1, true, false},
  };
  for (const auto& c : cases) {
    // Each case needs an adapter that has not started yet, so the fixture is taken down and set up
    // again. This order balances the framework's own SetUp() before the test and TearDown() after
    // it.
    TearDown();
    SetUp();
    scripted("adcolony", 500, [&](auto& s) { s.mode = c.mode; });
    auto& ad = start();
    advance(500);
    // Even an absent extension leaves the adapter initialized: the failure is reported, and
    // isReady() stays false, so the later showAd() asks for nothing.
    EXPECT_TRUE(ad.initialized()) << c.what;
    EXPECT_EQ(hits("ADC_Init"), c.init) << c.what;
    EXPECT_EQ(calls("adcolony", "configure").size(), c.configures) << c.what;
    EXPECT_EQ(ad.isReady(), c.ready) << c.what;
    // The conditional guards the message: when a report was expected and none came, reported[0]
    // would not exist.
    ASSERT_EQ(!reported.empty(), c.reported) << c.what << ": " << (reported.empty() ? "" : reported[0]);
    if (c.reported) {
      EXPECT_NE(reported[0].find("ADCOLONY init: ReferenceError"), std::string::npos) << reported[0];
    }
    ad.showAd();
    EXPECT_EQ(calls("adcolony", "showVideoAd").size(), c.ready ? 1u : 0u) << c.what;
    EXPECT_EQ(hits("ADC_ShowAd").size(), c.ready ? 1u : 0u) << c.what << ": nothing asked, nothing sent";
  }
}

TEST_F(AdcolonyAdapterTest, StartsTenSecondsAfterTheApplicationAndConfiguresEveryZone) {
  scripted("adcolony", 500);
  auto ad = AdcolonyAd::instance();
  advance(9900);
  EXPECT_FALSE(ad->initialized());
  advance(100);
  EXPECT_TRUE(ad->initialized());
  const auto configure = calls("adcolony", "configure");
  ASSERT_EQ(configure.size(), 1u);
  EXPECT_EQ(configure[0]["args"], nlohmann::json::parse(R"(["test.game", "app-1", "zone-a", "zone-b"])"));
  EXPECT_EQ(calls("adcolony", "setCustomID").size(), 1u);
  // One instance: a second construction is refused.
  EXPECT_THROW(AdcolonyAd(), flash::Error);
}

TEST_F(AdcolonyAdapterTest, AVideoMutesTheGameAndSwitchesTheAdsOffUntilItEnds) {
  scripted("adcolony", 1000, [](auto& s) { s.videoMs = 15000; });
  auto& ad = start();
  EXPECT_FALSE(ad.isReady()) << "the zones are still loading";
  advance(1000);
  ASSERT_TRUE(ad.isReady());
  EXPECT_EQ(game(ad), "idle ads-on sound");

  ad.showAd();
  EXPECT_EQ(calls("adcolony", "showVideoAd").back()["args"][0], "zone-a");
  EXPECT_EQ(hits("ADC_ShowAd"), List{"UA-GAME "
                                     "/ADC_ShowAd/"
                                     "adId=zone-a&gameId=test.game&publisher=pub&result=false"});
  advance(1);
  EXPECT_EQ(game(ad), "playing ads-off muted");
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->network(), "AdColony");
  EXPECT_EQ(card()->kind(), "video");
  // Another request while it plays asks for nothing.
  ad.showAd();
  EXPECT_EQ(calls("adcolony", "showVideoAd").size(), 1u);

  // 1 ms has been played so far, so this makes 7501; the second half brings it to 15001, just past
  // the 15000 ms length.
  advance(7500);
  EXPECT_EQ(card()->played(), 7501);
  EXPECT_EQ(game(ad), "playing ads-off muted");
  advance(7500);
  EXPECT_EQ(game(ad), "idle ads-on sound");
  EXPECT_FALSE(card());
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(TimerUtil::has(AdcolonyAd::VIDEO_TIMER)) << "the time-out goes with the video";
  // The network loads the zone's next video by itself; the adapter sets no
  // timer of its own.
  advance(500);
  // zone-a has just been used, and 500 ms is only half of its 1000 ms load, so the pick falls to
  // zone-b, ready since the first load.
  ad.showAd();
  EXPECT_EQ(calls("adcolony", "showVideoAd").back()["args"][0], "zone-b");
}

TEST_F(AdcolonyAdapterTest, ASkippedVideoRestoresTheGameWithoutACompletion) {
  scripted("adcolony", 100);
  auto& ad = start();
  advance(100);
  ad.showAd();
  advance(1);
  ASSERT_EQ(game(ad), "playing ads-off muted");
  // Closing the card early is reported as an end too, so the state is restored as after a whole
  // video, but no COMPLETE is sent.
  card()->onClose();
  advance(1);
  EXPECT_EQ(game(ad), "idle ads-on sound");
  EXPECT_EQ(completed, 0);
}

TEST_F(AdcolonyAdapterTest, AZoneThatReportsActiveOrThreeCanPlay) {
  // Inside this loop the variable hides the fixture's status() helper.
  for (const char* status : {"active", "3"}) {
    TearDown();
    SetUp();
    scripted("adcolony", 100, [&](auto& s) { s.readyStatus = status; });
    auto& ad = start();
    EXPECT_FALSE(ad.isReady()) << status << ": the zones are still loading";
    EXPECT_EQ(calls("adcolony", "statusForZone").back()["result"], "loading") << status;
    advance(100);
    ASSERT_TRUE(ad.isReady()) << status;
    // isReady() asks the extension afresh, so the last statusForZone entry belongs to the check
    // just above.
    EXPECT_EQ(calls("adcolony", "statusForZone").back()["result"], status);
    ad.showAd();
    ASSERT_EQ(calls("adcolony", "showVideoAd").size(), 1u) << status;
    EXPECT_EQ(calls("adcolony", "showVideoAd")[0]["args"][0], "zone-a") << status;
    advance(1);
    EXPECT_EQ(game(ad), "playing ads-off muted") << status;
    ASSERT_TRUE(card()) << status;
    EXPECT_EQ(card()->kind(), "video") << status;
  }
}

TEST_F(AdcolonyAdapterTest, TheFirstZoneThatCanPlayIsShown) {
  // zone-a's load fails, zone-b's fills.
  scripted("adcolony", 100, [](auto& s) { s.failFirst = 1; });
  auto& ad = start();
  advance(100);

  ASSERT_TRUE(ad.isReady());
  ad.showAd();
  EXPECT_EQ(calls("adcolony", "showVideoAd").back()["args"][0], "zone-b");
  EXPECT_EQ(hits("ADC_ShowAd"), List{"UA-GAME "
                                     "/ADC_ShowAd/"
                                     "adId=zone-b&gameId=test.game&publisher=pub&result=false"});

  // With the application id alone there is no zone to ask.
  TearDown();
  SetUp();
  // Set after SetUp(), which would write the zones back, and before start(), which configures from
  // it.
  config().adColonyIds = Value::array({Value("app-1")});
  scripted("adcolony", 100);
  auto& alone = start();
  advance(1000);
  EXPECT_FALSE(alone.isReady());
  alone.showAd();
  EXPECT_TRUE(calls("adcolony", "statusForZone").empty());
  EXPECT_TRUE(hits("ADC_ShowAd").empty());
}

TEST_F(AdcolonyAdapterTest, TheStatusCodesItActsOn) {
  // Each row is one event sent while a video counts as playing. The code is split at the bars: the
  // name tells whether the video has ended, and a second part of "true" whether it was also
  // completed. The Chartboost row shows that the same code under another level is ignored.
  struct Case {
    const char* code;
    const char* level;
    const char* after;  // the game after a started video and this event
    int completions;
  } cases[] = {
      {"AdFinished|true|zone-a", "AdColony", "idle ads-on sound", 1},
      {"AdFinished|false|zone-a", "AdColony", "idle ads-on sound", 0},
      {"AdColonyAdFinished|true", "AdColony", "idle ads-on sound", 1},
      {"AdFinished", "AdColony", "idle ads-on sound", 0},
      {"AdFinished|true|zone-a", "Chartboost", "playing ads-off muted", 0},
      {"V4VCReward|true|zone-a", "AdColony", "playing ads-off muted", 0},
      {"AdAvailabilityChange|true|zone-a", "AdColony", "playing ads-off muted", 0},
  };
  scripted("adcolony", 100);
  auto& ad = start();
  for (const auto& c : cases) {
    completed = 0;
    status("AdStarted");
    ASSERT_EQ(game(ad), "playing ads-off muted") << c.code;
    status(c.code, c.level);
    EXPECT_EQ(game(ad), c.after) << c.code << " (" << c.level << ")";
    EXPECT_EQ(completed, c.completions) << c.code << " (" << c.level << ")";
    // Ends a video that the row left playing. Without it the next row would begin in the playing
    // state, and its AdStarted check would pass even if the event did nothing.
    status("AdFinished|false");
  }
}

TEST_F(AdcolonyAdapterTest, AVideoWhoseEndNeverComesTimesOut) {
  scripted("adcolony", 100, [](auto& s) {
    s.videoMs = 30000;
    s.reportEnd = false;
  });
  auto& ad = start();
  advance(100);
  const double startedAt = now();
  ad.showAd();
  advance(30000);
  EXPECT_FALSE(card()) << "the video has gone";
  EXPECT_EQ(game(ad), "playing ads-off muted") << "but nobody said so";
  // now() is startedAt + 30000 here, so this stops 1 ms short of the showAd() time plus
  // TIME_OUT_MS. The video has to stay shorter than the time-out, or the step would turn negative.
  advance(startedAt + VideoAdGuard::TIME_OUT_MS - now() - 1);
  EXPECT_EQ(game(ad), "playing ads-off muted");
  advance(1);
  EXPECT_EQ(game(ad), "idle ads-on sound");
  EXPECT_EQ(completed, 0);
  // The next video plays as usual; an end that does come clears the time-out.
  ad.showAd();
  advance(1);
  EXPECT_TRUE(TimerUtil::has(AdcolonyAd::VIDEO_TIMER));
  status("AdFinished|true|zone-a");
  EXPECT_FALSE(TimerUtil::has(AdcolonyAd::VIDEO_TIMER));
  EXPECT_EQ(completed, 1);
}

}  // namespace
