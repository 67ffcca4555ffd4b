/*
 * Checks named timers, stopwatches and deferred calls against the player's clock, which the tests
 * move by hand with advance or runFrames, so expected times are exact. Callbacks append a tag with
 * the time or frame to a log, and the tests compare that log with what should have run. TimerUtil
 * and CallLater keep state for the whole process, so the fixture resets both before and after each
 * test.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Player.h"
#include "shell/CallLater.h"
#include "shell/TimerUtil.h"

using flash::Value;
using flash::ValueList;
using flash::runtime::Player;
using quillhaven::core::CallLater;
using quillhaven::core::TimerUtil;

namespace {

class NamedTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    TimerUtil::reset();
    CallLater::reset();
  }
  void TearDown() override {
    TimerUtil::reset();
    CallLater::reset();
  }
  std::vector<std::string> log;
  // An entry reads tag, arguments, then time, as in "three:x@100". The callback holds a pointer to
  // the fixture, so TearDown must drop timers still pending before the fixture goes.
  TimerUtil::Callback logAs(const std::string& tag) {
    return [this, tag](const ValueList& args) {
      std::string s = tag;
      for (auto& a : args) s += ":" + a.toString();
      log.push_back(s + "@" + std::to_string(int(Player::instance().now())));
    };
  }
};

TEST_F(NamedTimers, OneShotRepeatsAndReplacement) {
  // Uses the defaults, which are one run after 200 ms, as the "once@200" entry below shows.
  TimerUtil::setTimer("once", logAs("once"));
  TimerUtil::setTimer("three", logAs("three"), 100, 3, {Value("x")});
  // A count of -2 sets no end, so the timer runs until it is cleared.
  TimerUtil::setTimer("forever", logAs("forever"), 150, -2);
  TimerUtil::setTimer("swap", logAs("first"), 1000);
  Player::instance().advance(500);
  // Set at 500 ms, this is due at 1500. The one it replaces was due at 1000, inside the advance
  // that follows, so it would show up if it were still alive.
  TimerUtil::setTimer("swap", logAs("second"), 1000);  // replaces the first, which never fires
  Player::instance().advance(1000);
  auto count = [&](const std::string& prefix) {
    return std::count_if(log.begin(), log.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("once@200"), 1);
  EXPECT_EQ(count("three:x@"), 3);
  EXPECT_EQ(count("forever@"), 10);  // every 150 ms for 1500 ms
  EXPECT_EQ(count("first"), 0);
  EXPECT_EQ(count("second@1500"), 1);
  EXPECT_FALSE(TimerUtil::has("once"));
  EXPECT_FALSE(TimerUtil::has("three"));
  EXPECT_TRUE(TimerUtil::has("forever"));
  TimerUtil::clear("forever");
  TimerUtil::clear("nobody");  // ignored
  Player::instance().advance(1000);
  EXPECT_EQ(count("forever@"), 10);
}

TEST_F(NamedTimers, ACallbackMaySetATimerUnderItsOwnName) {
  TimerUtil::setTimer("again", [&](const ValueList&) {
    log.push_back("first");
    // Runs inside the callback at 200 ms, so the new timer is due at 300. Cleaning up the finished
    // one-shot must not take away the timer just set under the same name.
    TimerUtil::setTimer("again", logAs("second"), 100);
  });
  Player::instance().advance(250);
  EXPECT_TRUE(TimerUtil::has("again"));
  Player::instance().advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second@300"}));
  EXPECT_FALSE(TimerUtil::has("again"));
}

TEST_F(NamedTimers, UnnamedTimersNeverCollide) {
  // An empty name does not count as a shared one: if it did, each call would replace the last and
  // the log would hold 1 entry, not 50.
  for (int i = 0; i < 50; ++i) TimerUtil::setTimer("", logAs("t"), 10);
  Player::instance().advance(20);
  EXPECT_EQ(log.size(), 50u);
}

TEST_F(NamedTimers, Stopwatches) {
  EXPECT_EQ(TimerUtil::getTimer("none"), 0u);
  TimerUtil::resetTimer("w");
  Player::instance().advance(120);
  // Passing true restarts the stopwatch after reading it, so the next reading is 30 and not 150.
  EXPECT_EQ(TimerUtil::getTimer("w", true), 120u);
  Player::instance().advance(30);
  EXPECT_EQ(TimerUtil::getTimer("w"), 30u);
  EXPECT_EQ(TimerUtil::getTimer("none"), 0u);
}

TEST_F(NamedTimers, CallLaterRunsOnePerFrameAndCallOnceKeepsTheLastArguments) {
  Player::instance().setRoot(std::make_shared<flash::display::MovieClip>());
  auto fn = [this](const std::string& tag) {
    return Value::function(tag, [this, tag](const ValueList& a) {
      log.push_back(tag + (a.empty() ? "" : ":" + a[0].toString()) + "#" +
                    std::to_string(Player::instance().frameCount()));
      return Value();
    });
  };
  auto& cl = CallLater::instance();
  cl.callLater(fn("a"));
  cl.callLater(fn("b"));
  cl.callLater(fn("c"));
  Value once = fn("once");
  cl.callOnce(once, {Value(1)});
  // The same function value again replaces the waiting arguments rather than adding a second call,
  // so it runs once, with 2.
  cl.callOnce(once, {Value(2)});
  Player::instance().runFrames(4);
  // The callOnce function does not use up a place in the queue: it runs in frame 0 together with
  // "a". "b" and "c" take a frame each, and the fourth frame finds nothing to run.
  EXPECT_EQ(log, (std::vector<std::string>{"once:2#0", "a#0", "b#1", "c#2"}));

  CallLater::reset(true);
  log.clear();
  CallLater::instance().callLater(fn("now"));
  EXPECT_EQ(log.size(), 1u);  // immediate: synchronous
}

}  // namespace
