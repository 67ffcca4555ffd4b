/*
 * Runs tweens on a clock that the tests move by hand and checks the property values, callbacks and
 * errors frame by frame. A test creates tweens on a small sealed object, then calls frameAt, which
 * sets the Scheduler's time and lets the TweenEngine update once; callbacks add to a log, and
 * reported exceptions gather in a list. Scheduler and engine are shared by the whole process, so
 * the fixture resets them around each test, and tests that loop over cases call SetUp again for
 * each case. EaseValues is the exception: it calls the ease functions directly, without a clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"
#include "platform/core/Value.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenEngine.h"
#include "platform/tween/TweenLite.h"
#include "platform/tween/TweenMax.h"
#include "platform/utils/Scheduler.h"

using namespace flash;
using namespace flash::tween;
using flash::utils::Scheduler;

namespace {

// A sealed object with a few numeric properties, as a display object has.
class Puppet : public ScriptObject {
  FLASH_CLASS()
 public:
  // Makes the object sealed: a name that is not registered in classInfo, such as the "z" used in
  // the error test, cannot be added by writing to it.
  bool isDynamic() const override { return false; }
  // Several tests rely on these start values without setting them, for example the fade from alpha
  // 1 in VisibilityVars.
  double x = 0, y = 0, alpha = 1;
  bool visible = true;
};

// Registers each field under the name by which tween vars address it. The static is built on the
// first call and shared by all Puppets; a new field must be added here too before a tween can
// reach it.
ClassInfo& Puppet::classInfo() {
  static ClassInfo ci = ClassBuilder<Puppet>("tests::Puppet", &ScriptObject::classInfo())
                            .field("x", &Puppet::x)
                            .field("y", &Puppet::y)
                            .field("alpha", &Puppet::alpha)
                            .field("visible", &Puppet::visible)
                            .build();
  return ci;
}

using Factory = std::shared_ptr<TweenLite> (*)(std::shared_ptr<ScriptObject>, double, const Value&);

// Holds the target, the log and the reported errors. GoogleTest makes a new fixture for each test,
// so these start fresh there, but not when a test calls SetUp itself.
class TweenTest : public ::testing::Test {
 protected:
  // Safe to repeat within a test: it drops the running tweens and resets the clock. It leaves
  // clip, log and errors as they are, so tests that loop must set back what they use.
  void SetUp() override {
    Scheduler::instance().reset();
    TweenEngine::instance().reset();
    // Exceptions thrown by callbacks arrive here instead of ending the frame. The handler holds a
    // pointer to the fixture, which is why TearDown takes it out again.
    Scheduler::instance().setErrorHandler([this](std::exception_ptr e) { errors.push_back(e); });
  }
  void TearDown() override {
    // Tweens still running hold callbacks that point into this fixture, so they must go before it
    // is destroyed.
    TweenEngine::instance().reset();
    Scheduler::instance().setErrorHandler(nullptr);
  }
  // One frame at `ms`.
  static void frameAt(double ms) {
    // The time is set first, so that the update works with this frame's time and not the last
    // one's.
    Scheduler::instance().setNow(ms);
    TweenEngine::instance().update();
  }
  // A function value that logs its name and arguments.
  Value logger(const std::string& name) {
    // The name is captured by copy because the function outlives this call. Arguments follow the
    // name after a space each, so {1, "b"} given to "call" logs "call 1 b", and no arguments log
    // the bare name.
    return Value::function(name, [this, name](const ValueList& args) {
      std::string entry = name;
      for (const auto& a : args) entry += " " + a.toString();
      log.push_back(entry);
      return Value();
    });
  }
  // With this ease a property moves in proportion to time, so the expected values can be worked
  // out as start + change * progress.
  static Value linear() { return easeValue("Linear.easeNone"); }

  std::shared_ptr<Puppet> clip = std::make_shared<Puppet>();
  std::vector<std::string> log;
  std::vector<std::exception_ptr> errors;
};

// ---- Timing ----

TEST_F(TweenTest, PropertiesFollowTheClockAndEndExactly) {
  clip->x = 10;
  TweenLite::to(clip, 1, Value::object({{"x", 110}, {"y", "+=40"}, {"ease", linear()}}));
  EXPECT_EQ(clip->x, 10);  // nothing moves before the first frame
  struct Step {
    double ms, x, y;
  };
  // At 250 ms a quarter of the second has passed: x = 10 + 100 * 0.25 = 35. "+=40" is relative to
  // the start value 0, so y = 40 * 0.25 = 10.
  for (const Step& s : {Step{0, 10, 0}, Step{250, 35, 10}, Step{900, 100, 36}, Step{1000, 110, 40}}) {
    SCOPED_TRACE(s.ms);
    frameAt(s.ms);
    EXPECT_DOUBLE_EQ(clip->x, s.x);
    EXPECT_DOUBLE_EQ(clip->y, s.y);
  }
  // The tween leaves the engine in the same frame that writes its end values.
  EXPECT_EQ(TweenEngine::instance().activeCount(), 0u);

  // The default ease is a quadratic ease-out; the end value is exact.
  // (0.7 + (0.1 - 0.7) is not exactly 0.1 in floating point.)
  clip->alpha = 0.7;
  // Created at 1000 ms for 2 s, so the frame at 2000 is halfway. The quadratic ease-out gives 1 -
  // 0.5 * 0.5 = 0.75 there, and alpha is 0.7 - 0.6 * 0.75.
  TweenLite::to(clip, 2, Value::object({{"alpha", 0.1}}));
  frameAt(1000);
  frameAt(2000);
  EXPECT_DOUBLE_EQ(clip->alpha, 0.7 - 0.6 * 0.75);
  frameAt(3000);
  EXPECT_EQ(clip->alpha, 0.1);
}

TEST_F(TweenTest, DelayedTweensReadStartValuesWhenTheyStart) {
  // Moves the clock without a frame, so the tween is created at 100 ms. With the delay it starts
  // at 600 and ends at 1600.
  Scheduler::instance().setNow(100);
  TweenLite::to(clip, 1, Value::object({{"x", 100}, {"delay", 0.5}, {"ease", linear()}, {"onStart", logger("start")}}));
  frameAt(500);
  EXPECT_EQ(clip->x, 0);
  EXPECT_TRUE(log.empty());
  clip->x = 20;  // moved by someone else before the tween starts
  frameAt(600);
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  frameAt(1100);
  // Halfway from 20, the value found at the start, to 100. Had the start value been read at
  // creation, this would be 50.
  EXPECT_DOUBLE_EQ(clip->x, 60);
  frameAt(1600);
  EXPECT_EQ(clip->x, 100);
}

TEST_F(TweenTest, CallbacksRunInOrderWithTheirParamsAfterTheFinalValues) {
  // A value x does not take here, so it shows that onComplete has not run yet.
  double xAtComplete = -1;
  // Captures the test's locals by reference, which works because the frames that call it run
  // inside this test.
  Value onComplete = Value::function("done", [&](const ValueList& args) {
    xAtComplete = clip->x;
    log.push_back("complete " + args[0].toString() + " " + args[1].toString());
    return Value();
  });
  auto tween = TweenLite::to(clip, 1,
                             Value::object({{"x", 50},
                                            {"onStart", logger("start")},
                                            {"onStartParams", Value::array({"{self}"})},
                                            {"onUpdate", logger("update")},
                                            {"onComplete", onComplete},
                                            {"onCompleteParams", Value::array({7, "seven"})}}));
  frameAt(0);
  frameAt(999);
  EXPECT_EQ(xAtComplete, -1);
  frameAt(1000);
  frameAt(1500);
  EXPECT_EQ(xAtComplete, 50);
  // The frame at 0 gives both start and the first update, 999 the second, and 1000 the third
  // followed by complete; 1500 adds nothing. "{self}" in the params is replaced by the tween
  // itself.
  EXPECT_EQ(log, (std::vector<std::string>{"start [object TweenLite]", "update", "update", "update",
                                           "complete 7 seven"}));
  EXPECT_FALSE(tween->active());
}

TEST_F(TweenTest, ChainedTweenFromOnCompleteStartsNextFrameFromNow) {
  clip->alpha = 1;
  std::shared_ptr<TweenLite> second;
  // Creates a tween on the same target while the engine is in the middle of an update, which the
  // engine has to allow.
  Value fadeIn = Value::function("fadeIn", [&](const ValueList&) {
    second = TweenLite::to(clip, 1, Value::object({{"alpha", 1}, {"ease", linear()}, {"onStart", logger("start")}}));
    return Value();
  });
  TweenLite::to(clip, 1, Value::object({{"alpha", 0}, {"onComplete", fadeIn}}));
  frameAt(0);
  frameAt(1000);
  EXPECT_EQ(clip->alpha, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(log.empty());  // not run in the frame that created it
  // The finished first tween is gone and the new one is registered, though it has not started.
  EXPECT_EQ(TweenEngine::instance().activeCount(), 1u);
  frameAt(1500);
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  // The second tween counts from 1000 ms, when it was created, not from its first frame at 1500;
  // so it is halfway by now.
  EXPECT_DOUBLE_EQ(clip->alpha, 0.5);
  frameAt(2000);
  EXPECT_EQ(clip->alpha, 1);
}

TEST_F(TweenTest, ZeroDurationsAndDelayedCalls) {
  // Duration 0 without delay is done inside to(), onComplete included.
  TweenLite::to(clip, 0, Value::object({{"x", 5}, {"onComplete", logger("now")}}));
  EXPECT_EQ(clip->x, 5);
  EXPECT_EQ(log, std::vector<std::string>{"now"});
  EXPECT_EQ(TweenEngine::instance().activeCount(), 0u);

  // With a delay, or a delayed call, it waits for a frame.
  TweenLite::to(clip, 0, Value::object({{"x", 9}, {"delay", 0.25}}));
  // A delay of 0 is not the same as a duration of 0: the call still waits for the next frame, as
  // the log size checked below shows.
  TweenLite::delayedCall(0, logger("call0"));
  auto later = TweenLite::delayedCall(0.5, logger("call"), {1, "b"});
  EXPECT_EQ(log.size(), 1u);
  frameAt(0);
  EXPECT_EQ(log.back(), "call0");
  frameAt(250);
  EXPECT_EQ(clip->x, 9);
  frameAt(499);
  EXPECT_EQ(log.back(), "call0");
  frameAt(500);
  EXPECT_EQ(log.back(), "call 1 b");
  EXPECT_FALSE(later->active());

  // A delayed call can be cancelled by its function.
  Value fn = logger("cancelled");
  // Due at 600 ms, as the clock stands at 500. The same function value is kept in fn because the
  // call is found again by it.
  TweenLite::delayedCall(0.1, fn);
  TweenLite::killDelayedCallsTo(fn);
  frameAt(1000);
  EXPECT_EQ(log.back(), "call 1 b");
}

// from() swaps the ends: x jumps to the given 100 when the tween is created and runs back to the
// 20 it had before. Halfway it is at (100 + 20) / 2 = 60.
TEST_F(TweenTest, FromTweensShowTheGivenValuesAtOnceAndReturn) {
  clip->x = 20;
  TweenLite::from(clip, 1, Value::object({{"x", 100}, {"ease", linear()}}));
  EXPECT_EQ(clip->x, 100);
  frameAt(0);
  frameAt(500);
  EXPECT_DOUBLE_EQ(clip->x, 60);
  frameAt(1000);
  EXPECT_EQ(clip->x, 20);
}

TEST_F(TweenTest, FrameBasedTweensCountUpdates) {
  // With useFrames the duration 4 means four updates, not seconds.
  TweenLite::to(clip, 4, Value::object({{"x", 100}, {"useFrames", true}, {"ease", linear()}}));
  std::vector<double> xs;
  for (int i = 0; i < 5; ++i) {
    frameAt(0);  // the clock does not move; only frames count
    xs.push_back(clip->x);
  }
  // The first update already counts as one of the four and gives 25, whereas a timed tween shows
  // its start value at progress 0. The fifth changes nothing, as the tween has ended.
  EXPECT_EQ(xs, (std::vector<double>{25, 50, 75, 100, 100}));
}

TEST_F(TweenTest, PauseHoldsTheTweenAndResumeContinuesIt) {
  auto tween = TweenLite::to(clip, 1, Value::object({{"x", 100}, {"ease", linear()}}));
  frameAt(0);
  frameAt(250);
  // Paused with 250 ms done. The 500 ms up to resume() do not count, so at 1000 the tween has run
  // for 500 ms and its end moves from 1000 to 1500.
  tween->pause();
  frameAt(750);
  EXPECT_DOUBLE_EQ(clip->x, 25);
  tween->resume();
  frameAt(1000);
  EXPECT_DOUBLE_EQ(clip->x, 50);
  frameAt(1500);
  EXPECT_EQ(clip->x, 100);
  EXPECT_FALSE(tween->active());
}

TEST_F(TweenTest, RepeatAndYoyo) {
  TweenMax::to(clip, 1,
               Value::object({{"x", 100}, {"ease", linear()}, {"repeat", 1}, {"yoyo", true}, {"onRepeat", logger("repeat")},
                              {"onComplete", logger("complete")}}));
  struct Step {
    double ms, x;
  };
  // "repeat" counts the extra runs, so 1 makes two runs of 1 s. The second goes backwards: at 1250
  // it is a quarter done and x is 75, at 2000 it is back at 0. No frame falls on the turn at 1000;
  // the engine has to notice it at 1250.
  for (const Step& s : {Step{500, 50}, Step{1250, 75}, Step{1750, 25}, Step{2000, 0}}) {
    frameAt(s.ms);
    EXPECT_DOUBLE_EQ(clip->x, s.x) << s.ms;
  }
  // onRepeat runs once, between the two runs, and onComplete once, after the last.
  EXPECT_EQ(log, (std::vector<std::string>{"repeat", "complete"}));
}

TEST_F(TweenTest, VisibilityVars) {
  auto other = std::make_shared<Puppet>();
  TweenLite::to(clip, 1, Value::object({{"autoAlpha", 0}, {"ease", linear()}}));
  TweenLite::to(other, 1, Value::object({{"x", 10}, {"visible", false}}));
  frameAt(0);
  frameAt(500);
  EXPECT_DOUBLE_EQ(clip->alpha, 0.5);
  // Both "visible" and an autoAlpha of 0 switch the flag off at the end of the tween, so the
  // objects can still be seen halfway.
  EXPECT_TRUE(clip->visible);
  EXPECT_TRUE(other->visible);
  frameAt(1000);
  EXPECT_EQ(clip->alpha, 0);
  EXPECT_FALSE(clip->visible);
  EXPECT_FALSE(other->visible);

  TweenLite::to(clip, 1, Value::object({{"autoAlpha", 1}}));
  frameAt(1500);
  // Going up from 0, autoAlpha switches the flag on before the end: this frame is halfway through
  // the second tween.
  EXPECT_TRUE(clip->visible);
}

// ---- Bezier ----

TEST_F(TweenTest, SingleBezierPointIsAStraightTween) {
  // Runs the same change without a bezier beside it. Both use the default ease, and the values
  // must be equal to the last bit.
  auto straight = std::make_shared<Puppet>();
  clip->alpha = straight->alpha = 0;
  TweenLite::to(clip, 1, Value::object({{"bezier", Value::array({Value::object({{"alpha", 1}})})}}));
  TweenLite::to(straight, 1, Value::object({{"alpha", 1}}));
  for (double ms : {0, 100, 370, 640, 999}) {
    frameAt(ms);
    EXPECT_EQ(clip->alpha, straight->alpha) << ms;
    // Guards against two tweens that agree merely because neither moves.
    if (ms > 0) {
      EXPECT_GT(clip->alpha, 0) << ms;
    }
  }
  frameAt(1000);
  EXPECT_EQ(clip->alpha, 1);
}

TEST_F(TweenTest, BezierPathsPerProperty) {
  auto pt = [](std::initializer_list<std::pair<std::string, Value>> p) { return Value::object(p); };
  struct Sample {
    double ms, x, y;
  };
  // The samples are worked out by hand for a linear ease, from a start at (0, 0).
  struct Case {
    const char* label;
    Value points;
    std::vector<Sample> samples;
  };
  // The last point is the end, those before it are control points. In the first case x at progress
  // 0.25 is 2 * 0.25 * 0.75 * 100 + 0.25 * 0.25 * 100 = 43.75. In the second the path splits at
  // (100, 50), the middle of the two control points, and reaches it at 500 ms. In the third y has
  // one point, hence a straight line, while x has 300 as control and 200 as end.
  const std::vector<Case> cases = {
      {"one control point: a single quadratic segment",
       Value::array({pt({{"x", 100}, {"y", 0}}), pt({{"x", 100}, {"y", 100}})}),
       {{250, 43.75, 6.25}, {500, 75, 25}, {1000, 100, 100}}},
      {"two control points: through their midpoint",
       Value::array({pt({{"x", 100}, {"y", 0}}), pt({{"x", 100}, {"y", 100}}), pt({{"x", 0}, {"y", 100}})}),
       {{250, 75, 12.5}, {500, 100, 50}, {750, 75, 87.5}, {1000, 0, 100}}},
      {"each property takes the points that name it",
       Value::array({pt({{"x", 300}, {"y", 50}}), pt({{"x", 200}})}),
       {{500, 200, 25}, {1000, 200, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts the clock and engine over for this case; clip is the same object throughout, so its
    // position is put back by hand.
    SetUp();
    clip->x = clip->y = 0;
    // Puppet has no property for an angle; with orientToBezier set, the positions must still
    // follow the path to its end.
    TweenLite::to(clip, 1, Value::object({{"bezier", c.points}, {"ease", linear()}, {"orientToBezier", true}}));
    frameAt(0);
    for (const auto& s : c.samples) {
      frameAt(s.ms);
      EXPECT_DOUBLE_EQ(clip->x, s.x) << s.ms;
      EXPECT_DOUBLE_EQ(clip->y, s.y) << s.ms;
    }
    EXPECT_EQ(TweenEngine::instance().activeCount(), 0u);
  }
}

// ---- Overwriting and killing ----

TEST_F(TweenTest, OverwriteModes) {
  // A 1 s tween of x and y from 0 to 100; at 500 ms a second tween takes x
  // back to 0 over 250 ms. At 875 ms, after the second one ended:
  struct Case {
    const char* label;
    Factory factory;
    Value overwrite;  // undefined: the factory's default
    double x, y;
    // Whether the first tween still runs at 875 ms.
    bool firstActive;
  };
  // Left alone, the first tween would have both at 87.5 by 875 ms. 50 means it was stopped at 500
  // ms, and x at 0 means the second tween's end value stayed.
  const std::vector<Case> cases = {
      {"TweenLite default (all): the first dies at once", &TweenLite::to, Value(), 0, 50, false},
      {"true (all)", &TweenMax::to, true, 0, 50, false},
      {"TweenMax default (auto): only x is taken over", &TweenMax::to, Value(), 0, 87.5, true},
      {"2 (auto)", &TweenLite::to, 2, 0, 87.5, true},
      {"0 (none): the first moves x again", &TweenLite::to, 0, 87.5, 87.5, true},
      {"false (none)", &TweenMax::to, false, 87.5, 87.5, true},
      {"3 (concurrent)", &TweenLite::to, 3, 87.5, 87.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    clip->x = clip->y = 0;
    auto first = TweenLite::to(clip, 1, Value::object({{"x", 100}, {"y", 100}, {"ease", linear()}}));
    frameAt(0);
    frameAt(500);
    Value vars = Value::object({{"x", 0}, {"ease", linear()}});
    // An undefined value would not be the same as a missing one for certain, so the key is left
    // out to get the factory's default.
    if (!c.overwrite.isUndefined()) vars.set("overwrite", c.overwrite);
    c.factory(clip, 0.25, vars);
    // The time does not move, but the second tween gets its first frame, in which the auto mode
    // acts.
    frameAt(500);
    frameAt(750);
    // Where both tweens go on with x, the first would put it at 75 in this frame; 0 shows that the
    // newer one has the last word.
    EXPECT_EQ(clip->x, 0);
    frameAt(875);
    EXPECT_DOUBLE_EQ(clip->x, c.x);
    EXPECT_DOUBLE_EQ(clip->y, c.y);
    EXPECT_EQ(first->active(), c.firstActive);
  }
}

TEST_F(TweenTest, AutoOverwriteActsWhenTheNewTweenStarts) {
  auto first = TweenLite::to(clip, 1, Value::object({{"x", 100}, {"ease", linear()}, {"onComplete", logger("first")}}));
  frameAt(0);
  frameAt(500);
  // Delayed: the first keeps running until this one starts at 750.
  TweenMax::to(clip, 0.25, Value::object({{"x", 0}, {"delay", 0.25}, {"ease", linear()}}));
  frameAt(625);
  EXPECT_DOUBLE_EQ(clip->x, 62.5);
  EXPECT_TRUE(first->active());
  // In this frame the second tween starts from x = 75 and takes x over.
  frameAt(750);
  // All of its properties were taken over: it is dropped without completing.
  EXPECT_FALSE(first->active());
  frameAt(1000);
  EXPECT_EQ(clip->x, 0);
  // The first tween's end at 1000 ms has come, yet its onComplete did not run.
  EXPECT_TRUE(log.empty());
}

TEST_F(TweenTest, KillTweensOfStopsOrFinishesOnlyThatTarget) {
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    // Neither log nor clip is touched by SetUp, so the second pass clears them itself.
    SetUp();
    log.clear();
    clip->x = clip->alpha = 0;
    auto other = std::make_shared<Puppet>();
    TweenLite::to(clip, 1, Value::object({{"x", 100}, {"ease", linear()}, {"onComplete", logger("x")}}));
    // Still waiting for its delay when the kill comes, so both a running and a waiting tween are
    // covered. Without overwrite 0 it would remove the x tween, as TweenLite's default is to
    // overwrite all.
    TweenLite::to(clip, 2, Value::object({{"alpha", 1}, {"delay", 1}, {"overwrite", 0}, {"onComplete", logger("a")}}));
    TweenLite::to(other, 1, Value::object({{"x", 100}, {"onComplete", logger("other")}}));
    frameAt(0);
    frameAt(500);
    TweenLite::killTweensOf(clip, complete);
    // The one left is the tween of the other target.
    EXPECT_EQ(TweenEngine::instance().activeCount(), 1u);
    EXPECT_EQ(clip->x, complete ? 100 : 50);
    EXPECT_EQ(clip->alpha, complete ? 1 : 0);
    // When completing, even the tween that had not started jumps to its end value, and the
    // callbacks run in the order the tweens were created. A plain kill calls none.
    EXPECT_EQ(log, complete ? (std::vector<std::string>{"x", "a"}) : std::vector<std::string>{});
    frameAt(1000);
    EXPECT_EQ(log.back(), "other");
    EXPECT_EQ(other->x, 100);
  }
}

// ---- Errors ----

TEST_F(TweenTest, CallbackErrorsAreReportedAndTheEngineCarriesOn) {
  // The return type is spelled out because a body that just throws would give a function returning
  // void.
  Value thrower = Value::function("bad", [](const ValueList&) -> Value { throw Error("bad callback"); });
  TweenLite::to(clip, 1, Value::object({{"x", 100}, {"onUpdate", thrower}, {"onComplete", thrower}}));
  auto other = std::make_shared<Puppet>();
  TweenLite::to(other, 1, Value::object({{"x", 100}, {"onComplete", logger("other")}}));
  // A sealed target without the property: this tween is dropped.
  TweenLite::to(other, 1, Value::object({{"z", 1}, {"overwrite", 0}}));
  frameAt(0);
  frameAt(1000);
  EXPECT_EQ(clip->x, 100);
  EXPECT_EQ(other->x, 100);
  // The other target's tween completes although callbacks of an earlier tween threw in the same
  // frame.
  EXPECT_EQ(log, std::vector<std::string>{"other"});
  // update at 0 and 1000, complete at 1000, and the failed property write.
  EXPECT_EQ(errors.size(), 4u);
  EXPECT_EQ(TweenEngine::instance().activeCount(), 0u);
  // A missing target is the caller's mistake and is thrown from to() itself, not passed to the
  // error handler.
  EXPECT_THROW(TweenLite::to(nullptr, 1, Value::object({{"x", 1}})), TypeError);
}

// ---- Eases ----

TEST_F(TweenTest, EaseValues) {
  struct Case {
    const char* name;
    EaseFunction fn;
    double t, expected;  // ratio at progress t
  };
  using namespace ease;
  // An easeOut is its easeIn turned round, so at 0.5 the two add up to 1: Bounce gives 0.765625
  // and 0.234375. The in-out rows use 0.25 or 0.75, since 0.5 gives 0.5 for each of them. "Strong"
  // is a second name for the Quint functions.
  const std::vector<Case> cases = {
      {"Linear.easeNone", &Linear::easeNone, 0.3, 0.3},
      {"Quad.easeIn", &Quad::easeIn, 0.5, 0.25},
      {"Quad.easeOut", &Quad::easeOut, 0.5, 0.75},
      {"Quad.easeInOut", &Quad::easeInOut, 0.25, 0.125},
      {"Cubic.easeIn", &Cubic::easeIn, 0.5, 0.125},
      {"Cubic.easeOut", &Cubic::easeOut, 0.5, 0.875},
      {"Cubic.easeInOut", &Cubic::easeInOut, 0.75, 0.9375},
      {"Quart.easeIn", &Quart::easeIn, 0.5, 0.0625},
      {"Quart.easeOut", &Quart::easeOut, 0.5, 0.9375},
      {"Quint.easeOut", &Quint::easeOut, 0.5, 0.96875},
      {"Strong.easeIn", &Quint::easeIn, 0.5, 0.03125},
      {"Sine.easeIn", &Sine::easeIn, 0.5, 1 - std::sqrt(0.5)},
      {"Sine.easeOut", &Sine::easeOut, 0.5, std::sqrt(0.5)},
      {"Expo.easeIn", &Expo::easeIn, 0.5, 0.03125},
      {"Expo.easeOut", &Expo::easeOut, 0.5, 0.96875},
      {"Circ.easeIn", &Circ::easeIn, 0.5, 1 - std::sqrt(0.75)},
      {"Circ.easeOut", &Circ::easeOut, 0.5, std::sqrt(0.75)},
      {"Back.easeIn", &Back::easeIn, 0.5, -0.0876975},
      {"Back.easeOut", &Back::easeOut, 0.5, 1.0876975},
      {"Elastic.easeIn", &Elastic::easeIn, 0.5, -0.015625},
      {"Elastic.easeOut", &Elastic::easeOut, 0.5, 1.015625},
      {"Bounce.easeOut", &Bounce::easeOut, 0.5, 0.765625},
      {"Bounce.easeIn", &Bounce::easeIn, 0.5, 0.234375},
  };
  // Scaled so that misuse of b, c or d shows.
  const double b = 10, c = -4, d = 2;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Arguments are the elapsed time, start, change and duration. Quad.easeIn at half time gives
    // 10 - 4 * 0.25 = 9.
    EXPECT_NEAR(k.fn(k.t * d, b, c, d), b + c * k.expected, 1e-9);
    Value v = easeValue(k.name);
    EXPECT_NEAR(v.call({k.t * d, b, c, d}).toNumber(), b + c * k.expected, 1e-9);
    // Name, function value and C++ function must lead to one another, and both ways of making the
    // value must give equal ones.
    EXPECT_EQ(easeFunctionOf(v), k.fn);
    EXPECT_TRUE(v.strictEquals(easeValue(k.fn)));
  }

  // Every ease starts at b and ends at b + c; the in-out ones pass halfway at half time.
  for (std::string family : {"Linear", "Quad", "Cubic", "Quart", "Quint", "Sine", "Expo", "Circ", "Back", "Elastic",
                             "Bounce"}) {
    for (std::string kind : {".easeIn", ".easeOut", ".easeInOut"}) {
      SCOPED_TRACE(family + kind);
      EaseFunction fn = easeFunctionOf(easeValue(family + kind));
      // ASSERT leaves the test here, since the calls below would go through a null pointer.
      ASSERT_NE(fn, nullptr);
      EXPECT_NEAR(fn(0, b, c, d), b, 1e-9);
      EXPECT_NEAR(fn(d, b, c, d), b + c, 1e-9);
      if (kind == ".easeInOut") {
        EXPECT_NEAR(fn(d / 2, b, c, d), b + c / 2, 1e-9);
      }
    }
  }
  EXPECT_THROW(easeValue("Quad.easeSideways"), ReferenceError);

  // Extra parameters: Back's overshoot, Elastic's amplitude and period.
  EXPECT_DOUBLE_EQ(easeValue("Back.easeIn").call({0.5, 0, 1, 1, 0}).toNumber(), 0.125);
  // Amplitude 1 and period 0.5 give 1 - 1/32 = 0.96875. Without the extra parameters the same ease
  // gives 1.015625, as in the table.
  EXPECT_NEAR(easeValue("Elastic.easeOut").call({0.5, 0, 1, 1, 1, 0.5}).toNumber(), 0.96875, 1e-9);
}

TEST_F(TweenTest, EaseVarTakesValueFunctionsAndParams) {
  struct Case {
    const char* label;
    Value vars;
    double xAtHalf;
  };
  // Half of the 2 s duration has passed at the check. easeParams are handed over after the four
  // usual arguments, so 0 becomes Back's overshoot and leaves plain t cubed, 12.5. A string is not
  // looked up as an ease name, so the default's 75 results.
  const std::vector<Case> cases = {
      {"named C++ ease", Value::object({{"x", 100}, {"ease", easeValue("Circ.easeIn")}}),
       100 * (1 - std::sqrt(0.75))},
      {"C++ function wrapped", Value::object({{"x", 100}, {"ease", easeValue(&ease::Cubic::easeOut)}}), 87.5},
      {"script function",
       Value::object({{"x", 100},
                      {"ease", Value::function("half", [](const ValueList& a) {
                         return Value(a[1].toNumber() + a[2].toNumber() * (a[0].toNumber() / a[3].toNumber()) / 2);
                       })}}),
       25},
      {"easeParams", Value::object({{"x", 100}, {"ease", easeValue("Back.easeIn")}, {"easeParams", Value::array({0})}}),
       12.5},
      {"not a function: default", Value::object({{"x", 100}, {"ease", "Quad.easeIn"}}), 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    clip->x = 0;
    TweenLite::to(clip, 2, c.vars);
    frameAt(0);
    frameAt(1000);
    EXPECT_DOUBLE_EQ(clip->x, c.xAtHalf);
    frameAt(2000);
    // The script ease returns just 50 at the end, so this also shows that the end value is written
    // directly and not taken from the ease.
    EXPECT_EQ(clip->x, 100);
  }
}

}  // namespace
