/*
 * Drives the Vungle video adapter on a simulated clock, against an extension whose mode, fill
 * time, video length and end report a test can choose. Settings go in first, then start() creates
 * the adapter and lets the queue start it, and showAd() plays a video once one is ready. The
 * extension's events come back to the adapter, which mutes the game and switches ads off while the
 * video plays, restores both afterwards and sends COMPLETE when enough was watched. The outcome is
 * read from the logged calls, the analytics hits and the game's state.
 */
#include <gtest/gtest.h>

#include "monetisation/ane/VungleAd.h"
#include "platform/native/Vungle.h"
#include "platform/native/VungleEvent.h"
#include "shell/GameSystemManager.h"
#include "tests/monetisation/AdsFixture.h"

using flash::events::Event;
using flash::events::Listener;
using native::vungle::Vungle;
using native::vungle::VungleEvent;
using quillhaven::core::GameSystemManager;
using quillhaven::core::TimerUtil;
using quillhaven::core::ane::VideoAdGuard;
using quillhaven::core::ane::VungleAd;
using List = std::vector<std::string>;

namespace {

class VungleAdapterTest : public mossgate::testing::AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    config().vungleIds = Value::array({Value("vungle-app")});
    GameSystemManager::init();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp(), while the fixture underneath is still up.
    GameSystemManager::reset();
    AdsFixture::TearDown();
  }
  // The adapter, started by the queue 8000 ms after the start; its
  // completions counted.
  VungleAd& start() {
    auto ad = VungleAd::instance();
    ad->addEventListener(Event::COMPLETE, Listener::fromFunction([this](Event&) { ++completed; }));
    advance(8000);
    return *ad;
  }
  // Puts adapter, ad manager and volume into one string, so a single comparison catches a state
  // that is only partly restored.
  static std::string game(VungleAd& ad) {
    return std::string(ad.playing() ? "playing" : "idle") + (manager().available() ? " ads-on" : " ads-off") +
           (volume() == 0 ? " muted" : " sound");
  }
  // Lives as long as the test object: calling TearDown() and SetUp() by hand does not clear it, so
  // a looping test sets it to zero itself.
  int completed = 0;
};

TEST_F(VungleAdapterTest, EachModeOfTheExtension) {
  struct Case {
    const char* what;
    std::optional<Mode> mode;  // none: no settings at all
    size_t inits;              // "Vungle_Init" hits
    bool ready;
    const char* reported;  // what the start reports ("" for nothing)
  } cases[] = {
      {"without settings: built without the native half", std::nullopt, 0, false, "VUNGLE init: TypeError"},
      {"absent", Mode::Absent, 0, false, "VUNGLE init: TypeError"},
      {"unsupported", Mode::Unsupported, 1, false, ""},
      {"scripted", Mode::Scripted, 1, true, ""},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh start. gtest has run SetUp() before the loop and runs TearDown()
    // after it, so the pairs stay matched.
    TearDown();
    SetUp();
    if (c.mode) scripted("vungle", 500, [&](auto& s) { s.mode = *c.mode; });
    auto& ad = start();
    advance(500);
    // Initialised means only that the start has run: it is true even where the extension is
    // absent.
    EXPECT_TRUE(ad.initialized()) << c.what;
    EXPECT_EQ(hits("Vungle_Init").size(), c.inits) << c.what;
    EXPECT_EQ(ad.isReady(), c.ready) << c.what;
    const std::string first = reported.empty() ? "" : reported[0];
    EXPECT_EQ(first.substr(0, std::string(c.reported).size()), c.reported) << c.what << ": " << first;
    ad.showAd();
    EXPECT_EQ(calls("vungle", "playAd").size(), c.ready ? 1u : 0u) << c.what;
    EXPECT_EQ(hits("Vungle_ShowAd").size(), c.ready ? 1u : 0u) << c.what;
  }
}

TEST_F(VungleAdapterTest, StartsEightSecondsAfterTheApplication) {
  scripted("vungle", 500);
  auto ad = VungleAd::instance();
  advance(7900);
  EXPECT_FALSE(ad->initialized());
  advance(100);
  EXPECT_TRUE(ad->initialized());
  const auto init = calls("vungle", "init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["args"], nlohmann::json::parse(R"([["vungle-app"], null, null])"));
  EXPECT_EQ(hits("Vungle_Init"), List{"UA-GAME /Vungle_Init/gameId=test.game&publisher=pub"});
  // instance() has already made the adapter; constructing another throws.
  EXPECT_THROW(VungleAd(), flash::Error);
}

TEST_F(VungleAdapterTest, AVideoWatchedToTheEndMutesTheGameAndCompletes) {
  scripted("vungle", 1000, [](auto& s) { s.videoMs = 20000; });
  auto& ad = start();
  EXPECT_FALSE(ad.isReady());
  advance(1000);
  ASSERT_TRUE(ad.isReady());
  ad.showAd();
  EXPECT_EQ(hits("Vungle_ShowAd"), List{"UA-GAME /Vungle_ShowAd/gameId=test.game&publisher=pub&result=true"});
  advance(1);
  EXPECT_EQ(game(ad), "playing ads-off muted");
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->network(), "Vungle");
  EXPECT_EQ(card()->kind(), "video");
  EXPECT_EQ(card()->length(), 20000);
  ad.showAd();
  EXPECT_EQ(calls("vungle", "playAd").size(), 1u) << "one video at a time";
  EXPECT_EQ(hits("Vungle_ShowAd").size(), 1u);
  advance(20000);
  EXPECT_EQ(game(ad), "idle ads-on sound");
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(TimerUtil::has(VungleAd::VIDEO_TIMER));
  // The next video is there fillMs after the end.
  EXPECT_FALSE(ad.isReady());
  advance(1000);
  EXPECT_TRUE(ad.isReady());
}

TEST_F(VungleAdapterTest, OnlyMoreThanFourFifthsOfAVideoCountsAsWatched) {
  struct Case {
    double skipAt;  // ms into the 15000 ms video; 0: played out
    int completions;
  } cases[] = {{11000, 0}, {12000, 0}, {12001, 1}, {0, 1}};
  // The limit is 15000 x 4 / 5 = 12000 ms, and it is strict: 12000 does not count, 12001 does.
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    completed = 0;
    scripted("vungle", 100, [](auto& s) { s.videoMs = 15000; });
    auto& ad = start();
    advance(100);
    ad.showAd();
    if (c.skipAt > 0) {
      advance(c.skipAt);
      card()->onClose();
    } else {
      advance(15000);
    }
    // Lets the end be reported before the outcome is read.
    advance(1);
    EXPECT_EQ(completed, c.completions) << "skipped at " << c.skipAt;
    EXPECT_EQ(game(ad), "idle ads-on sound") << "skipped at " << c.skipAt;
  }
}

TEST_F(VungleAdapterTest, WhatTheAdapterDoesOnEachEvent) {
  scripted("vungle", 100);
  auto& ad = start();
  // start() has to come first, since the adapter begins listening to the extension when it starts.
  auto vungle = Vungle::vungle();
  // An end without a start still restores the game.
  manager().setAvailable(false);
  GameSystemManager::instance()->muteSound();
  vungle->dispatchEvent(std::make_shared<VungleEvent>(VungleEvent::AD_FINISHED));
  EXPECT_EQ(game(ad), "idle ads-on sound");
  // A view of a video of no length is no completion.
  vungle->dispatchEvent(std::make_shared<VungleEvent>(VungleEvent::AD_VIEWED, 10, 0));
  // 24 of 30 is exactly 0.8 and does not count; 25 of 30, about 0.83, does.
  vungle->dispatchEvent(std::make_shared<VungleEvent>(VungleEvent::AD_VIEWED, 24, 30));
  EXPECT_EQ(completed, 0);
  vungle->dispatchEvent(std::make_shared<VungleEvent>(VungleEvent::AD_VIEWED, 25, 30));
  EXPECT_EQ(completed, 1);
  vungle->dispatchEvent(std::make_shared<VungleEvent>(VungleEvent::AD_PLAYABLE));
  EXPECT_EQ(game(ad), "idle ads-on sound");
}

// The empty id still reaches init(), but no init hit is sent, and the adapter is not ready even
// 1000 ms later, with a fill time of 100.
TEST_F(VungleAdapterTest, AnEmptyAppIdCreatesTheExtensionButListensToNothing) {
  config().vungleIds = Value::array({Value("")});
  scripted("vungle", 100);
  auto& ad = start();
  advance(1000);
  ASSERT_EQ(calls("vungle", "init").size(), 1u);
  EXPECT_EQ(calls("vungle", "init")[0]["args"][0], nlohmann::json::parse(R"([""])"));
  EXPECT_TRUE(hits("Vungle_Init").empty());
  EXPECT_FALSE(ad.isReady());
}

TEST_F(VungleAdapterTest, AVideoWhoseEndNeverComesTimesOut) {
  // Without an end report the guard's timer has to free the game. It does so TIME_OUT_MS after
  // showAd() and not a millisecond earlier, and such a video is not counted as watched.
  scripted("vungle", 100, [](auto& s) { s.reportEnd = false; });
  auto& ad = start();
  advance(100);
  const double startedAt = now();
  ad.showAd();
  advance(VideoAdGuard::TIME_OUT_MS - 1);
  EXPECT_EQ(game(ad), "playing ads-off muted");
  EXPECT_NEAR(now() - startedAt, VideoAdGuard::TIME_OUT_MS - 1, 0.5);
  advance(1);
  EXPECT_EQ(game(ad), "idle ads-on sound");
  EXPECT_EQ(completed, 0);
}

}  // namespace
