/*
 * Creates tweens that may repeat and that overwrite by property, and answers questions about
 * running tweens by passing them to the shared TweenEngine.
 */
#include "platform/tween/TweenMax.h"

#include "platform/tween/TweenEngine.h"

namespace flash::tween {

ClassInfo& TweenMax::classInfo() {
  static ClassInfo ci = ClassBuilder<TweenMax>("flash.tween::TweenMax", &TweenLite::classInfo()).build();
  return ci;
}

std::shared_ptr<TweenLite> TweenMax::to(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars) {
  // Auto takes over only the shared properties, once this tween starts; the final true lets
  // readVars() read the repeat entries.
  return launch(std::make_shared<TweenMax>(Key{}, checkedTarget(std::move(target)), seconds, vars), Mode::To,
                Overwrite::Auto, true);
}

std::shared_ptr<TweenLite> TweenMax::from(std::shared_ptr<ScriptObject> target, double seconds, const Value& vars) {
  return launch(std::make_shared<TweenMax>(Key{}, checkedTarget(std::move(target)), seconds, vars), Mode::From,
                Overwrite::Auto, true);
}

bool TweenMax::isTweening(const std::shared_ptr<ScriptObject>& target) {
  // The null test matters: tweensOf(nullptr) would find delayed calls.
  return target && !TweenEngine::instance().tweensOf(target.get()).empty();
}

std::vector<std::shared_ptr<TweenLite>> TweenMax::getTweensOf(const std::shared_ptr<ScriptObject>& target) {
  if (!target) return {};
  return TweenEngine::instance().tweensOf(target.get());
}

void TweenMax::killAll(bool complete) { TweenEngine::instance().killAll(complete); }

}  // namespace flash::tween
