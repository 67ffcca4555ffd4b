#pragma once
// The engine that runs every tween. The runtime calls update() once per frame;
// tweens read the clock (Scheduler::now(), in ms) there, so on the virtual
// clock a test or a replay sets the time and calls update().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace flash {
class ScriptObject;
}

namespace flash::tween {

class TweenLite;

class TweenEngine {
 public:
  static TweenEngine& instance();

  // One frame: advances every tween that existed when the frame began, in the
  // order they were created. Tweens created meanwhile (by callbacks) wait for
  // the next frame. Errors from callbacks go to Scheduler::reportError; a tween
  // whose properties cannot be set is dropped and its error reported.
  void update();

  // Drops every tween without completing it, and counts frames from 0 again.
  void reset();

  // Tweens and delayed calls that are waiting or running.
  size_t activeCount() const;
  // The number of update() calls since the last reset: the clock of useFrames tweens.
  uint64_t frame() const { return frame_; }

  // The live tweens of `target`, oldest first.
  std::vector<std::shared_ptr<TweenLite>> tweensOf(const ScriptObject* target) const;
  // Kills (or, with `complete`, finishes) every tween and delayed call.
  void killAll(bool complete = false);

 private:
  friend class TweenLite;
  void add(std::shared_ptr<TweenLite> tween);
  // Overwrite "all": kills the other tweens of the tween's target.
  void killOthers(const TweenLite& tween);
  // Overwrite "auto": takes the tween's properties away from the other
  // started tweens of its target; one left with nothing to do is killed.
  void overwriteOverlaps(const TweenLite& tween);
  void compact();

  std::vector<std::shared_ptr<TweenLite>> tweens_;
  uint64_t frame_ = 0;
  bool updating_ = false;
};

}  // namespace flash::tween
