#include "platform/tween/TweenEngine.h"

#include <algorithm>
#include <exception>

#include "platform/tween/TweenLite.h"
#include "platform/utils/Scheduler.h"

namespace flash::tween {

TweenEngine& TweenEngine::instance() {
  // Never destroyed: tweens hold display objects whose destructors must not
  // run after the runtime's other globals are gone.
  static TweenEngine* engine = new TweenEngine;
  return *engine;
}

void TweenEngine::add(std::shared_ptr<TweenLite> tween) { tweens_.push_back(std::move(tween)); }

void TweenEngine::compact() {
  std::erase_if(tweens_, [](const std::shared_ptr<TweenLite>& t) { return !t->active(); });
}

void TweenEngine::update() {
  if (updating_) return;  // a callback asking for a frame inside a frame
  updating_ = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{updating_};

  ++frame_;
  compact();
  // Only the tweens that exist now; the snapshot also keeps each one alive
  // while its callbacks run.
  const auto snapshot = tweens_;
  for (const auto& tween : snapshot) {
    if (!tween->active()) continue;
    try {
      tween->advance();
    } catch (...) {
      tween->state_ = TweenLite::State::Killed;
      utils::Scheduler::instance().reportError(std::current_exception());
    }
  }
  compact();
}

void TweenEngine::reset() {
  for (auto& t : tweens_) t->state_ = TweenLite::State::Killed;
  tweens_.clear();
  frame_ = 0;
}

size_t TweenEngine::activeCount() const {
  return static_cast<size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const std::shared_ptr<TweenLite>& t) { return t->active(); }));
}

std::vector<std::shared_ptr<TweenLite>> TweenEngine::tweensOf(const ScriptObject* target) const {
  std::vector<std::shared_ptr<TweenLite>> out;
  for (const auto& t : tweens_)
    if (t->active() && t->target_.get() == target) out.push_back(t);
  return out;
}

void TweenEngine::killAll(bool complete) {
  const auto snapshot = tweens_;
  for (const auto& t : snapshot) complete ? t->complete() : t->kill();
}

void TweenEngine::killOthers(const TweenLite& tween) {
  for (const auto& t : tweens_)
    if (t.get() != &tween && t->active() && t->target_ == tween.target_) t->kill();
}

void TweenEngine::overwriteOverlaps(const TweenLite& tween) {
  auto touches = [&tween](const std::string& name) {
    return std::any_of(tween.props_.begin(), tween.props_.end(),
                       [&name](const TweenLite::Prop& p) { return p.name == name; });
  };
  for (const auto& t : tweens_) {
    if (t.get() == &tween || !t->active() || !t->initialized_ || t->target_ != tween.target_) continue;
    bool hadWork = !t->props_.empty() || t->visibleAtEnd_.has_value();
    std::erase_if(t->props_, [&touches](const TweenLite::Prop& p) { return touches(p.name); });
    if (tween.visibleAtEnd_) t->visibleAtEnd_.reset();
    // A tween whose every property was taken over has nothing left to do;
    // one that never had properties (only callbacks) keeps running.
    if (hadWork && t->props_.empty() && !t->visibleAtEnd_) t->kill();
  }
}

}  // namespace flash::tween
