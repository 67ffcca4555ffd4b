#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoTimeline.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/runtime/Player.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Timers.h"

using namespace flash;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::runtime::Player;
using mossgate::app::DemoTimeline;
using mossgate::app::ReplayCommand;
using mossgate::app::ReplayRunner;
using mossgate::app::ReplayScript;

namespace {

std::shared_ptr<desktop::NativeApplication> app() { return desktop::NativeApplication::nativeApplication(); }

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset({700, 480, 30});
    mossgate::app::installDemoLibrary();
    root = std::make_shared<DemoTimeline>();
    Player::instance().setRoot(root);
  }
  void TearDown() override {
    ReplayRunner::setVarLookup(nullptr);
    ReplayRunner::setShotWriter(nullptr);
  }
  int run(std::string_view text) {
    out.str("");
    err.str("");
    ReplayRunner runner(out, err);
    return runner.runText(text, "t.replay");
  }

  std::shared_ptr<DemoTimeline> root;
  std::ostringstream out, err;
};

TEST_F(Replay, MalformedLinesAreReportedBeforeAnythingRuns) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"jump root.btn", "unknown command 'jump'"},
      {"wait soon", "bad number 'soon'"},
      {"wait -5", "bad number '-5'"},
      {"wait 10 20", "usage: wait MS"},
      {"frames 2.5", "bad number '2.5'"},
      {"click", "usage: click"},
      {"click here.btn", "bad path 'here.btn'"},
      {"press 10 ten", "bad number 'ten'"},
      {"tap 10", "usage: tap X Y"},
      {"drag root.btn", "usage: drag PATH PATH"},
      {"key SPACEBAR", "unknown key 'SPACEBAR'"},
      {"expect root.clicks", "usage: expect PATH VALUE"},
      {"until root.clicks", "usage: until"},
      {"print root..x", "empty step"},
      {"expect Var 3", "Var.NAME"},
      {"shot picture.jpg", ".png"},
  };
  for (const auto& c : cases) {
    const uint64_t framesBefore = Player::instance().frameCount();
    std::string script = "frames 3\n\n  # a comment\n" + std::string(c.line) + "\nframes 1\n";
    EXPECT_EQ(run(script), 2) << c.line;
    EXPECT_NE(err.str().find("t.replay:4: "), std::string::npos) << c.line << " -> " << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.line << " -> " << err.str();
    EXPECT_EQ(Player::instance().frameCount(), framesBefore) << c.line;
  }
}

TEST(ReplayScript, ValuesTakeTheRestOfTheLine) {
  struct Case {
    const char* line;
    const char* value;
    double ms;
  } cases[] = {
      {"until root.a 3", "3", 30000},
      {"until root.a 3 500", "3", 500},
      {"until root.a Act 2 begins", "Act 2 begins", 30000},
      {"until root.a  two  words   250  ", "two  words", 250},
      {"until root.a 2.5 x", "2.5 x", 30000},
      {"expect root.a 1 2", "1 2", 30000},
      {"expect root.a \"\"", "", 30000},
      {"expect root.a x   # why", "x", 30000},
      {"expect root.a a#b", "a#b", 30000},
  };
  for (const auto& c : cases) {
    ReplayScript script;
    std::string error;
    ASSERT_TRUE(script.parse(c.line, "t", error)) << c.line << ": " << error;
    ASSERT_EQ(script.size(), 1u);
    const ReplayCommand& cmd = script.commands()[0];
    EXPECT_EQ(cmd.path, "root.a") << c.line;
    EXPECT_EQ(cmd.text, c.value) << c.line;
    if (cmd.op == ReplayCommand::Op::Until) {
      EXPECT_EQ(cmd.ms, c.ms) << c.line;
    }
  }
}

TEST_F(Replay, ExpectReadsPathsFromRootAndStage) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {
      {"expect root.currentLabel start", 0},
      {"expect root.currentLabel middle", 1},
      {"expect root.numChildren 2", 0},
      {"expect root.clicks 0", 0},
      {"expect root.btn.x 200", 0},
      {"expect root.box.y 200", 0},
      {"expect root.btn.buttonMode true", 0},
      {"expect stage.stageWidth 700", 0},
      {"expect root.nothing undefined", 0},
      {"expect root.nothing.x undefined", 2},
      {"expect root.currentLabel.length 5", 2},
      {"expect Var.score 0", 2},
      {"print root.nothing.x", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::string("frames 1\n") + c.line), c.status) << c.line << " -> " << err.str();
    if (c.status == 2) {
      EXPECT_NE(err.str().find("does not resolve"), std::string::npos) << err.str();
    }
  }
}

TEST_F(Replay, FailedExpectNamesLinePathAndBothValuesThenStops) {
  EXPECT_EQ(run("frames 1\n\nexpect root.currentLabel middle\nframes 10\n"), 1);
  EXPECT_EQ(err.str(),
            "t.replay:3: expect failed: root.currentLabel\n"
            "  expected: middle\n"
            "  actual:   start\n");
  EXPECT_EQ(Player::instance().frameCount(), 1u);
}

TEST_F(Replay, VarPathsGoThroughTheRegisteredLookup) {
  ReplayRunner::setVarLookup([](std::string_view name) -> Value {
    if (name == "title") return Value("Act 2 begins");
    if (name == "scores") return Value::array({Value(10), Value(20)});
    if (name == "door") return Value::object({{"open", Value(true)}});
    return Value();
  });
  struct Case {
    const char* line;
    int status;
  } cases[] = {
      {"expect Var.title Act 2 begins", 0},
      {"expect Var.scores.length 2", 0},
      {"expect Var.scores.1 20", 0},
      {"expect Var.door.open true", 0},
      {"expect Var.door.open false", 1},
      {"expect Var.missing undefined", 0},
      {"expect Var.missing.x 1", 2},
      {"expect Var.title.length 12", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.status) << c.line << " -> " << err.str();
}

TEST_F(Replay, UntilRunsFramesUntilTheValueHolds) {
  // The demo moves from "middle" to "end" one second after the click.
  EXPECT_EQ(run("frames 1\nclick root.btn\nexpect root.currentLabel middle\nuntil root.currentLabel end 2000\n"), 0)
      << err.str();
  // Frame 1 at 0 ms; the release comes one frame later.
  const double clickedAt = Player::instance().frameInterval();
  EXPECT_GE(Player::instance().now(), clickedAt + DemoTimeline::kEndDelayMs - 1e-6);
  EXPECT_LE(Player::instance().now(), clickedAt + DemoTimeline::kEndDelayMs + 2 * Player::instance().frameInterval());
}

TEST_F(Replay, UntilGivesUpAfterItsTimeOnTheClock) {
  struct Case {
    const char* line;
    double ms;
    const char* last;  // the value when it gave up
  } cases[] = {
      {"until root.currentLabel end 500", 500, "middle"},
      {"until root.currentLabel nowhere", 30000, "end"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(run(std::string("frames 1\nclick root.btn\n") + c.line), 1) << c.line;
    EXPECT_NE(err.str().find("t.replay:3: until gave up after"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(std::string("actual:   ") + c.last + "\n"), std::string::npos) << err.str();
    const double startedAt = 2 * Player::instance().frameInterval();  // after the click's two frames
    EXPECT_GE(Player::instance().now(), startedAt + c.ms) << c.line;
    EXPECT_LT(Player::instance().now(), startedAt + c.ms + 2 * Player::instance().frameInterval()) << c.line;
  }
}

TEST_F(Replay, UntilWaitsWhileThePathDoesNotResolve) {
  ReplayRunner::setVarLookup([](std::string_view name) -> Value {
    if (name == "door" && Player::instance().now() >= 700) return Value::object({{"open", Value(true)}});
    return Value();
  });
  EXPECT_EQ(run("until Var.door.open true 1000"), 0) << err.str();
  EXPECT_GE(Player::instance().now(), 700);
  EXPECT_EQ(run("until Var.window.open true 300"), 1);
  EXPECT_NE(err.str().find("does not resolve"), std::string::npos) << err.str();
}

TEST_F(Replay, ClickOnTheButtonGoesToMiddle) {
  EXPECT_EQ(run("frames 1\nclick root.btn\nexpect root.currentLabel middle\nexpect root.clicks 1\n"), 0)
      << err.str();
  EXPECT_EQ(root->currentLabel(), "middle");
  // Exactly two frames: one after the press, one after the release.
  EXPECT_EQ(Player::instance().frameCount(), 3u);
}

TEST_F(Replay, TapAtThePointOfTheButtonClicksIt) {
  EXPECT_EQ(run("frames 1\ntap 200 240\nexpect root.currentLabel middle\n"), 0) << err.str();
  EXPECT_EQ(run("tap 10 10\nexpect root.clicks 1\n"), 0) << err.str();
}

TEST_F(Replay, ClicksGoToWhateverIsUnderThePointer) {
  ASSERT_EQ(run("frames 1"), 0);
  auto cover = std::make_shared<display::Sprite>();
  cover->graphics().beginFill(0);
  cover->graphics().drawRect(0, 0, 700, 480);
  root->addChild(cover);
  EXPECT_EQ(run("click root.btn\nexpect root.currentLabel start\nexpect root.clicks 0\n"), 0) << err.str();
}

TEST_F(Replay, PointerCommandsNeedAnObjectVisibleOnTheStage) {
  struct Case {
    const char* line;
    std::function<void(DemoTimeline&)> arrange;
    const char* message;
  } cases[] = {
      {"click root.btn", [](DemoTimeline& r) { r.getChildByName("btn")->setVisible(false); }, "not visible on the stage"},
      {"press root.btn", [](DemoTimeline& r) { r.setVisible(false); }, "not visible on the stage"},
      {"move root.loose",
       [](DemoTimeline& r) { r.setDynamic("loose", Value(std::make_shared<display::Sprite>())); },
       "not visible on the stage"},
      {"drag root.box root.btn", [](DemoTimeline& r) { r.getChildByName("btn")->setVisible(false); },
       "root.btn is not visible on the stage"},
      {"release root.clicks", [](DemoTimeline&) {}, "not a display object"},
      {"click root.nothing", [](DemoTimeline&) {}, "does not resolve"},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_EQ(run("frames 1"), 0);
    c.arrange(*root);
    EXPECT_EQ(run(std::string("frames 1\n") + c.line), 2) << c.line;
    EXPECT_NE(err.str().find("t.replay:2: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.line << " -> " << err.str();
  }
}

TEST_F(Replay, DragPressesMovesInFiveFramesAndReleasesOnTheTarget) {
  std::vector<std::string> log;
  auto record = Listener::fromFunction([&](Event& e) {
    auto& m = static_cast<MouseEvent&>(e);
    log.push_back(e.type() + " " + std::to_string(static_cast<int>(m.stageX)));
  });
  auto stage = Player::instance().stage();
  for (const char* type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
    stage->addEventListener(type, record);
  ASSERT_EQ(run("frames 1"), 0);
  EXPECT_EQ(run("drag root.box root.btn\nexpect root.clicks 0\n"), 0) << err.str();
  // From the box's centre (500, 240) to the button's (200, 240).
  std::vector<std::string> expected = {"mouseMove 500", "mouseDown 500", "mouseMove 440", "mouseMove 380",
                                       "mouseMove 320", "mouseMove 260", "mouseMove 200", "mouseUp 200"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(Player::instance().frameCount(), 7u);
}

TEST_F(Replay, KeysReachTheApplicationAndTheGame) {
  std::vector<unsigned> down;
  app()->addEventListener(KeyboardEvent::KEY_DOWN, Listener::fromFunction([&](Event& e) {
                            down.push_back(static_cast<KeyboardEvent&>(e).keyCode);
                          }));
  EXPECT_EQ(run("frames 1\nclick root.btn\nkey BACK\nexpect root.currentLabel start\nkey LEFT\n"), 0) << err.str();
  EXPECT_EQ(down, (std::vector<unsigned>{ui::Keyboard::BACK, ui::Keyboard::LEFT}));
}

TEST_F(Replay, PrintShowsPathAndValue) {
  EXPECT_EQ(run("frames 1\nprint root.currentLabel\nprint root.box.x\n"), 0);
  EXPECT_EQ(out.str(), "root.currentLabel = start\nroot.box.x = 460\n");
}

TEST_F(Replay, ShotGoesToTheRegisteredWriter) {
  EXPECT_EQ(run("frames 1\nshot a.png\nframes 1\n"), 2);
  EXPECT_NE(err.str().find("t.replay:2: shot: rendering is not available in this build"), std::string::npos)
      << err.str();

  std::vector<std::string> written;
  ReplayRunner::setShotWriter([&](const std::string& file) -> std::string {
    written.push_back(file);
    return file == "full.png" ? "disk full" : "";
  });
  EXPECT_EQ(run("shot a.png\nshot full.png\nshot b.png\n"), 2);
  EXPECT_EQ(written, (std::vector<std::string>{"a.png", "full.png"}));
  EXPECT_NE(err.str().find("t.replay:2: shot full.png: disk full"), std::string::npos) << err.str();
}

TEST_F(Replay, TheGamesOwnExitEndsTheRunWithItsCode) {
  struct Case {
    const char* script;
    std::function<void()> arrange;
    int code;
  } cases[] = {
      {"frames 1\nkey ESCAPE\nexpect root.currentLabel nowhere\n",
       [] {
         app()->addEventListener(KeyboardEvent::KEY_DOWN,
                                 Listener::fromFunction([](Event&) { app()->exit(3); }));
       },
       3},
      {"wait 1000\nexpect root.currentLabel nowhere\n",
       [] { utils::setTimeout([] { app()->exit(4); }, 100); }, 4},
      {"until root.currentLabel nowhere\n", [] { utils::setTimeout([] { app()->exit(0); }, 100); }, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    c.arrange();
    EXPECT_EQ(run(c.script), c.code) << c.script;
    EXPECT_EQ(out.str(), "exit " + std::to_string(c.code) + "\n");
    EXPECT_EQ(err.str(), "") << c.script;
    EXPECT_LT(Player::instance().now(), 1000) << c.script;
  }
}

TEST(Options, CommandLine) {
  struct Case {
    std::vector<const char*> args;
    int status;  // -1: parsed
    std::string device;
    int frames;
  } cases[] = {
      {{}, -1, "desktop", 60},
      {{"--headless", "--frames", "5", "--device", "ipad-retina", "--data-dir", "/tmp/d"}, -1, "ipad-retina", 5},
      {{"--device", "nokia"}, 2, "", 0},
      {{"--frames", "-1"}, 2, "", 0},
      {{"--frames", "5", "--replay", "a.replay"}, 2, "", 0},
      {{"--bogus"}, 2, "", 0},
      {{"--help"}, 0, "", 0},
  };
  for (auto& c : cases) {
    std::vector<const char*> argv = {"mossgate"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    int status = -1;
    auto options = mossgate::app::parseOptions(static_cast<int>(argv.size()), argv.data(), status, out, err);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(options.has_value(), c.status == -1) << label;
    if (!options) {
      EXPECT_EQ(status, c.status) << label;
      continue;
    }
    EXPECT_EQ(options->device, c.device) << label;
    EXPECT_EQ(options->frames, c.frames) << label;
  }
}

TEST(MossgateBinary, RunsReplaysHeadless) {
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"--demo --headless --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/demo.replay", 0},
      {"--demo --headless --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/malformed.replay", 2},
      {"--headless --lang zh-CN --data-dir /tmp/mossgate-toast-test --replay " MOSSGATE_SOURCE_DIR
       "/tests/fixtures/replays/toast-zh.replay",
       0},
      {"--headless --data-dir /tmp/mossgate-startup-test --replay " MOSSGATE_SOURCE_DIR
       "/tests/fixtures/replays/startup.replay",
       0},
      {"--headless --lang en --data-dir /tmp/mossgate-backkey-test --replay " MOSSGATE_SOURCE_DIR
       "/tests/fixtures/replays/backkey.replay",
       0},
  };
  for (const auto& c : cases) {
    std::string command = std::string("\"") + MOSSGATE_BINARY + "\" " + c.args + " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << command;
  }
}

}  // namespace
