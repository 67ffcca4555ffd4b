/*
 * Checks the replay language and the command line around it, from the parser up to the built
 * program. The fixture's run() hands a script to a ReplayRunner, which parses all of it and then
 * drives the shared Player with a DemoTimeline as root; the test reads the exit code, the two
 * streams and the demo's state. Plain tests look at ReplayScript and parseOptions alone. The last
 * group starts the program through a shell and judges its exit code and stderr. Player state
 * carries over between runs within a test, so cases that need a fresh start call SetUp again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "platform/events/TouchEvent.h"
#include "platform/runtime/Player.h"
#include "platform/system/Multitouch.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Timers.h"
#include "tests/support/ClosedPort.h"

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

// Being a free function, it can be called from listeners and timers that capture nothing.
std::shared_ptr<desktop::NativeApplication> app() { return desktop::NativeApplication::nativeApplication(); }

// The test and the player share root, so a test can rearrange the very objects that the script's
// "root" paths resolve to.
class Replay : public ::testing::Test {
 protected:
  // Some tests call this again for each case of a loop, so it has to work repeatedly. Each call
  // gives a clock at 0, a frame count of 0 and a new timeline in its first state.
  void SetUp() override {
    Player::instance().reset({700, 480, 30});
    mossgate::app::installDemoLibrary();
    root = std::make_shared<DemoTimeline>();
    Player::instance().setRoot(root);
  }
  void TearDown() override {
    // The lookup and the writer are static, so they outlive the runner and the test. A writer may
    // refer to a test's locals, and other tests expect neither to be registered.
    ReplayRunner::setVarLookup(nullptr);
    ReplayRunner::setShotWriter(nullptr);
  }
  // Clears the streams and uses a new runner, but leaves the player as it stands: frames, clicks
  // and the clock add up over several calls in one test. The result is 0, 1 for a failed check, 2
  // for a line that cannot be used, or the game's own exit code.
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
  // Both strings probe the cut at 80 characters. In the "jump" case 4 letters, 2 replaced control
  // characters and "[31m" make 10, so 70 of the 300 letters still fit.
  const std::string a70(70, 'a');
  // Ninety two-byte characters show that the cut counts characters and not bytes: 80 of them are
  // the 160 bytes the message keeps, and none is split in the middle.
  const std::string e90 = [] {
    std::string s;
    for (int i = 0; i < 90; ++i) s += "\u00e9";
    return s;
  }();
  // Messages are matched in part, so a row gives only as much as tells its error from others.
  // Control characters and bytes that are not UTF-8 come out as a question mark each. The expected
  // text for the last row is split between its two question marks, because together with the quote
  // they would form a trigraph in older C++.
  struct Case {
    std::string line;
    std::string message;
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
      {"touch press 0 10 10", "usage: touch begin|move|end ID PATH | touch begin|move|end ID X Y"},
      {"touch begin 0", "usage: touch"},
      {"touch begin x 10 10", "bad touch point 'x' (a whole number from 0 to 1000)"},
      {"touch end 1001 10 10", "bad touch point '1001'"},
      {"touch move 0 10 ten", "bad number 'ten'"},
      {"touch begin 0 here.btn", "bad path 'here.btn'"},
      {"keys SPACE", "bad key event 'SPACE' (+NAME for a KEY_DOWN, -NAME for a KEY_UP)"},
      {"keys +LEFT -", "bad key event '-'"},
      // One command runs at most 24 hours of clock time.
      {"wait 1e12", "bad number '1e12' (at most 86400000 ms"},
      {"wait 86400000.5", "bad number '86400000.5' (at most 86400000 ms"},
      {"frames 5184001", "bad number '5184001' (a whole number of frames from 0 to 5184000)"},
      {"frames 1e3", "bad number '1e3'"},
      {"frames 99999999999999999999", "bad number '99999999999999999999'"},
      // until's limit: a last token written as a number must be one.
      {"until root.a x 12x", "bad time limit '12x' (a whole number of ms from 0 to 86400000"},
      {"until root.a x -5", "bad time limit '-5'"},
      {"until root.a x 1e400", "bad time limit '1e400'"},
      {"until root.a x 2.5", "bad time limit '2.5'"},
      {"until root.a x 86400001", "bad time limit '86400001'"},
      // Tokens are quoted printable and short.
      {"jump\x01\x1b[31m" + std::string(300, 'a'), "unknown command 'jump?" "?[31m" + a70 + "...'\n"},
      {"key " + e90, "unknown key '" + e90.substr(0, 160) + "...'\n"},
      {"press here.\xff\xc3", "bad path 'here.?" "?': it starts with root"},
  };
  for (const auto& c : cases) {
    // The player is not reset between cases, so the count is compared with its value before the
    // run instead of with 0.
    const uint64_t framesBefore = Player::instance().frameCount();
    // The bad line is the fourth: blank lines and comments run nothing but still count in the line
    // number. The valid "frames 3" before it would raise the frame count if parsing and running
    // were mixed.
    std::string script = "frames 3\n\n  # a comment\n" + c.line + "\nframes 1\n";
    EXPECT_EQ(run(script), 2) << c.line;
    EXPECT_NE(err.str().find("t.replay:4: "), std::string::npos) << c.line << " -> " << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.line << " -> " << err.str();
    EXPECT_EQ(Player::instance().frameCount(), framesBefore) << c.line;
  }
}

// The value is the rest of the line with its inner spacing kept, and until may end in a time
// limit. "until root.a Act 2" has three tokens, so 2 is the limit and "Act" the value; "until
// root.a -5" has two, so -5 is the value. A # begins a comment only when it does not stand inside
// a word, and a pair of quotes writes the empty value.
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
      // A last number is the limit only with three tokens after the command.
      {"until root.a -5", "-5", 30000},
      {"until root.a Act 2", "Act", 2},
      {"until root.a Act 2 30000", "Act 2", 30000},
      {"until root.a at -5 86400000", "at -5", 86400000},
      {"until root.a x 0", "x", 0},
      {"until root.a two words", "two words", 30000},
      {"until root.a level 2nd 100", "level 2nd", 100},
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
    // Only until takes a limit, so the ms given in the expect rows is not compared.
    if (cmd.op == ReplayCommand::Op::Until) {
      EXPECT_EQ(cmd.ms, c.ms) << c.line;
    }
  }
}

// Both upper bounds are themselves allowed; the malformed cases hold the first values past them.
// 5184000 frames are 24 hours at 60 frames a second. A wait may be a fraction of a millisecond,
// while frames are whole.
TEST(ReplayScript, OneCommandRunsUpToADay) {
  ReplayScript script;
  std::string error;
  ASSERT_TRUE(script.parse("wait 86400000\nframes 5184000\nwait 0.5\n", "t", error)) << error;
  ASSERT_EQ(script.size(), 3u);
  EXPECT_EQ(script.commands()[0].ms, ReplayScript::kMaxMs);
  EXPECT_EQ(script.commands()[1].frames, ReplayScript::kMaxFrames);
  EXPECT_EQ(script.commands()[2].ms, 0.5);
}

// The two kinds of failure differ. A last step that is missing reads as undefined and can be
// compared, giving 0 or 1. A step beyond an undefined value or into a string does not resolve and
// gives 2, even when the line expects undefined. Var paths also give 2 as long as no lookup is
// registered.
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
  // The lookup answers just the first name after Var; the runner takes the further steps itself,
  // through array indexes from 0, length and object members. So scores.1 is 20, and an unknown
  // name is an undefined value, which cannot be stepped into.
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
  // The small allowance takes up rounding in the clock's floating-point sum. The upper bound
  // leaves two frames, since until looks at the value between frames and so notices the change a
  // little late.
  EXPECT_GE(Player::instance().now(), clickedAt + DemoTimeline::kEndDelayMs - 1e-6);
  EXPECT_LE(Player::instance().now(), clickedAt + DemoTimeline::kEndDelayMs + 2 * Player::instance().frameInterval());
}

// The demo reaches "end" one second after the click. A limit of 500 ms therefore gives up while
// the value is still "middle", and the default of 30000 ms long after it became "end".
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
    // The expected times count from a clock at 0 and the click needs the timeline's first state,
    // so each case starts afresh.
    SetUp();
    EXPECT_EQ(run(std::string("frames 1\nclick root.btn\n") + c.line), 1) << c.line;
    EXPECT_NE(err.str().find("t.replay:3: until gave up after"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(std::string("actual:   ") + c.last + "\n"), std::string::npos) << err.str();
    const double startedAt = 2 * Player::instance().frameInterval();  // after the click's two frames
    EXPECT_GE(Player::instance().now(), startedAt + c.ms) << c.line;
    EXPECT_LT(Player::instance().now(), startedAt + c.ms + 2 * Player::instance().frameInterval()) << c.line;
  }
}

// Where expect would stop with 2 at once, until takes a path that does not resolve as not yet true
// and keeps running frames. If it never resolves, the result is 1, as for a wrong value, and the
// message still says why.
TEST_F(Replay, UntilWaitsWhileThePathDoesNotResolve) {
  ReplayRunner::setVarLookup([](std::string_view name) -> Value {
    if (name == "door" && Player::instance().now() >= 700) return Value::object({{"open", Value(true)}});
    return Value();
  });
  EXPECT_EQ(run("until Var.door.open true 1000"), 0) << err.str();
  EXPECT_GE(Player::instance().now(), 700);
  // The limit counts from the start of the command: the clock is already past 700 ms here, yet the
  // full 300 ms still pass.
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

// The point (200, 240) is the centre of the button. The second run keeps the same timeline, so
// clicks still reads 1 after a tap that misses the button.
TEST_F(Replay, TapAtThePointOfTheButtonClicksIt) {
  EXPECT_EQ(run("frames 1\ntap 200 240\nexpect root.currentLabel middle\n"), 0) << err.str();
  EXPECT_EQ(run("tap 10 10\nexpect root.clicks 1\n"), 0) << err.str();
}

// A bare release lets go where the pointer is: on the button a click, away from it none.
TEST_F(Replay, ReleaseAloneLetsGoWhereThePointerIs) {
  EXPECT_EQ(run("frames 1\npress root.btn\nrelease\nexpect root.clicks 1\n"), 0) << err.str();
  // The count stays at the 1 left by the first run: the press was on the button, but the pointer
  // had moved off it before the release.
  EXPECT_EQ(run("press root.btn\nmove 10 10\nrelease\nexpect root.clicks 1\n"), 0) << err.str();
}

TEST_F(Replay, ClicksGoToWhateverIsUnderThePointer) {
  ASSERT_EQ(run("frames 1"), 0);
  // The cover is added last, so it lies above the button, and its rectangle fills the whole 700 by
  // 480 stage. A path only gives the point to click; the event goes to the topmost object there,
  // here the cover.
  auto cover = std::make_shared<display::Sprite>();
  cover->graphics().beginFill(0);
  cover->graphics().drawRect(0, 0, 700, 480);
  root->addChild(cover);
  EXPECT_EQ(run("click root.btn\nexpect root.currentLabel start\nexpect root.clicks 0\n"), 0) << err.str();
}

// These errors depend on the state of the stage, so they come up while the script runs and not in
// parsing; the result is still 2. Hiding root is enough to refuse the button, so the parents count
// too, and a sprite that was never added to the stage is refused in the same way.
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
    // arrange changes the timeline for good, so each case gets a new one. SetUp replaces root, and
    // the call below works on the new object.
    SetUp();
    ASSERT_EQ(run("frames 1"), 0);
    c.arrange(*root);
    EXPECT_EQ(run(std::string("frames 1\n") + c.line), 2) << c.line;
    EXPECT_NE(err.str().find("t.replay:2: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.line << " -> " << err.str();
  }
}

// The way from 500 to 200 is 300 pixels, which five moves cover in steps of 60: 440, 380, 320,
// 260, 200. The pointer is first brought to the start, hence the move to 500 before the press.
// CLICK is recorded too, and its absence shows that a press on one object and a release on another
// make no click.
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
  // One frame ran before the drag, so the drag itself took six.
  EXPECT_EQ(Player::instance().frameCount(), 7u);
}

// BACK takes the demo from "middle" back to "start", which shows that the key reached the game;
// the listener on the application hears both keys in the order they were sent.
TEST_F(Replay, KeysReachTheApplicationAndTheGame) {
  std::vector<unsigned> down;
  app()->addEventListener(KeyboardEvent::KEY_DOWN, Listener::fromFunction([&](Event& e) {
                            down.push_back(static_cast<KeyboardEvent&>(e).keyCode);
                          }));
  EXPECT_EQ(run("frames 1\nclick root.btn\nkey BACK\nexpect root.currentLabel start\nkey LEFT\n"), 0) << err.str();
  EXPECT_EQ(down, (std::vector<unsigned>{ui::Keyboard::BACK, ui::Keyboard::LEFT}));
}

TEST_F(Replay, KeysListTheKeyEventsThatReachedTheStageSinceTheLast) {
  // A press on the box makes up SPACE on it, as the shell's keys do.
  auto box = root->getChildByName("box");
  // The listener holds the box weakly: the box holds the listener.
  box->addEventListener(MouseEvent::MOUSE_DOWN,
                        Listener::fromFunction([weak = std::weak_ptr<display::DisplayObject>(box)](Event&) {
                          if (auto b = weak.lock())
                            b->dispatchEvent(std::make_shared<KeyboardEvent>(KeyboardEvent::KEY_DOWN, true, true,
                                                                             ui::Keyboard::SPACE, ui::Keyboard::SPACE,
                                                                             ui::Keyboard::SPACE));
                        }));
  // The first bare keys expects no event and passes. After it come both halves of LEFT and the
  // SPACE made up on the box, whose name follows the @. The expected list leaves out +LEFT, so the
  // check fails, and it reports the whole list instead of the first difference.
  EXPECT_EQ(run("frames 1\nkeys\nkey LEFT\nclick root.box\nkeys -LEFT{char=0,location=0} +SPACE@box\n"), 1);
  EXPECT_EQ(err.str(),
            "t.replay:5: keys failed\n"
            "  expected: -LEFT{char=0,location=0} +SPACE@box\n"
            "  actual:   +LEFT{char=0,location=0} -LEFT{char=0,location=0} +SPACE@box\n");
  // A check that passes uses up what it compared, so the bare keys at the end finds nothing left.
  EXPECT_EQ(run("keys\nkey A\nkeys +A{char=0,location=0} -A{char=0,location=0}\nkeys\n"), 0) << err.str();
  // Without arguments keys does not skip the check: it asserts that no key event came, and the
  // message writes that as (none).
  EXPECT_EQ(run("key A\nkeys\n"), 1);
  EXPECT_NE(err.str().find("expected: (none)\n  actual:   +A{char=0,location=0}"), std::string::npos) << err.str();
}

// Point 7 begins, moves and ends on its own while point 0 is in play, so the positions are kept
// for each ID. A path stands for the object's centre, 500 for the box and 200 for the button.
// Point 0 ends on the button without making a click.
TEST_F(Replay, TouchPointsHeldAtOnce) {
  // The listeners below are for touch events, so the input mode is switched to touch points before
  // the script sends any.
  ui::Multitouch::setInputMode(ui::MultitouchInputMode::TOUCH_POINT);
  std::vector<std::string> log;
  auto record = Listener::fromFunction([&](Event& e) {
    auto& t = static_cast<events::TouchEvent&>(e);
    log.push_back(e.type() + " " + std::to_string(t.touchPointID) + " " + std::to_string(int(t.stageX)));
  });
  auto stage = Player::instance().stage();
  for (const char* type : {events::TouchEvent::TOUCH_BEGIN, events::TouchEvent::TOUCH_MOVE, events::TouchEvent::TOUCH_END})
    stage->addEventListener(type, record);
  EXPECT_EQ(run("frames 1\ntouch begin 0 root.box\ntouch begin 7 10 20\ntouch move 7 30 20\ntouch end 0 root.btn\n"
                "touch end 7 30 20\nexpect root.clicks 0\n"),
            0)
      << err.str();
  EXPECT_EQ(log, (std::vector<std::string>{"touchBegin 0 500", "touchBegin 7 10", "touchMove 7 30", "touchEnd 0 200",
                                           "touchEnd 7 30"}));
}

// The printed x is the box's own position, 460, and not the centre at 500 that the pointer
// commands aim for.
TEST_F(Replay, PrintShowsPathAndValue) {
  EXPECT_EQ(run("frames 1\nprint root.currentLabel\nprint root.box.x\n"), 0);
  EXPECT_EQ(out.str(), "root.currentLabel = start\nroot.box.x = 460\n");
}

TEST_F(Replay, ShotGoesToTheRegisteredWriter) {
  EXPECT_EQ(run("frames 1\nshot a.png\nframes 1\n"), 2);
  EXPECT_NE(err.str().find("t.replay:2: shot: rendering is not available in this build"), std::string::npos)
      << err.str();

  std::vector<std::string> written;
  // The writer answers with an empty string for success or with the reason for a failure. The
  // reason ends the run with 2, which is why "b.png" never reaches the writer.
  ReplayRunner::setShotWriter([&](const std::string& file, bool wholeScreen) -> std::string {
    written.push_back(file + (wholeScreen ? " screen" : ""));
    return file == "full.png" ? "disk full" : "";
  });
  EXPECT_EQ(run("shot a.png\nshot s.png screen\nshot full.png\nshot b.png\n"), 2);
  EXPECT_EQ(written, (std::vector<std::string>{"a.png", "s.png screen", "full.png"}));
  EXPECT_NE(err.str().find("t.replay:3: shot full.png: disk full"), std::string::npos) << err.str();
  EXPECT_EQ(run("shot a.png stage\n"), 2);
  EXPECT_NE(err.str().find("usage: shot FILE.png [screen]"), std::string::npos) << err.str();
}

// An exit called by the game ends the replay and not the test process. Each script holds a check
// that could not pass, so the game's code, an empty error stream and a clock below 1000 ms show
// that nothing more was run or judged. In the last case 0 wins over the 1 that until would have
// given.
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

// A value that looks like an option counts as missing, so "--frames --data-dir d" is refused for
// want of N, while -1 is taken as the value and fails the range. An option given twice is refused
// even with the same value both times.
TEST(Options, CommandLine) {
  const std::string framesRange = "--frames: must be a whole number from 0 to 5184000\n";
  struct Case {
    std::vector<const char*> args;
    int status;  // -1: parsed
    std::string device;
    int frames;
    // An empty message matches whatever is on the stream, so those rows say nothing about the
    // error text.
    std::string message;  // on the error stream
  } cases[] = {
      {{}, -1, "desktop", 60, ""},
      {{"--headless", "--frames", "5", "--device", "ipad-retina", "--data-dir", "/tmp/d"}, -1, "ipad-retina", 5, ""},
      {{"--frames=5184000"}, -1, "desktop", 5184000, ""},
      {{"--frames", "0", "--lang", "en"}, -1, "desktop", 0, ""},
      {{"--device", "nokia"}, 2, "", 0, "--device"},
      {{"--frames", "-1"}, 2, "", 0, framesRange},
      {{"--frames", "1e400"}, 2, "", 0, framesRange},
      {{"--frames", "5184001"}, 2, "", 0, framesRange},
      {{"--frames", "99999999999"}, 2, "", 0, framesRange},
      {{"--frames", "0x10"}, 2, "", 0, framesRange},
      {{"--frames", "2.5"}, 2, "", 0, framesRange},
      {{"--frames", "--data-dir", "d"}, 2, "", 0, "--frames: the value N is missing (--data-dir is an option)\n"},
      {{"--headless", "--frames"}, 2, "", 0, "--frames: the value N is missing\n"},
      {{"--replay", "--headless"}, 2, "", 0, "--replay: the value FILE is missing (--headless is an option)\n"},
      {{"--data-dir", "--frames=3"}, 2, "", 0, "--data-dir: the value DIR is missing (--frames=3 is an option)\n"},
      {{"--frames", "5", "--replay", "a.replay"}, 2, "", 0, "excludes"},
      {{"--data-dir", ""}, 2, "", 0, "--data-dir: the value DIR is empty\n"},
      {{"--data-dir=", "--headless"}, 2, "", 0, "--data-dir: the value DIR is empty\n"},
      {{"--headless", "--data-dir="}, 2, "", 0, "--data-dir: the value DIR is empty\n"},
      {{"--data-dir", "a", "--data-dir", "b"}, 2, "", 0, "--data-dir: given twice; an option is given once\n"},
      {{"--data-dir=a", "--frames", "1", "--data-dir", "b"}, 2, "", 0, "--data-dir: given twice; an option is given once\n"},
      {{"--device", "ipad", "--device", "ipad", "--device", "ipad"}, 2, "", 0, "--device: given 3 times; an option is given once\n"},
      {{"--headless", "--headless"}, 2, "", 0, "--headless: given twice; an option is given once\n"},
      {{"--bogus"}, 2, "", 0, "--bogus"},
      {{"--help"}, 0, "", 0, ""},
  };
  // Only --frames of the above that run: it runs headless as --replay does.
  const std::pair<std::vector<const char*>, bool> headless[] = {
      {{}, false},
      {{"--fullscreen", "--show-redraws", "--debug-panel"}, false},
      {{"--frames", "3"}, true},
      {{"--frames=0"}, true},
      {{"--replay", "x.replay"}, true},
      {{"--screenshot", "x.png"}, true},
      {{"--headless"}, true},
  };
  for (const auto& [args, runsHeadless] : headless) {
    // parseOptions expects the program's name in front, as main gets it, so the rows leave it out
    // and it is added here.
    std::vector<const char*> argv = {"mossgate"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out, err;
    int status = -1;
    auto options = mossgate::app::parseOptions(static_cast<int>(argv.size()), argv.data(), status, out, err);
    ASSERT_TRUE(options) << err.str();
    EXPECT_EQ(options->runsHeadless(), runsHeadless) << (args.empty() ? "(none)" : args[0]);
  }
  for (auto& c : cases) {
    std::vector<const char*> argv = {"mossgate"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    // The -1 is no exit status; a refusal or --help has to replace it with the 2 or 0 of its row.
    int status = -1;
    auto options = mossgate::app::parseOptions(static_cast<int>(argv.size()), argv.data(), status, out, err);
    std::string label;
    for (const char* a : c.args) label += std::string(a) + " ";
    EXPECT_EQ(options.has_value(), c.status == -1) << label;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << label << "-> " << err.str();
    EXPECT_EQ(err.str().find("179769"), std::string::npos) << label << "-> " << err.str();
    EXPECT_EQ(err.str().find("At Most"), std::string::npos) << label << "-> " << err.str();
    // Refused rows and --help yield no options, and reading through an empty optional would be
    // undefined, so they end here.
    if (!options) {
      EXPECT_EQ(status, c.status) << label;
      continue;
    }
    EXPECT_EQ(options->device, c.device) << label;
    EXPECT_EQ(options->frames, c.frames) << label;
  }
}

// The form is fixed down to the character: four-digit year, two-digit fields, T between date and
// time, and a closing Z. The result is in milliseconds since 1970 began in UTC; 2030 begins 21915
// days later, and times 86400000 that is 1893456000000. Days that do not exist are refused, not
// carried over into the next month.
TEST(Options, TheDateARunStartsAt) {
  struct Case {
    const char* date;
    double ms;  // NaN: refused
  } cases[] = {
      {"2030-01-01T00:00:00Z", 1893456000000.0},
      {"2024-02-29T23:59:59Z", 1709251199000.0},
      {"1970-01-01T00:00:00Z", 0},
      {"2023-02-29T00:00:00Z", NAN},  // no such day
      {"2030-01-01T24:00:00Z", NAN},
      {"2030-13-01T00:00:00Z", NAN},
      {"2030-01-01T00:00:00", NAN},   // not said to be UTC
      {"2030-01-01 00:00:00Z", NAN},
      {"2030-1-01T00:00:00Z", NAN},
      {"2030-01-01T00:00:00+01", NAN},
      {"2030-01-01T00:00:00Z ", NAN},
      {"+030-01-01T00:00:00Z", NAN},
      {"", NAN},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"mossgate", "--date", c.date};
    std::ostringstream out, err;
    int status = -1;
    const auto options = mossgate::app::parseOptions(3, argv, status, out, err);
    // NaN is not equal even to itself, so the refused rows are told apart with isnan and not by
    // comparison.
    if (std::isnan(c.ms)) {
      EXPECT_FALSE(options) << c.date;
      EXPECT_EQ(status, 2) << c.date;
      EXPECT_NE(err.str().find("--date: "), std::string::npos) << c.date << " -> " << err.str();
      continue;
    }
    ASSERT_TRUE(options) << c.date << " -> " << err.str();
    // The date is optional, so the 0 of 1970-01-01 stays distinct from no date given.
    EXPECT_EQ(options->startDate, std::optional<double>(c.ms)) << c.date;
  }
}

// The same exit codes as in the tests above, but taken from the real program. Each run with a data
// directory has its own suffix, so nothing that one run saves can change the start of another.
TEST(MossgateBinary, RunsReplaysHeadless) {
  // Files of this process's own, and a remote address that nothing answers.
  const std::string tmp = "/tmp/mossgate-" + std::to_string(::getpid());
  const mossgate::testing::ClosedPort closed;
  const std::string game = " --remote-config " + closed.remoteConfig() + " --data-dir " + tmp;
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"--demo --headless --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/demo.replay", 0},
      {"--demo --headless --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/malformed.replay", 2},
      {"--headless --lang zh-CN" + game + "-toast-test --replay " MOSSGATE_SOURCE_DIR
       "/tests/fixtures/replays/toast-zh.replay",
       0},
      {"--headless" + game + "-startup-test --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/startup.replay",
       0},
      {"--headless --lang en" + game + "-backkey-test --replay " MOSSGATE_SOURCE_DIR
       "/tests/fixtures/replays/backkey.replay",
       0},
      // --frames and --screenshot run headless without --headless.
      {"--demo --frames 3", 0},
      {"--demo --screenshot " + tmp + "-frames-test.png --frames 1", 0},
  };
  for (const auto& c : cases) {
    // None of them needs a display.
    std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \"") + MOSSGATE_BINARY +
                          "\" " + c.args + " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    // std::system returns a raw wait status. The exit code in it means something only if the shell
    // ended normally, so this is asserted before the code is read.
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << command;
  }
  // The pattern takes in the data directories and the screenshot, as all their names begin with
  // tmp and a dash.
  std::system(("rm -rf " + tmp + "-*").c_str());
}

// Each row must end with 2 and say why on stderr. The process ID in the directory's name keeps
// test runs at the same time apart.
TEST(MossgateBinary, RefusesWhatItCannotRunWithAClearMessage) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("mossgate-refusals-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "replays");
  std::ofstream(dir / "empty.rec").close();
  std::ofstream(dir / "long.replay") << "frames 1\nwait 1e12\n";
  // A replay of 16 MiB and a byte (a hole: nothing written), and an
  // extensions file of 1 MiB and a byte.
  std::ofstream(dir / "large.replay").close();
  fs::resize_file(dir / "large.replay", (size_t{16} << 20) + 1);
  // The two braces around 1048576 spaces make the 1048578 bytes that the message names, just over
  // the limit.
  std::ofstream(dir / "large.json") << "{" << std::string(size_t{1} << 20, ' ') << "}";
  // A named pipe has no size to ask for beforehand, so the bound can only be kept while reading.
  ASSERT_EQ(::mkfifo((dir / "endless.replay").c_str(), 0600), 0);
  const std::string d = dir.string();
  const std::string tooLarge = ": cannot read the replay file: it is too large (more than 16 MiB)\n";
  struct Case {
    // This is shell text put in front of the command. For the pipe it starts a writer in the
    // background first, because opening a pipe for reading waits until something opens it for
    // writing; its own time-out ends the writer if nobody reads.
    std::string env;  // before the program
    std::string args;
    std::string message;  // on stderr
  } cases[] = {
      // SDL would fall back to a driver that shows nothing, and the game would run unseen.
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--data-dir " + d + "/data",
       "mossgate: no display: use --headless\n"},
      {"", "--headless --demo --replay " + d + "/replays",
       "mossgate: " + d + "/replays: cannot read the replay file: it is a directory\n"},
      {"", "--headless --demo --replay " + d + "/none.replay",
       "mossgate: " + d + "/none.replay: cannot read the replay file: no such file\n"},
      {"", "--demo --replay " + d + "/large.replay", "mossgate: " + d + "/large.replay" + tooLarge},
      // Endless: read up to the bound, not to the end.
      {"", "--demo --replay /dev/zero", "mossgate: /dev/zero" + tooLarge},
      {"(timeout 60 yes >" + d + "/endless.replay &);", "--demo --replay " + d + "/endless.replay",
       "mossgate: " + d + "/endless.replay" + tooLarge},
      {"", "--headless --demo --extensions " + d + "/large.json",
       "mossgate: " + d + "/large.json: the extensions file is too large (1048578 bytes; at most 1048576)\n"},
      {"", "--headless --data-dir '' --demo", "--data-dir: the value DIR is empty\n"},
      {"", "--headless --data-dir " + d + "/a --data-dir " + d + "/b", "--data-dir: given twice; an option is given once\n"},
      {"", "--headless --frames --data-dir " + d + "/data", "--frames: the value N is missing (--data-dir is an option)\n"},
      {"", "--headless --frames 1e400", "--frames: must be a whole number from 0 to 5184000\n"},
      {"", "--headless --demo --replay " + d + "/long.replay", d + "/long.replay:2: bad number '1e12'"},
      {"", "--headless --config-record " + d + "/empty.rec", "the configuration record '" + d + "/empty.rec' is empty\n"},
  };
  for (const auto& c : cases) {
    // The time-out only keeps a regression from hanging the suite.
    const std::string command = c.env + " timeout 60 \"" + MOSSGATE_BINARY + "\" " + c.args + " >/dev/null 2>\"" + d +
                                "/err.txt\"";
    const int raw = std::system(command.c_str());
    std::ifstream in(dir / "err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 2) << command << "\n" << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << command << "\n" << err;
  }
  fs::remove_all(dir);
}

// Without a display the program's own message is all it says: the display
// libraries' complaints on the way (Wayland's about XDG_RUNTIME_DIR) are not
// shown before it, nor after it.
TEST(MossgateBinary, WithoutADisplayItsOwnMessageIsAlone) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("mossgate-nodisplay-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Two settings can draw complaints: XDG_RUNTIME_DIR not set at all, and set to a directory that
  // was never created.
  for (const std::string& runtimeDir : {std::string("-u XDG_RUNTIME_DIR"), "XDG_RUNTIME_DIR=" + (dir / "none").string()}) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + runtimeDir +
                                " timeout 60 \"" + MOSSGATE_BINARY + "\" --data-dir \"" + (dir / "data").string() +
                                "\" >/dev/null 2>\"" + (dir / "err.txt").string() + "\"";
    const int raw = std::system(command.c_str());
    std::ifstream in(dir / "err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 2) << command;
    // The whole of stderr is compared, not searched, since one extra line from a library has to
    // fail the test.
    EXPECT_EQ(err, "mossgate: no display: use --headless\n") << command;
  }
  fs::remove_all(dir);
}

}  // namespace
