/*
 * Turns a `vars` object into timed writes to a target's properties, and runs delayed calls through
 * the same machinery. The static creators hand a new tween to launch(), which reads the vars,
 * works out start and length in clock units and registers it with the TweenEngine. The engine then
 * calls advance() each frame, which reads the start values once the delay is over, unless that was
 * done earlier, and turns elapsed time into an eased ratio for render() to write. An ended tween
 * never becomes active again, and the state is tested again after onStart and onUpdate because
 * script code may end the tween there.
 */
#include "platform/tween/TweenLite.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <unordered_set>

#include "platform/core/Error.h"
#include "platform/tween/TweenEngine.h"
#include "platform/utils/Scheduler.h"

namespace flash::tween {

namespace {

// Entries of `vars` that are not properties of the target.
bool isSpecialVar(std::string_view name) {
  // The views point at string literals, which live as long as the program, so the set can hold
  // them without copies.
  static const std::unordered_set<std::string_view> names = {
      // timing, easing and callbacks
      "delay", "ease", "easeParams", "useFrames", "immediateRender", "overwrite", "paused", "reversed",
      "runBackwards", "timeScale", "startAt", "data", "persist", "renderOnStart", "onInit", "onInitParams",
      "onStart", "onStartParams", "onStartScope", "onStartListener", "onUpdate", "onUpdateParams",
      "onUpdateScope", "onUpdateListener", "onComplete", "onCompleteParams", "onCompleteScope",
      "onCompleteListener", "onRepeat", "onRepeatParams", "onRepeatScope", "onReverseComplete",
      "onReverseCompleteParams", "onReverseCompleteScope", "repeat", "repeatDelay", "yoyo",
      // handled separately
      "bezier", "autoAlpha", "visible",
      // visual extras, accepted and ignored
      "bezierThrough", "orientToBezier", "motionBlur", "blurFilter", "glowFilter", "dropShadowFilter",
      "bevelFilter", "colorMatrixFilter", "colorTransform", "tint", "removeTint", "hexColors", "shortRotation",
      "frame", "frameLabel", "volume", "soundTransform", "transformAroundCenter", "transformAroundPoint",
      "transformMatrix", "roundProps", "quaternions", "scrollRect", "setSize", "endArray", "physics2D",
      "physicsProps", "throwProps", "dynamicProps", "cacheAsBitmap"};
  return names.count(name) != 0;
}

bool isTweenable(const Value& v) { return v.isNumber() || v.isString(); }

ValueList listOf(const Value& v) { return v.isArray() ? v.asArray()->items : ValueList{}; }

// A number is where the property goes; a text is an offset from `start`.
double resolve(double start, const Value& spec) {
  // With a start of 100, the number 20 gives 20, "+=20" gives 120, "-=20" gives 80 and a bare "20"
  // gives 120.
  if (!spec.isString()) return spec.toNumber();
  std::string_view s = spec.asString();
  if (s.size() >= 2 && s[1] == '=' && (s[0] == '+' || s[0] == '-')) {
    double delta = stringToNumber(s.substr(2));
    return s[0] == '+' ? start + delta : start - delta;
  }
  return start + stringToNumber(s);
}

TweenLite::Overwrite parseOverwrite(const Value& v, TweenLite::Overwrite fallback) {
  using O = TweenLite::Overwrite;
  if (v.isUndefined()) return fallback;
  if (v.isBool()) return v.asBool() ? O::All : O::None;
  if (v.isString()) {
    const std::string& s = v.asString();
    if (s == "all" || s == "true") return O::All;
    if (s == "auto") return O::Auto;
    if (s == "concurrent") return O::Concurrent;
    if (s == "none" || s == "false") return O::None;
  }
  // A text that matched no name above also ends up here and is judged by its integer value.
  switch (v.toInt()) {
    case 1:
      return O::All;
    case 2:
      return O::Auto;
    case 3:
      return O::Concurrent;
    default:
      return O::None;
  }
}

}  // namespace

ClassInfo& TweenLite::classInfo() {
  // Built once, on first use. Only `paused` is given a setter, which goes through pause() and
  // resume() so the clock stays right.
  static ClassInfo ci = ClassBuilder<TweenLite>("flash.tween::TweenLite", &ScriptObject::classInfo())
                            .prop("target", &TweenLite::target)
                            .prop("duration", &TweenLite::duration)
                            .prop("delay", &TweenLite::delay)
                            .prop("vars", &TweenLite::vars)
                            .prop("active", &TweenLite::active)
                            .prop("paused", &TweenLite::paused, &TweenLite::setPaused)
                            .method("kill", &TweenLite::kill)
                            .method("complete", &TweenLite::complete)
                            .method("pause", &TweenLite::pause)
                            .method("resume", &TweenLite::resume)
                            .build();
  return ci;
}

// The comparison turns a negative or NaN duration into 0, so later code can rely on seconds_ >= 0.
TweenLite::TweenLite(Key, std::shared_ptr<ScriptObject> target, double seconds, Value vars)
    : target_(std::move(target)), vars_(std::move(vars)), seconds_(seconds > 0 ? seconds : 0) {}

// ---- Creation ----

std::shared_ptr<ScriptObject> TweenLite::checkedTarget(std::shared_ptr<ScriptObject> target) {
  // Thrown while the arguments of launch() are still being built, so no tween has been registered
  // by then.
  if (!target) throw TypeError("Cannot tween a null object.");
  return target;
}

std::shared_ptr<TweenLite> TweenLite::to(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars) {
  return launch(std::make_shared<TweenLite>(Key{}, checkedTarget(std::move(target)), seconds, vars), Mode::To,
                Overwrite::All, false);
}

std::shared_ptr<TweenLite> TweenLite::from(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars) {
  return launch(std::make_shared<TweenLite>(Key{}, checkedTarget(std::move(target)), seconds, vars), Mode::From,
                Overwrite::All, false);
}

std::shared_ptr<TweenLite> TweenLite::delayedCall(double delay, const Value& fn, ValueList params, bool useFrames) {
  // The call is described as ordinary vars so that readVars() needs no separate path. It has no
  // target and a duration of 0, so the first advance() past the delay finishes it and fires
  // onComplete.
  Value vars = Value::object({{"delay", delay},
                              {"onComplete", fn},
                              {"onCompleteParams", Value::array(std::move(params))},
                              {"useFrames", useFrames}});
  return launch(std::make_shared<TweenLite>(Key{}, nullptr, 0, std::move(vars)), Mode::Call, Overwrite::None, false);
}

std::shared_ptr<TweenLite> TweenLite::launch(std::shared_ptr<TweenLite> tween, Mode mode, Overwrite defaultOverwrite,
                                             bool allowRepeat) {
  TweenLite& t = *tween;
  // Must come first: clockNow() and scale() depend on useFrames_, and the delay, overwrite and
  // paused settings are used below.
  t.readVars(mode, defaultOverwrite, allowRepeat);
  double now = t.clockNow();
  // On the ms clock, a delay of 0.5 and a duration of 0.25 created at 2000 give startAt_ 2500 and
  // length_ 250.
  t.startAt_ = now + t.delay_ * t.scale();
  t.length_ = t.seconds_ * t.scale();
  // For a tween created paused, resume() shifts the start by the time since creation, so its whole
  // delay still lies ahead.
  t.pausedAt_ = now;

  auto& engine = TweenEngine::instance();
  // "All" takes effect at creation, even if this tween has a long delay; "auto" waits for
  // initialize().
  if (t.overwrite_ == Overwrite::All && t.target_) engine.killOthers(t);
  engine.add(tween);
  if (t.immediateRender_ && !t.paused_) {
    if (t.length_ <= 0 && t.delay_ <= 0) {
      t.advance();  // nothing to wait for: done before returning
    } else {
      // The state stays Waiting, so onStart still fires on the first advance() past the delay, but
      // the start values are now fixed and won't be read again.
      t.initialize();
      t.render(0);
    }
  }
  return tween;
}

void TweenLite::readVars(Mode mode, Overwrite defaultOverwrite, bool allowRepeat) {
  mode_ = mode;
  auto get = [this](std::string_view name) { return vars_.isObject() ? vars_.get(name) : Value(); };

  double d = get("delay").toNumber();
  // NaN fails the comparison too and counts as no delay.
  delay_ = d > 0 ? d : 0;
  useFrames_ = get("useFrames").toBoolean();

  Value ease = get("ease");
  easeParams_ = listOf(get("easeParams"));
  if (ease.isFunction()) {
    // One of ours runs directly, unless it is given extra parameters.
    EaseFunction native = easeFunctionOf(ease);
    // A native ease is called through its plain pointer, which takes just four arguments; extra
    // parameters need the Value form. If `ease` is not a function, ease_ keeps its default.
    if (native && easeParams_.empty())
      ease_ = native;
    else
      easeValue_ = ease;
  }

  onStart_ = {get("onStart"), listOf(get("onStartParams"))};
  onUpdate_ = {get("onUpdate"), listOf(get("onUpdateParams"))};
  onComplete_ = {get("onComplete"), listOf(get("onCompleteParams"))};

  // With immediateRender_ off, launch() never runs the call itself, so even a zero delay waits for
  // an engine update.
  if (mode == Mode::Call) {
    overwrite_ = Overwrite::None;
    immediateRender_ = false;
  } else {
    overwrite_ = parseOverwrite(get("overwrite"), defaultOverwrite);
    Value immediate = get("immediateRender");
    immediateRender_ = immediate.isUndefined() ? (mode == Mode::From || (seconds_ == 0 && delay_ == 0))
                                               : immediate.toBoolean();
  }
  paused_ = get("paused").toBoolean();

  // Without allowRepeat these entries are ignored and repeat_ stays 0, which sends advance() down
  // its single-cycle path.
  if (allowRepeat) {
    repeat_ = get("repeat").toInt();
    double rd = get("repeatDelay").toNumber();
    repeatDelay_ = rd > 0 ? rd * scale() : 0;
    yoyo_ = get("yoyo").toBoolean();
    onRepeat_ = {get("onRepeat"), listOf(get("onRepeatParams"))};
  }

  if (!target_ || !vars_.isObject()) return;
  Value visible = get("visible");
  if (!visible.isUndefined()) visibleAtEnd_ = visible.toBoolean();

  for (const auto& [name, value] : vars_.asObject()->dynamicProperties())
    if (!isSpecialVar(name) && isTweenable(value)) propNamed(name).end = value;

  Value autoAlpha = get("autoAlpha");
  // Read after the plain entries, so autoAlpha replaces the end value of an `alpha` given beside
  // it.
  if (isTweenable(autoAlpha)) {
    Prop& alpha = propNamed("alpha");
    alpha.end = autoAlpha;
    alpha.autoAlpha = true;
  }

  Value bezier = get("bezier");
  if (bezier.isArray()) {
    // Points {x:10, y:0} and {x:20, y:40} give x the path 10, 20 and y the path 0, 40. A point
    // lacking a property adds nothing to that property's path, so path lengths can differ.
    for (const Value& point : bezier.asArray()->items) {
      if (!point.isObject()) continue;
      ScriptObject& p = *point.asObject();
      std::vector<std::pair<std::string, Value>> entries = p.dynamicProperties();
      // A point of a class with registered coordinates.
      for (const char* axis : {"x", "y"})
        if (p.getClassInfo().findProperty(axis)) entries.emplace_back(axis, p.getProperty(axis));
      for (const auto& [name, value] : entries)
        if (isTweenable(value)) propNamed(name).path.push_back(value);
    }
  }
}

// Finds the entry or appends a new one. The reference is good only until the next call, since
// growing props_ may move its elements.
TweenLite::Prop& TweenLite::propNamed(const std::string& name) {
  for (Prop& p : props_)
    if (p.name == name) return p;
  props_.push_back(Prop{});
  props_.back().name = name;
  return props_.back();
}

// ---- Running ----

double TweenLite::clockNow() const {
  return useFrames_ ? static_cast<double>(TweenEngine::instance().frame()) : utils::Scheduler::instance().now();
}

void TweenLite::initialize() {
  initialized_ = true;
  if (!target_) return;
  for (Prop& p : props_) {
    // Read when the tween starts, not when it is created, so a delayed tween sets off from
    // whatever the property holds by then.
    double start = target_->getProperty(p.name).toNumber();
    p.controls.clear();
    if (p.path.empty()) {
      p.endValue = resolve(start, p.end);
    } else {
      // Offsets count from the start value, not from the previous point: from 100, the texts "10",
      // "20" give the control 110 and the end 120.
      for (size_t i = 0; i + 1 < p.path.size(); ++i) p.controls.push_back(resolve(start, p.path[i]));
      p.endValue = resolve(start, p.path.back());
    }
    p.startValue = start;
    // The current value becomes the end. The controls are reversed as well, so the curve is
    // followed from its last point back.
    if (mode_ == Mode::From) {
      std::swap(p.startValue, p.endValue);
      std::reverse(p.controls.begin(), p.controls.end());
    }
  }
  // Needs props_ filled and runs only now, so a waiting tween takes nothing from the others before
  // it starts.
  if (overwrite_ == Overwrite::Auto) TweenEngine::instance().overwriteOverlaps(*this);
}

void TweenLite::advance() {
  if (!active() || paused_) return;
  double elapsed = clockNow() - startAt_;
  if (elapsed < 0) return;
  // Comes before onStart, so changes that callback makes to the target do not alter the start
  // values.
  if (!initialized_) initialize();
  if (state_ == State::Waiting) {
    state_ = State::Running;
    fire(onStart_);
    // onStart may have killed or completed the tween; rendering now would overwrite the target
    // after its end.
    if (!active()) return;
  }

  int cycle = 0;
  double local = elapsed;
  bool done;
  // A tween of zero length ignores repeats, which also keeps cycleLength above 0 for the division.
  if (repeat_ != 0 && length_ > 0) {
    double cycleLength = length_ + repeatDelay_;
    // With length 1000, repeat delay 500 and repeat 2, the end is at 3 * 1000 + 2 * 500 = 4000; no
    // delay follows the last cycle. A negative repeat never ends by itself.
    done = repeat_ > 0 && elapsed >= length_ * (repeat_ + 1) + repeatDelay_ * repeat_;
    // With those numbers, elapsed 1700 is cycle 1 at local time 200, and elapsed 1200 is cycle 0
    // held at 1000.
    cycle = static_cast<int>(std::floor(elapsed / cycleLength));
    if (repeat_ > 0) cycle = std::min(cycle, repeat_);
    local = std::min(elapsed - cycle * cycleLength, length_);  // holds the end through a repeat delay
  } else {
    done = elapsed >= length_;
  }
  if (done) {
    finish();
    return;
  }

  // Odd cycles run the time backwards before easing: local 200 of 1000 is eased as 800.
  bool backwards = yoyo_ && cycle % 2 == 1;
  render(easedRatio(backwards ? length_ - local : local));
  fire(onUpdate_);
  // If one slow frame skips several cycles, onRepeat fires once for all of them.
  if (cycle != cycle_ && active()) {
    cycle_ = cycle;
    fire(onRepeat_);
  }
}

double TweenLite::easedRatio(double t) const {
  // The ends are returned as exact 0 and 1, without calling the ease, because render() compares
  // against those values.
  if (t <= 0) return 0;
  if (t >= length_) return 1;
  // Eases see the tween's own units (seconds, or frames), as their optional
  // parameters (an elastic period) are given in them.
  double time = t / scale();
  if (easeValue_.isFunction()) {
    ValueList args{time, 0, 1, seconds_};
    args.insert(args.end(), easeParams_.begin(), easeParams_.end());
    return easeValue_.call(args).toNumber();
  }
  return ease_(time, 0, 1, seconds_);
}

void TweenLite::render(double ratio) {
  if (!target_) return;
  for (const Prop& p : props_) {
    double v;
    // Writes the stored end itself, free of the rounding that the interpolation could leave.
    if (ratio == 1) {
      v = p.endValue;
    } else if (ratio == 0) {
      v = p.startValue;
    } else if (p.controls.empty()) {
      v = p.startValue + (p.endValue - p.startValue) * ratio;
    } else {
      // Quadratic segments from the start through the control points to the
      // end; between two controls the curve passes through their midpoint.
      const size_t k = p.controls.size();
      auto anchor = [&p, k](size_t i) {
        if (i == 0) return p.startValue;
        if (i == k) return p.endValue;
        return (p.controls[i - 1] + p.controls[i]) / 2;
      };
      // With start 0, controls 10 and 30 and end 40, the anchors are 0, 20, 40. Ratio 0.75 gives
      // pos 1.5, segment 1 and u 0.5, so v = 0.25 * 20 + 0.5 * 30 + 0.25 * 40 = 30.
      double pos = ratio * static_cast<double>(k);
      // An ease may overshoot 0..1. The index is held to the first or last segment while u runs
      // past its range, so the curve extends smoothly; testing pos first avoids casting a negative
      // number to size_t.
      size_t i = pos <= 0 ? 0 : std::min(static_cast<size_t>(pos), k - 1);
      double u = pos - static_cast<double>(i);
      double a = anchor(i), c = p.controls[i], b = anchor(i + 1);
      v = (1 - u) * (1 - u) * a + 2 * u * (1 - u) * c + u * u * b;
    }
    target_->setProperty(p.name, Value(v));
    if (p.autoAlpha) target_->setProperty("visible", Value(v > 0));
  }
}

// With yoyo, repeat 1 means one cycle forward and one back, ending at the start; repeat 2 ends at
// the end value.
bool TweenLite::endsAtStart() const { return yoyo_ && repeat_ > 0 && repeat_ % 2 == 1; }

void TweenLite::finish() {
  // Set before anything else runs, so a kill() or complete() made from the callbacks below does
  // nothing.
  state_ = State::Done;
  render(endsAtStart() ? 0 : 1);
  // Written after render(), so it overrides the visibility that autoAlpha has just set.
  if (visibleAtEnd_ && target_) target_->setProperty("visible", Value(*visibleAtEnd_));
  fire(onUpdate_);
  fire(onComplete_);
}

void TweenLite::fire(const Callback& cb) {
  if (!cb.fn.isFunction()) return;
  // Works on a copy so that the stored parameters keep their "{self}" text for the next call.
  ValueList args = cb.params;
  for (Value& a : args)
    if (a.isString() && a.asString() == "{self}") a = Value(shared_from_this());
  // An error in a callback is reported and the tween goes on, whereas one thrown by a property
  // setter or a Value ease leaves advance().
  try {
    cb.fn.call(args);
  } catch (...) {
    utils::Scheduler::instance().reportError(std::current_exception());
  }
}

// ---- Control ----

void TweenLite::kill() {
  // Fires no callback and leaves the target as it is. The engine drops the tween at its next
  // compact().
  if (active()) state_ = State::Killed;
}

void TweenLite::complete() {
  if (!active()) return;
  // A callback may drop the last outside reference, for instance by resetting the engine, while
  // this method is still running.
  auto keepAlive = shared_from_this();
  // A tween still in its delay goes through the normal start first, onStart included, so finish()
  // has end values to write.
  if (!initialized_) initialize();
  if (state_ == State::Waiting) {
    state_ = State::Running;
    fire(onStart_);
    if (!active()) return;
  }
  finish();
}

void TweenLite::pause() {
  // A second pause must not move pausedAt_, or the time already spent paused would count as
  // progress.
  if (paused_) return;
  paused_ = true;
  pausedAt_ = clockNow();
}

void TweenLite::resume() {
  if (!paused_) return;
  paused_ = false;
  // Started at 1000, paused at 1400 and resumed at 2000, the start moves to 1600, so elapsed time
  // continues from 400.
  startAt_ += clockNow() - pausedAt_;
}

void TweenLite::killTweensOf(const std::shared_ptr<ScriptObject>& target, bool complete) {
  // A null target would match the delayed calls, which have none.
  if (!target) return;
  for (const auto& t : TweenEngine::instance().tweensOf(target.get())) complete ? t->complete() : t->kill();
}

void TweenLite::killDelayedCallsTo(const Value& fn) {
  // Delayed calls are found by their null target, then matched by function alone, whatever their
  // parameters.
  for (const auto& t : TweenEngine::instance().tweensOf(nullptr))
    if (t->mode_ == Mode::Call && t->onComplete_.fn.strictEquals(fn)) t->kill();
}

}  // namespace flash::tween
