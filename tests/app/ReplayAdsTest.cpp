// The replay language's reach into the shell's command interface and into
// what native extensions show over the stage, and the --extensions option.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/DemoTimeline.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "platform/events/MouseEvent.h"
#include "platform/media/SoundMixer.h"
#include "platform/media/SoundTransform.h"
#include "platform/native/CBLocation.h"
#include "platform/native/Chartboost.h"
#include "platform/native/NativeDialog.h"
#include "platform/native/NativeExtensions.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameOpenAPI.h"
#include "tests/support/StorageTestSupport.h"

using flash::Value;
using flash::runtime::Player;
using mossgate::app::ReplayRunner;
using native::NativeExtensions;
using quillhaven::core::GameOpenAPI;
namespace fs = std::filesystem;

namespace {

// What these tests touch lives in process-wide objects: the player, the extension settings, the
// command interface and its services. The fixture puts them back on both sides of a test, so that
// one test's leftovers do not show in the next.
class ReplayAds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = mossgate::testing::freshPath("replayads");
    flash::storage::DataDirectory::set(dir);
    Player::instance().reset({700, 480, 30});
    mossgate::app::installDemoLibrary();
    Player::instance().setRoot(std::make_shared<mossgate::app::DemoTimeline>());
    NativeExtensions::reset();
    // The interface is left unmade on purpose: a test that needs it calls GameOpenAPI::instance()
    // itself, and two tests rely on its absence at the start.
    GameOpenAPI::reset();
    GameOpenAPI::resetServices();
  }
  void TearDown() override {
    GameOpenAPI::reset();
    // Tests give the services lambdas that refer to their own locals, such as banner. Those locals
    // are gone by now, so no such lambda may stay behind for a later test to call.
    GameOpenAPI::resetServices();
    NativeExtensions::reset();
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }
  // Each call uses a new runner and empty streams, but the player, its clock and the interface
  // carry on from the call before. The result is 0 when the script ran through, 1 for a failed
  // check and 2 for a line that is malformed or cannot be carried out.
  int run(std::string_view text) {
    out.str("");
    err.str("");
    ReplayRunner runner(out, err);
    return runner.runText(text, "t.replay");
  }
  fs::path dir;
  std::ostringstream out, err;
};

// Each script puts a valid "frames 1" before the bad line. A frame count still at 0 shows that the
// whole text is parsed before its first command runs, and the 2 in the message is the bad line's
// number.
TEST_F(ReplayAds, CommandLinesAreCheckedBeforeAnythingRuns) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"command", "usage: command NAME [JSON]"},
      {"command PLUMWICK_SHOW_INFO {\"info\": ", "command: the parameters are not JSON"},
      {"command PLUMWICK_SHOW_INFO info", "command: the parameters are not JSON"},
      {"command PLUMWICK_VIDEO_AD_CB_SUCCESS {\"handler\": {\"$callback\": 1}}",
       "command: handler: a callback is written {\"$callback\": \"NAME\"}"},
      {"expect callbacks 1", "bad path 'callbacks': name a callback"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::string("frames 1\n") + c.line), 2) << c.line;
    EXPECT_NE(err.str().find(std::string("t.replay:2: ") + c.message), std::string::npos) << err.str();
    EXPECT_EQ(Player::instance().frameCount(), 0u) << c.line;
  }
}

TEST_F(ReplayAds, ACommandGoesThroughTheInterfaceAsAClipsCallDoes) {
  // Without the interface the game has nothing to call: the command waits
  // for it as `until` does, then gives up.
  EXPECT_EQ(run("command PLUMWICK_API_INIT"), 2);
  EXPECT_NE(err.str().find("t.replay:1: command: the game-to-shell interface is not there after 30000 ms"),
            std::string::npos)
      << err.str();
  EXPECT_GE(Player::instance().now(), 30000);

  GameOpenAPI::instance();
  std::vector<std::string> banner;
  GameOpenAPI::services.hasVideo = [] { return true; };
  GameOpenAPI::services.setBannerVisible = [&](bool v) { banner.push_back(v ? "shown" : "hidden"); };
  // Three banner commands make two calls of the service: true shows the banner, and neither the
  // number 1 nor a missing member counts as true. A name the interface does not know is no error:
  // it prints undefined and the script still ends with 0.
  ASSERT_EQ(run("command PLUMWICK_VIDEO_AD_IS_READY\n"
                "command PLUMWICK_SET_BANNER_AD_VISIBLE {\"visible\": true}\n"
                "command PLUMWICK_SET_BANNER_AD_VISIBLE {\"visible\": 1}\n"
                "command PLUMWICK_SET_BANNER_AD_VISIBLE {}\n"
                "command PLUMWICK_IS_TV\n"
                "command NOT_A_COMMAND [1, 2]\n"),
            0)
      << err.str();
  EXPECT_EQ(out.str(),
            "PLUMWICK_VIDEO_AD_IS_READY = true\n"
            "PLUMWICK_SET_BANNER_AD_VISIBLE = undefined\n"
            "PLUMWICK_SET_BANNER_AD_VISIBLE = undefined\n"
            "PLUMWICK_SET_BANNER_AD_VISIBLE = undefined\n"
            "PLUMWICK_IS_TV = false\n"
            "NOT_A_COMMAND = undefined\n");
  EXPECT_EQ(banner, (std::vector<std::string>{"shown", "hidden"}));
}

TEST_F(ReplayAds, ACommandSentBeforeTheShellStartedTheInterfaceWaitsForIt) {
  // The shell installs the interface 200 ms in; the command goes through
  // then, not later.
  flash::utils::Scheduler::instance().schedule(200, [] { GameOpenAPI::instance(); });
  const double frame = Player::instance().frameInterval();
  ASSERT_EQ(run("command PLUMWICK_IS_TV\n"), 0) << err.str();
  EXPECT_EQ(out.str(), "PLUMWICK_IS_TV = false\n");
  // The command can answer only once the interface exists, so the clock stands at 200 ms or later.
  // The upper bound two frames on leaves room for a check made once a frame, but not for a longer
  // pause between checks.
  EXPECT_GE(Player::instance().now(), 200);
  EXPECT_LT(Player::instance().now(), 200 + 2 * frame);
}

TEST_F(ReplayAds, OfTwoDialogsOverTheStageAPathReachesTheOneOnTop) {
  std::vector<std::string> chosen;
  auto first = std::make_shared<native::NativeDialog>("Rate us", "Five stars?", "Rate", "Later");
  auto second = std::make_shared<native::NativeDialog>("Leave?", "Sure?", "Leave", "Stay");
  first->onChoose = [&](const std::string& label) { chosen.push_back("first " + label); };
  second->onChoose = [&](const std::string& label) { chosen.push_back("second " + label); };
  // Show order is stacking order: second is shown last, so the path means it first. Once it
  // closes, the same path names first, and with both gone the path reads undefined, which expect
  // can compare without an error.
  first->show();
  second->show();
  ASSERT_EQ(run("expect stage.nativeDialog.title Leave?\n"
                "click stage.nativeDialog.noBtn\n"
                "expect stage.nativeDialog.title Rate us\n"
                "click stage.nativeDialog.noBtn\n"
                "expect stage.nativeDialog undefined\n"),
            0)
      << err.str();
  EXPECT_EQ(chosen, (std::vector<std::string>{"second Stay", "first Later"}));
}

TEST_F(ReplayAds, ACallbackHandedToACommandCountsItsCallsAndTheMixerIsReadable) {
  GameOpenAPI::instance();
  // A stand-in for the ad manager: its "videoAdComplete" reaches the callbacks.
  auto manager = std::make_shared<flash::events::EventDispatcher>();
  GameOpenAPI::services.adManager = [manager]() -> std::shared_ptr<flash::events::EventDispatcher> { return manager; };
  // Two videos end while the replay waits, and the game is muted.
  auto& scheduler = flash::utils::Scheduler::instance();
  for (double at : {100.0, 200.0})
    scheduler.schedule(
        at, [manager] { manager->dispatchEvent(std::make_shared<flash::events::Event>("videoAdComplete")); });
  scheduler.schedule(
      300, [] { flash::media::SoundMixer::setSoundTransform(std::make_shared<flash::media::SoundTransform>(0, 0)); });
  // The clock decides each line. The videos end at 100 and 200 ms and the mute comes at 300. After
  // "wait 150" one end has passed; until stops at the second, at 200 or soon after; "wait 100"
  // then takes the clock to 300 or beyond, where the volume reads 0.
  ASSERT_EQ(run("command PLUMWICK_VIDEO_AD_CB_SUCCESS {\"handler\": "
                "{\"$callback\": \"done\"}, \"x\": 1}\n"
                "command PLUMWICK_SHOW_VIDEO_AD\n"
                "expect callbacks.done.calls 0\n"
                "expect SoundMixer.soundTransform.volume 1\n"
                "wait 150\n"
                "expect callbacks.done.calls 1\n"
                "until callbacks.done.calls 2 1000\n"
                "expect callbacks.done.args.length 0\n"
                "wait 100\n"
                "expect SoundMixer.soundTransform.volume 0\n"),
            0)
      << err.str();
  // The mixer's transform is shared by the whole process and the fixture does not name it, so the
  // volume goes back to 1 by hand. This test itself expects to find 1 there.
  flash::media::SoundMixer::setSoundTransform(std::make_shared<flash::media::SoundTransform>(1, 0));
  // A new run starts without the callbacks of the last.
  EXPECT_EQ(run("expect callbacks.done.calls 2\n"), 2);
  EXPECT_NE(err.str().find("no command was given the callback 'done'"), std::string::npos) << err.str();
}

TEST_F(ReplayAds, AShownAdIsReachedAsStageAdOverlayAndClosedByItsButton) {
  NativeExtensions::Settings s;
  s.mode = NativeExtensions::Mode::Scripted;
  s.fillMs = 100;
  NativeExtensions::set("chartboost", s);
  auto cb = native::chartboost::Chartboost::getInstance();
  std::vector<std::string> heard;
  cb->addDelegateEvent("didDismissInterstitial", [&](const std::string& l, const Value&) { heard.push_back(l); });
  cb->startWith("app", "signature");
  cb->cacheInterstitial(native::chartboost::CBLocation::DEFAULT);
  // Caching alone shows nothing: the path is undefined before the 100 ms fill time and still
  // undefined after it. The overlay appears only with showInterstitial below.
  ASSERT_EQ(run("expect stage.adOverlay undefined\n"
                "wait 100\n"
                "expect stage.adOverlay undefined\n"),
            0)
      << err.str();
  cb->showInterstitial(native::chartboost::CBLocation::DEFAULT);
  int gameTaps = 0;
  auto tap = flash::events::Listener::fromFunction([&](flash::events::Event&) { ++gameTaps; });
  // The listener sits on the stage, where a mouse-up on a game object would arrive by bubbling.
  // The overlay has to take the click on its close button before that, so the count stays 0 while
  // the delegate hears the location's label.
  Player::instance().stage()->addEventListener(flash::events::MouseEvent::MOUSE_UP, tap);
  ASSERT_EQ(run("expect stage.adOverlay.network Chartboost\n"
                "expect stage.adOverlay.kind interstitial\n"
                "click stage.adOverlay.closeBtn\n"
                "expect stage.adOverlay undefined\n"),
            0)
      << err.str();
  EXPECT_EQ(heard, std::vector<std::string>{"Default"});
  EXPECT_EQ(gameTaps, 0) << "the game under the ad saw no tap";
}

// There is no fixture here, so the test resets the extension settings itself before and after:
// parseOptions writes them into process-wide state.
TEST(ExtensionsOption, AMalformedFileStopsTheProgramNamingIt) {
  const fs::path d = mossgate::testing::makeFreshDir("extensions-option");
  const fs::path good = d / "good.json", bad = d / "bad.json";
  std::ofstream(good) << R"({"admob": {"mode": "scripted", "fillMs": 800}, "chartboost": {"mode": "absent"}})";
  std::ofstream(bad) << R"({"admob": {"mode": "scripted", "fillMs": "soon"}})";
  NativeExtensions::reset();
  std::ostringstream out, err;
  int code = -1;
  // argv holds bare pointers, so the strings behind them need names that outlive the calls;
  // c_str() on a temporary path string would dangle.
  const std::string badArg = bad.string(), goodArg = good.string();
  const char* badArgs[] = {"mossgate", "--extensions", badArg.c_str()};
  EXPECT_FALSE(mossgate::app::parseOptions(3, badArgs, code, out, err));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(err.str(),
            "mossgate: " + badArg + ": admob: fillMs: must be a number of ms from 0 to 86400000 (it is \"soon\")\n");
  const char* goodArgs[] = {"mossgate", "--extensions", goodArg.c_str()};
  auto options = mossgate::app::parseOptions(3, goodArgs, code, out, err);
  ASSERT_TRUE(options);
  // code still held 2 from the refused file, so this 0 shows that a good parse writes it as well.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(NativeExtensions::settings("admob").fillMs, 800);
  EXPECT_EQ(NativeExtensions::settings("chartboost").mode, NativeExtensions::Mode::Absent);
  // The shipped example is a good file.
  const std::string example = std::string(MOSSGATE_SOURCE_DIR) + "/assets/extensions/example.json";
  const char* exampleArgs[] = {"mossgate", "--extensions", example.c_str()};
  EXPECT_TRUE(mossgate::app::parseOptions(3, exampleArgs, code, out, err)) << err.str();
  for (const char* id : {"admob", "chartboost"})
    EXPECT_EQ(NativeExtensions::settings(id).mode, NativeExtensions::Mode::Scripted) << id;
  NativeExtensions::reset();
  fs::remove_all(d);
}

}  // namespace
