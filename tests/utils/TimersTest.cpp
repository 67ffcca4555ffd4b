/*
 * Checks timeouts, intervals and Timer objects against a clock that the tests move by hand, so no
 * real waiting is involved. Both kinds of timer queue their calls in the one Scheduler instance; a
 * test sets the time, runs a turn, and compares the names its callbacks appended to a log.
 * Exceptions from callbacks go to an error handler that stores them. Because the scheduler
 * outlives a single test, the fixture resets it before and after, and leftover entries would show
 * up in pendingCount.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Value.h"
#include "platform/events/TimerEvent.h"
#include "platform/utils/Scheduler.h"
#include "platform/utils/Timer.h"
#include "platform/utils/Timers.h"

using namespace flash;
using namespace flash::utils;
using flash::events::Event;
using flash::events::Listener;
using flash::events::TimerEvent;

namespace {

// Collects what callbacks log and what they throw. Callbacks capture the fixture, so they must not
// outlive it.
class TimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scheduler::instance().reset();
    // The handler holds a pointer to this fixture, which is why TearDown has to take it out again
    // before the object goes away.
    Scheduler::instance().setErrorHandler([this](std::exception_ptr e) { errors.push_back(e); });
  }
  void TearDown() override {
    Scheduler::instance().reset();
    Scheduler::instance().setErrorHandler(nullptr);
  }
  // Moves the clock to `ms` and runs one turn of the loop.
  static void turnAt(double ms) {
    // Setting the time alone fires nothing; due callbacks run in runTurn, so the order of these
    // two calls matters.
    Scheduler::instance().setNow(ms);
    Scheduler::instance().runTurn();
  }
  std::string joined() const {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  std::vector<std::string> log;
  std::vector<std::exception_ptr> errors;
};

// ---- setTimeout / setInterval ----

TEST_F(TimersTest, FireInDueOrderWithTiesInCreationOrder) {
  setTimeout([this] { log.push_back("a"); }, 30);
  setTimeout([this] { log.push_back("b"); }, 10);
  setTimeout([this] { log.push_back("c"); }, 30);
  unsigned every = setInterval([this] { log.push_back("i"); }, 20);

  turnAt(5);
  EXPECT_EQ(joined(), "");
  // Turn by turn: 10 gives b, 20 gives i, 30 gives a and then c, which share a due time, and 40
  // gives i again.
  for (double t : {10, 20, 30, 40}) turnAt(t);
  EXPECT_EQ(joined(), "b i a c i");

  clearInterval(every);
  turnAt(100);
  EXPECT_EQ(joined(), "b i a c i");
  EXPECT_EQ(Scheduler::instance().pendingCount(), 0u);
}

TEST_F(TimersTest, ZeroDelayWaitsForTheNextTurn) {
  // The inner timeout is already due when it is created, yet it must wait for another turn.
  // Otherwise a callback that keeps rescheduling itself with delay 0 would never let its turn end.
  setTimeout(
      [this] {
        log.push_back("outer");
        setTimeout([this] { log.push_back("inner"); }, 0);
      },
      0);
  EXPECT_EQ(joined(), "");  // never synchronous
  // The clock has not moved since the reset; a further turn is enough for a zero delay.
  Scheduler::instance().runTurn();
  EXPECT_EQ(joined(), "outer");
  Scheduler::instance().runTurn();
  EXPECT_EQ(joined(), "outer inner");
}

TEST_F(TimersTest, ExtraArgumentsAreCopiedAndPassedOnEveryCall) {
  std::string label = "intro";
  setTimeout([this](int n, const std::string& s) { log.push_back(s + std::to_string(n)); }, 10, 7, label);
  unsigned id = setInterval(
      [this](std::string s, int n) {
        s += "!";  // the callee's copy; the stored argument stays as it was
        log.push_back(s + std::to_string(n));
      },
      10, label, 3);
  // Both timers hold their own copy of the label by now, so this change must not show up in the
  // log.
  label = "changed";
  turnAt(10);
  turnAt(20);
  clearInterval(id);
  EXPECT_EQ(joined(), "intro7 intro!3 intro!3");
}

TEST_F(TimersTest, ScriptFunctionValuesReceiveTheirArguments) {
  std::vector<ValueList> calls;
  Value fn = Value::function("f", [&calls](const ValueList& args) {
    calls.push_back(args);
    return Value();
  });
  setTimeoutValue(fn, 10, {1, "a"});
  unsigned id = setIntervalValue(fn, 15, {true});
  // The timeout fires at 10 and the interval at 15 and 30; it is cleared before 45, which makes
  // three recorded calls.
  turnAt(10);
  turnAt(15);
  turnAt(30);
  clearInterval(id);
  turnAt(45);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0][0].toNumber(), 1);
  EXPECT_EQ(calls[0][1].toString(), "a");
  EXPECT_TRUE(calls[1][0].asBool());
  EXPECT_EQ(calls[2].size(), 1u);

  // A value that cannot be called is refused when the timer is set, not later when it falls due.
  EXPECT_THROW(setTimeoutValue(Value(), 10), TypeError);
  EXPECT_THROW(setIntervalValue(Value(3), 10), TypeError);
}

TEST_F(TimersTest, ClearingStopsPendingCallsIncludingFromInsideCallbacks) {
  // Cleared before it is due.
  unsigned early = setTimeout([this] { log.push_back("cleared"); }, 10);
  clearTimeout(early);

  // One callback clears another that is due in the same turn.
  unsigned victim = 0;
  // The id is captured by reference because it is assigned only on the next statement. Both are
  // due at 20 and the older one runs first, so the victim must be dropped although its turn has
  // already begun.
  setTimeout([&] { log.push_back("first"); clearTimeout(victim); }, 20);
  victim = setTimeout([this] { log.push_back("victim"); }, 20);

  // An interval clears itself on its second call; a timeout clears itself (a no-op).
  unsigned self = 0;
  int calls = 0;
  // The callback needs its own id, which exists only once setInterval has returned; capturing self
  // by reference works because no callback runs before a later turn.
  self = setInterval(
      [&] {
        log.push_back("tick");
        if (++calls == 2) clearInterval(self);
      },
      20);
  unsigned once = 0;
  once = setTimeout([&] { clearTimeout(once); log.push_back("once"); }, 20);

  for (double t : {10, 20, 40, 60, 80}) turnAt(t);
  // At 20 come first, tick and once; at 40 the second tick clears the interval, so 60 and 80 add
  // nothing.
  EXPECT_EQ(joined(), "first tick once tick");
  EXPECT_EQ(Scheduler::instance().pendingCount(), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TimersTest, ClearingUnknownIdsLeavesOtherTimersAlone) {
  // A Timer queues in the same scheduler as the timeouts, so clearing by a guessed id must not
  // remove its entry.
  auto timer = std::make_shared<Timer>(10);
  int ticks = 0;
  timer->addEventListener(TimerEvent::TIMER, Listener::fromFunction([&](Event&) { ++ticks; }));
  timer->start();
  // None of these was handed out by setTimeout or setInterval.
  for (unsigned id = 0; id < 8; ++id) {
    clearTimeout(id);
    clearInterval(id);
  }
  turnAt(10);
  EXPECT_EQ(ticks, 1);

  // Nor is an id that went stale when the scheduler was reset.
  unsigned stale = setTimeout([] {}, 10);
  timer->stop();
  Scheduler::instance().reset();
  auto next = std::make_shared<Timer>(10);
  next->addEventListener(TimerEvent::TIMER, Listener::fromFunction([&](Event&) { ++ticks; }));
  // This timer queues its call after the reset. Clearing the stale id must not cancel it, even if
  // the scheduler were to number its entries afresh.
  next->start();
  clearTimeout(stale);
  turnAt(10);
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimersTest, ErrorsInCallbacksAreReportedAndLaterTimersStillRun) {
  setTimeout([] { throw Error("boom"); }, 10);
  setTimeout([this] { log.push_back("after"); }, 10);
  turnAt(10);
  // An assertion that ends the test on failure, because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(errors[0]), Error);
  EXPECT_EQ(joined(), "after");
}

// ---- Timer ----

class TimerTest : public TimersTest {
 protected:
  // Logs "timer<count>" and "complete" events of `t`, running `onTimer` after logging a TIMER.
  void watch(Timer& t, std::function<void(Timer&)> onTimer = nullptr) {
    // The timer is captured by reference, so it must outlive its listeners' calls. A shared
    // pointer to it held in its own listener would form a cycle and keep it alive.
    t.addEventListener(TimerEvent::TIMER, Listener::fromFunction([this, &t, onTimer](Event& e) {
                         EXPECT_NE(dynamic_cast<TimerEvent*>(&e), nullptr);
                         // The count already includes the current tick, so the first event logs
                         // timer1. Logging comes before onTimer, which may reset the count.
                         log.push_back("timer" + std::to_string(t.currentCount()));
                         if (onTimer) onTimer(t);
                       }));
    t.addEventListener(TimerEvent::TIMER_COMPLETE,
                       Listener::fromFunction([this](Event&) { log.push_back("complete"); }));
  }
};

TEST_F(TimerTest, CountsTicksAndCompletesAfterRepeatCount) {
  auto t = std::make_shared<Timer>(100, 3);
  watch(*t);
  EXPECT_FALSE(t->running());
  t->start();
  EXPECT_TRUE(t->running());
  // 99 is one millisecond early and fires nothing; 400 and 500 show that no tick follows the
  // third.
  for (double ms : {99, 100, 200, 300, 400, 500}) turnAt(ms);
  EXPECT_EQ(joined(), "timer1 timer2 timer3 complete");
  EXPECT_FALSE(t->running());
  EXPECT_EQ(t->currentCount(), 3);
  EXPECT_EQ(Scheduler::instance().pendingCount(), 0u);

  // Starting again after completion without a reset: one more tick, complete again.
  t->start();
  turnAt(600);
  EXPECT_EQ(joined(), "timer1 timer2 timer3 complete timer4 complete");

  t->reset();
  EXPECT_EQ(t->currentCount(), 0);
  t->start();
  turnAt(700);
  EXPECT_EQ(log.back(), "timer1");
}

TEST_F(TimerTest, ListenersMayStopResetOrRestartTheTimer) {
  struct Case {
    const char* label;
    int repeatCount;
    std::function<void(Timer&)> onTimer;
    const char* expected;
    // The count and running state after the turn at 1000, which tell a stop (count kept) from a
    // reset (count 0).
    int finalCount;
    bool running;
  };
  const std::vector<Case> cases = {
      {"stop on the second tick", 0, [](Timer& t) { if (t.currentCount() == 2) t.stop(); },
       "timer1 timer2", 2, false},
      {"stop on the last tick: no completion", 2, [](Timer& t) { if (t.currentCount() == 2) t.stop(); },
       "timer1 timer2", 2, false},
      {"reset on the last tick: no completion", 2, [](Timer& t) { if (t.currentCount() == 2) t.reset(); },
       "timer1 timer2", 0, false},
      {"reset and start: counts again", 2,
       [](Timer& t) {
         // The delay doubles as a marker that this has happened once: 101 fails the test on the
         // second round, which can then complete. The restart at 200 is due at 301, so it fires in
         // the turn at 400.
         if (t.currentCount() == 2 && t.delay() == 100) {
           t.reset();
           t.setDelay(101);
           t.start();
         }
       },
       "timer1 timer2 timer1 timer2 complete", 2, false},
      {"lowering repeatCount stops without completion", 0,
       [](Timer& t) { if (t.currentCount() == 2) t.setRepeatCount(1); }, "timer1 timer2", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Run by hand for each case so that the clock starts from 0 again and no entry is left over.
    // It does not empty the log, hence the separate clear.
    SetUp();
    log.clear();
    auto t = std::make_shared<Timer>(100, c.repeatCount);
    watch(*t, c.onTimer);
    t->start();
    for (int ms = 100; ms <= 1000; ms += 100) turnAt(ms);
    EXPECT_EQ(joined(), c.expected);
    EXPECT_EQ(t->currentCount(), c.finalCount);
    EXPECT_EQ(t->running(), c.running);
  }
}

TEST_F(TimerTest, NewDelayRestartsTheCurrentInterval) {
  auto t = std::make_shared<Timer>(100);
  std::vector<double> at;
  t->addEventListener(TimerEvent::TIMER,
                      Listener::fromFunction([&](Event&) { at.push_back(Scheduler::instance().now()); }));
  t->start();
  // Moves the time without running a turn. The new delay counts from here, so the first tick is
  // due at 50 + 200 = 250, neither at 100 as first planned nor at 200 as counted from the start.
  Scheduler::instance().setNow(50);
  t->setDelay(200);
  EXPECT_EQ(t->delay(), 200);
  for (int ms = 100; ms <= 700; ms += 50) turnAt(ms);
  EXPECT_EQ(at, (std::vector<double>{250, 450, 650}));

  // A stopped timer just takes the value.
  t->stop();
  // Had this restarted the timer, the turn at 1000 would add a fourth entry.
  t->setDelay(10);
  turnAt(1000);
  EXPECT_EQ(at.size(), 3u);
}

TEST_F(TimerTest, DelayOutOfRangeThrowsRangeError) {
  // NaN fails both < and > comparisons, so a range check has to deal with it explicitly or be
  // written so that it falls on the refusing side.
  const double bad[] = {-1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  Timer t(10);
  for (double d : bad) {
    SCOPED_TRACE(d);
    try {
      t.setDelay(d);
      ADD_FAILURE() << "no error";
    } catch (const RangeError& e) {
      EXPECT_EQ(e.errorID(), 2066);
      EXPECT_STREQ(e.what(), "Error #2066: The Timer delay specified is out of range.");
    }
    // The constructor applies the same range rule. The braces matter: Timer(d) as a statement
    // would declare a new variable named d.
    EXPECT_THROW(Timer{d}, RangeError);
  }
  // A refused delay leaves the earlier value in place.
  EXPECT_EQ(t.delay(), 10);
}

TEST_F(TimerTest, DestroyedTimersNeverFire) {
  int ticks = 0;
  auto t = std::make_shared<Timer>(10);
  t->addEventListener(TimerEvent::TIMER, Listener::fromFunction([&](Event&) { ++ticks; }));
  t->start();
  // This drops the shared pointer and destroys the timer; it is not Timer::reset. Destruction has
  // to take the queued call with it.
  t.reset();
  EXPECT_EQ(Scheduler::instance().pendingCount(), 0u);
  turnAt(20);
  EXPECT_EQ(ticks, 0);

  // A listener dropping the last reference to its own timer.
  auto holder = std::make_shared<Timer>(10, 1);
  holder->addEventListener(TimerEvent::TIMER, Listener::fromFunction([&](Event&) {
                             ++ticks;
                             // Releases the timer while its own event is being dispatched, so the
                             // code that called the listener must cope with the test's last
                             // reference being gone. The capture is by reference, since a copy of
                             // the pointer would keep the timer alive.
                             holder.reset();
                           }));
  holder->start();
  turnAt(30);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(Scheduler::instance().pendingCount(), 0u);
}

TEST_F(TimerTest, ListenerErrorsAreReportedAndTheTimerCarriesOn) {
  auto t = std::make_shared<Timer>(10, 2);
  t->addEventListener(TimerEvent::TIMER, Listener::fromFunction([](Event&) { throw Error("bad listener"); }));
  watch(*t);
  t->start();
  turnAt(10);
  turnAt(20);
  // One error for each of the two ticks: a throwing listener neither stops the count nor prevents
  // completion.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(log.back(), "complete");
}

TEST_F(TimerTest, ReflectionReadsAndWritesProperties) {
  auto t = std::make_shared<Timer>(100, 2);
  // The value refers to the same timer rather than to a copy, so changes made through v are
  // visible through t.
  Value v(t);
  EXPECT_EQ(getQualifiedClassName(v), "flash.utils::Timer");
  v.set("delay", 250);
  EXPECT_EQ(t->delay(), 250);
  v.callMethod("start");
  EXPECT_TRUE(v.get("running").toBoolean());
  turnAt(250);
  EXPECT_EQ(v.get("currentCount").toNumber(), 1);
  EXPECT_EQ(v.get("repeatCount").toNumber(), 2);
  // Writing by name goes through the same range check as setDelay.
  EXPECT_THROW(v.set("delay", -5), RangeError);
}

}  // namespace
