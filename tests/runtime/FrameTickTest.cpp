/*
 * Pins down the order in which a frame constructs children, sends events and runs scripts, and how
 * timelines, errors and timers fit into it. Clips and listeners append to one shared log; a test
 * starts a root, usually runs some frames, clears the log, triggers one step and compares the
 * entries. Starting a root already builds the children of frame 1, while its scripts wait for the
 * first frame that is run. The symbol registry and the player are singletons, so the fixture
 * resets both before each test.
 */
#include <gtest/gtest.h>

#include "platform/display/LoaderInfo.h"
#include "platform/display/Shape.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"
#include "tests/runtime/TimelineFixture.h"

using namespace flash;
using namespace flash::display;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;
using namespace testing_timeline;

namespace {

// One list for all objects, so entries from parent, child and listeners keep their true order
// relative to each other.
std::vector<std::string> g_log;

// A one-frame clip that logs its life: construction, display-list events, its frame script.
class Logger : public MovieClip {
 public:
  // Looks up its timeline by name, so "Logger" must be defined in the registry before any instance
  // is created; `SetUp` does that.
  Logger() : MovieClip(SymbolRegistry::instance().timeline("Logger")) {
    g_log.push_back(tag() + ":constructed");
    for (const char* type : {Event::ADDED, Event::ADDED_TO_STAGE, Event::REMOVED, Event::REMOVED_FROM_STAGE})
      addEventListener(type, Listener::withToken(this, [this](Event& e) {
                         // Skips events that merely pass through this clip from another target, so
                         // each entry is about the clip itself.
                         if (e.target() == this) g_log.push_back(tag() + ":" + e.type());
                       }));
    // Script indexes start at 0, so this one belongs to frame 1.
    addFrameScript(0, [this] { g_log.push_back(tag() + ":script1"); });
  }
  // Names that begin with "instance" are reduced to "new", which keeps expected logs independent
  // of the number behind them. A placed name such as "a" is used as it is.
  std::string tag() const { return name().rfind("instance", 0) == 0 ? "new" : name(); }
};

// Built in two steps: the constructor puts off the timeline, and `rootConstruct` creates it later,
// when the root is already on the stage.
class Root : public MovieClip {
 public:
  explicit Root(std::shared_ptr<const TimelineDef> def) : MovieClip(std::move(def), Deferred{}) {}
  void rootConstruct() override {
    g_log.push_back("root:hook");  // runs on the stage, before frame 1's children exist
    g_log.push_back(std::string("root:onStage=") + (stage() ? "yes" : "no") + " children=" +
                    std::to_string(numChildren()));
    // Creates the children of frame 1. The two log entries above have to come first, as they
    // record the state without children.
    constructTimeline();
    for (int i = 0; i < totalFrames(); ++i)
      addFrameScript(i, [this, i] {
        // Logged before the hook runs, so entries made by the hook follow the script they belong
        // to. Index 0 is logged as script1.
        g_log.push_back("root:script" + std::to_string(i + 1));
        if (onScript) onScript(i + 1);
      });
  }
  // Set by a test to act from inside a frame script; it receives the frame number counted from 1.
  std::function<void(int)> onScript;
};

class FrameTick : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    Player::instance().reset();
    auto& reg = SymbolRegistry::instance();
    reg.clear();
    // A timeline of one frame with nothing placed on it. It is defined along with the class
    // because constructing a Logger needs both to be in place.
    reg.defineTimeline("Logger", timeline({{}}));
    reg.defineClass("Logger", [] { return std::make_shared<Logger>(); });
  }
  // The listeners are added after `setRoot`, which already constructs the root. The log after
  // `start` therefore begins with the root's hook.
  std::shared_ptr<Root> start(std::shared_ptr<TimelineDef> def) {
    auto root = std::make_shared<Root>(def);
    Player::instance().setRoot(root);
    for (const char* type : {Event::ENTER_FRAME, Event::FRAME_CONSTRUCTED, Event::EXIT_FRAME})
      root->addEventListener(type, Listener::withToken(root.get(), [](Event& e) { g_log.push_back("root:" + e.type()); }));
    return root;
  }
};

TEST_F(FrameTick, TwoPhaseRootConstruction) {
  auto root = start(timeline({{placeAt("Logger", "a", 1)}}));
  EXPECT_EQ(root->name(), "root1");
  EXPECT_EQ(Player::instance().stage()->name(), "");
  // Stops the test before entries 0 to 2 are read from a log that is too short.
  ASSERT_GE(g_log.size(), 4u);
  EXPECT_EQ(g_log[0], "root:hook");
  EXPECT_EQ(g_log[1], "root:onStage=yes children=0");
  EXPECT_EQ(g_log[2], "a:constructed");
  // Frame 1's scripts run in the first frame, not during construction.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "root:script1"), 0);
  Player::instance().runFrames(1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "root:script1"), 1);
}

TEST_F(FrameTick, PhasesOfOneFrame) {
  auto root = start(timeline({{placeAt("Logger", "a", 1)}, {placeAt("Logger", "b", 2)}}));
  // Frame 1 has to be shown first, so that "a" exists and its removal can be seen when frame 2
  // replaces it with "b".
  Player::instance().runFrames(1);  // frame 1
  g_log.clear();
  Player::instance().runFrames(1);  // frame 2
  std::vector<std::string> expected = {
      "a:removed",          "a:removedFromStage",   // 1. the old frame's children go
      "root:enterFrame",                           // 2.
      "b:constructed",      "b:added", "b:addedToStage",  // 3. the new ones come
      "root:frameConstructed",                     // 4.
      "root:script2",       "b:script1",           // 5. parent's script, then the child's
      "root:exitFrame",                            // 6.
  };
  EXPECT_EQ(g_log, expected);
}

TEST_F(FrameTick, ChildrenPersistAcrossFramesThatKeepTheirPlacement) {
  auto root = start(timeline({{placeAt("Logger", "a", 1, 1, 10, 0)},
                              {placeAt("Logger", "a", 1, 1, 20, 0)},
                              {placeAt("Logger", "a", 7, 1, 30, 0)}}));
  // Holding this pointer keeps the old instance alive, so a new one cannot get the same address
  // and pass for it later.
  auto first = root->getChildByName("a");
  Player::instance().runFrames(2);
  EXPECT_EQ(root->getChildByName("a"), first);
  EXPECT_EQ(first->x(), 20);  // the timeline moves it while no script has
  first->setX(99);
  // Frame 1 places the clip at x 10, so keeping 99 shows that the timeline no longer moves it
  // after the script's change.
  root->gotoAndStop(1);
  EXPECT_EQ(first->x(), 99);  // …and leaves it alone once a script did
  root->gotoAndStop(3);
  EXPECT_NE(root->getChildByName("a"), first);  // a new placement is a new instance
  EXPECT_EQ(root->getChildByName("a")->x(), 30);
}

TEST_F(FrameTick, GotoFromOutsideAScriptRunsAtOnce) {
  auto root = start(timeline({{}, {placeAt("Logger", "b", 2)}, {}}));
  Player::instance().runFrames(1);
  root->stop();
  g_log.clear();
  // Runs the rest of a frame immediately: construction, frameConstructed, scripts, exitFrame.
  // There is no enterFrame in the expected list, because no new frame tick began.
  root->gotoAndStop(2);
  std::vector<std::string> expected = {"b:constructed", "b:added",      "b:addedToStage",  "root:frameConstructed",
                                       "root:script2",  "b:script1",    "root:exitFrame"};
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(root->currentFrame(), 2);
  g_log.clear();
  root->gotoAndStop(2);  // the same frame: nothing runs again
  EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameTick, GotoFromTheClipsOwnScriptRunsWhenTheScriptReturns) {
  auto root = start(timeline({{}, {}, {}}, {{"start", 1}, {"end", 3}}));
  root->onScript = [&](int frame) {
    if (frame == 1) {
      // Inside its own script the clip only notes the target. `currentFrame()` still gives 1 on
      // the next line, and script3 runs after this script returns.
      root->gotoAndStop("end");
      g_log.push_back("after goto, frame " + std::to_string(root->currentFrame()));
    }
  };
  Player::instance().runFrames(1);
  std::vector<std::string> scripts;
  for (auto& l : g_log)
    if (l.rfind("root:script", 0) == 0 || l.rfind("after", 0) == 0) scripts.push_back(l);
  EXPECT_EQ(scripts, (std::vector<std::string>{"root:script1", "after goto, frame 1", "root:script3"}));
  EXPECT_EQ(root->currentFrame(), 3);
  EXPECT_EQ(root->currentLabel(), "end");
  EXPECT_FALSE(root->isPlaying());
}

TEST_F(FrameTick, PlayingTimelinesLoopAndLabelsResolve) {
  auto root = start(timeline({{}, {}, {}}, {{"a", 1}, {"c", 3}}));
  Player::instance().runFrames(1);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    Player::instance().runFrames(1);
    seen.push_back(root->currentFrame());
  }
  // The first run showed frame 1, so four more give 2, 3, then back to 1, then 2.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2}));
  EXPECT_EQ(root->currentLabel(), "a");  // the label in effect: the last one at or before the frame
  EXPECT_EQ(root->currentFrameLabel(), "");
  // A string holding a number is taken as a frame number and not as a label.
  root->gotoAndStop(Value("3"));
  EXPECT_EQ(root->currentFrame(), 3);
  EXPECT_THROW(root->gotoAndStop(Value("nowhere")), ArgumentError);
  // A number past the end does not throw, unlike an unknown label; the clip stands on its last
  // frame, 3.
  root->gotoAndStop(Value(99));
  EXPECT_EQ(root->currentFrame(), 3);
}

TEST_F(FrameTick, ErrorsInScriptsAndListenersAreReportedAndTheFrameGoesOn) {
  auto root = start(timeline({{}, {}}));
  root->onScript = [](int frame) {
    if (frame == 1) throw flash::TypeError("boom");
  };
  int exitFrames = 0;
  root->addEventListener(Event::EXIT_FRAME, Listener::withToken(&exitFrames, [&](Event&) { ++exitFrames; }));
  Player::instance().runFrames(1);
  ASSERT_EQ(Player::instance().uncaughtLog().size(), 1u);
  EXPECT_EQ(Player::instance().uncaughtLog()[0], "TypeError: boom");
  // The exit event still came after the script threw, so one failing script does not cut the frame
  // short.
  EXPECT_EQ(exitFrames, 1);

  // A handler on the root's uncaught-error events can suppress the report.
  std::string seen;
  root->loaderInfo()->uncaughtErrorEvents()->addEventListener(
      flash::events::UncaughtErrorEvent::UNCAUGHT_ERROR, Listener::withToken(&seen, [&](Event& e) {
        seen = static_cast<flash::events::UncaughtErrorEvent&>(e).message;
        e.preventDefault();
        e.stopPropagation();
      }));
  // An error thrown by a timer takes the same route as one from a script, so the handler above
  // sees it too.
  utils::Scheduler::instance().schedule(0, [] { throw flash::RangeError("late"); });
  Player::instance().runFrames(1);
  EXPECT_EQ(seen, "RangeError: late");
  // Still only the "boom" entry from the first frame; the suppressed error added none.
  EXPECT_EQ(Player::instance().uncaughtLog().size(), 1u);
}

TEST_F(FrameTick, EnterFrameReachesOffStageListenersInRegistrationOrder) {
  auto root = start(timeline({{}}));
  auto offStage = std::make_shared<Sprite>();
  auto onStage = std::make_shared<Sprite>();
  root->addChild(onStage);
  std::vector<std::string> order;
  // Registered first although it is never on the stage. An order taken from the display list could
  // not put it ahead of the other one.
  offStage->addEventListener(Event::ENTER_FRAME, Listener::withToken(&order, [&](Event&) { order.push_back("off"); }));
  onStage->addEventListener(Event::ENTER_FRAME, Listener::withToken(&order, [&](Event&) { order.push_back("on"); }));
  Player::instance().runFrames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"off", "on"}));
}

TEST_F(FrameTick, TimersInterleaveWithFramesOnTheVirtualClock) {
  start(timeline({{}}));
  std::vector<std::string> order;
  auto& clock = utils::Scheduler::instance();
  // Scheduled before the 10 ms timer but due after it, so the result shows that due time decides
  // and not the order of the calls.
  clock.schedule(50, [&] { order.push_back("t50@" + std::to_string(int(clock.now()))); });
  clock.schedule(10, [&] {
    order.push_back("t10@" + std::to_string(int(clock.now())));
    // A delay of 0 set from within a timer still runs at time 10, before the clock moves on to the
    // next frame.
    clock.schedule(0, [&] { order.push_back("t0@" + std::to_string(int(clock.now()))); });
  });
  auto stage = Player::instance().stage();
  stage->addEventListener(Event::ENTER_FRAME, Listener::withToken(&order, [&](Event&) {
                            order.push_back("frame@" + std::to_string(int(clock.now())));
                          }));
  // The clock stops at 70, between two frames, not at the last event at 66. The times are cut to
  // whole milliseconds for comparison.
  Player::instance().advance(70);
  EXPECT_EQ(order, (std::vector<std::string>{"frame@0", "t10@10", "t0@10", "frame@33", "t50@50", "frame@66"}));
  EXPECT_EQ(int(clock.now()), 70);
}

}  // namespace
