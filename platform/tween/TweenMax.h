#pragma once
// TweenLite with "auto" overwriting by default and repeats: `repeat` (count,
// -1 forever), `repeatDelay` (seconds), `yoyo` (every other cycle runs
// backwards) and `onRepeat`/`onRepeatParams`.

#include "platform/tween/TweenLite.h"

namespace flash::tween {

class TweenMax : public TweenLite {
  FLASH_CLASS()
 public:
  static std::shared_ptr<TweenLite> to(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars);
  static std::shared_ptr<TweenLite> from(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars);
  static bool isTweening(const std::shared_ptr<ScriptObject>& target);
  static std::vector<std::shared_ptr<TweenLite>> getTweensOf(const std::shared_ptr<ScriptObject>& target);
  static void killAll(bool complete = false);

  TweenMax(Key key, std::shared_ptr<ScriptObject> target, double seconds, Value vars)
      : TweenLite(key, std::move(target), seconds, std::move(vars)) {}
};

}  // namespace flash::tween
