#pragma once
// Property tweens on script objects.
//
//   TweenLite::to(clip, 0.5, Value::object({{"alpha", 0}, {"onComplete", Value::function("done", ...)}}));
//
// Every entry of `vars` holding a number is a property of the target to tween
// to that value (read and written by name); a text is an offset from the
// start value ("+=20", "-=20", or "20"). Other entries:
//   delay             seconds before the tween starts
//   ease, easeParams  a Value function ease(t, b, c, d, ...params) (see Ease.h);
//                     the default is Quad.easeOut
//   onStart, onUpdate, onComplete (+ ...Params arrays; the text "{self}" in
//                     them stands for the tween)
//   overwrite         0/false none, 1/true all (TweenLite's default), 2 auto
//                     (TweenMax's default); anything else is none. Also
//                     "none"/"all"/"auto".
//   immediateRender   render the start state at creation (the default for
//                     from(), and for a to() of duration 0 without delay,
//                     which thus completes, onComplete included, inside to())
//   useFrames         delay and duration count frames (update() calls)
//   bezier            [{x:.., y:..}, ...]: each property follows the values
//                     the points give it; all but the last are control
//                     points of quadratic segments. Wins over a plain entry
//                     of the same property.
//   autoAlpha         tweens alpha; the target is visible exactly while alpha > 0
//   visible           set on the target when the tween completes
//   paused            create the tween paused (see resume())
// TweenMax adds repeat (-1 forever), repeatDelay, yoyo and onRepeat.
// Purely visual extras (motionBlur, orientToBezier, filters, tint, ...) are
// accepted and ignored, as is any entry that is not a number or a text.
//
// Timing: a tween created at time T with delay D starts at T + D and ends a
// duration later; each frame sets the properties from the eased progress,
// and the last one sets the final values exactly before calling onComplete.
// A tween holds its target strongly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ScriptObject.h"
#include "platform/tween/Ease.h"

namespace flash::tween {

class TweenLite : public ScriptObject {
  FLASH_CLASS()

 protected:
  // Tweens are made by the static functions only.
  struct Key {
    explicit Key() = default;
  };

 public:
  enum class Overwrite { None = 0, All = 1, Auto = 2, Concurrent = 3 };

  // Tweens the target's properties from their current values to those of `vars`.
  static std::shared_ptr<TweenLite> to(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars);
  // Tweens from the values of `vars` to the current ones.
  static std::shared_ptr<TweenLite> from(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars);
  // Calls fn(params...) after `delay` seconds (frames with useFrames), at the
  // earliest on the next frame.
  static std::shared_ptr<TweenLite> delayedCall(double delay, const Value& fn, ValueList params = {},
                                                bool useFrames = false);
  // Kills every tween of `target`; with `complete`, finishes them first
  // (final values, then onComplete).
  static void killTweensOf(const std::shared_ptr<ScriptObject>& target, bool complete = false);
  static void killDelayedCallsTo(const Value& fn);

  TweenLite(Key, std::shared_ptr<ScriptObject> target, double seconds, Value vars);
  bool isDynamic() const override { return false; }

  const std::shared_ptr<ScriptObject>& target() const { return target_; }
  double duration() const { return seconds_; }
  double delay() const { return delay_; }
  const Value& vars() const { return vars_; }
  // Waiting or running: not completed and not killed.
  bool active() const { return state_ == State::Waiting || state_ == State::Running; }

  void kill();
  // Jumps to the end: final values, onUpdate, onComplete.
  void complete();
  void pause();
  void resume();
  bool paused() const { return paused_; }
  void setPaused(bool p) { p ? pause() : resume(); }

 protected:
  enum class Mode { To, From, Call };
  // Reads the vars, registers the tween and renders it when it renders at once.
  static std::shared_ptr<TweenLite> launch(std::shared_ptr<TweenLite> tween, Mode mode, Overwrite defaultOverwrite,
                                           bool allowRepeat);
  static std::shared_ptr<ScriptObject> checkedTarget(std::shared_ptr<ScriptObject> target);

 private:
  friend class TweenEngine;
  enum class State { Waiting, Running, Done, Killed };
  struct Prop {
    std::string name;
    Value end;                 // a plain entry
    std::vector<Value> path;   // or the bezier values of this property
    bool autoAlpha = false;
    // Fixed when the tween starts.
    double startValue = 0;
    double endValue = 0;
    std::vector<double> controls;
  };
  struct Callback {
    Value fn;
    ValueList params;
  };

  void readVars(Mode mode, Overwrite defaultOverwrite, bool allowRepeat);
  Prop& propNamed(const std::string& name);
  double clockNow() const;
  double scale() const { return useFrames_ ? 1.0 : 1000.0; }
  // Reads the start values (and applies the "auto" overwrite).
  void initialize();
  // Called by the engine each frame.
  void advance();
  double easedRatio(double t) const;
  void render(double ratio);
  void finish();
  bool endsAtStart() const;
  void fire(const Callback& cb);

  std::shared_ptr<ScriptObject> target_;
  Value vars_;
  double seconds_;
  double delay_ = 0;
  bool useFrames_ = false;
  Mode mode_ = Mode::To;
  Overwrite overwrite_ = Overwrite::All;
  bool immediateRender_ = false;
  EaseFunction ease_ = kDefaultEase;
  Value easeValue_;  // a Value ease that is not one of ours
  ValueList easeParams_;
  Callback onStart_, onUpdate_, onComplete_, onRepeat_;
  std::vector<Prop> props_;
  std::optional<bool> visibleAtEnd_;
  int repeat_ = 0;
  double repeatDelay_ = 0;  // in clock units
  bool yoyo_ = false;
  int cycle_ = 0;

  double startAt_ = 0;   // clock units: ms, or frames
  double length_ = 0;    // clock units
  State state_ = State::Waiting;
  bool initialized_ = false;
  bool paused_ = false;
  double pausedAt_ = 0;
};

}  // namespace flash::tween
