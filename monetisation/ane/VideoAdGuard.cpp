/*
 * Brackets a playing video: the start mutes the game, switches the ad manager off and arms a
 * one-shot timer; the end, whether reported by the adapter or forced by the timer, undoes all
 * three.
 */
#include "monetisation/ane/VideoAdGuard.h"

#include "monetisation/ad/GameAdManager.h"
#include "shell/GameSystemManager.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ane {

VideoAdGuard::VideoAdGuard(std::string timerName) : timerName_(std::move(timerName)) {}

VideoAdGuard::~VideoAdGuard() {
  *alive_ = false;
  if (playing_) TimerUtil::clear(timerName_);
}

void VideoAdGuard::started() {
  playing_ = true;
  ad::GameAdManager::instance()->setAvailable(false);
  if (auto sys = GameSystemManager::instance()) sys->muteSound();
  // Held weakly, so a callback that outlives the guard fails the lock and never touches the
  // destroyed object.
  std::weak_ptr<bool> alive = alive_;
  TimerUtil::setTimer(
      timerName_,
      [this, alive](const flash::ValueList&) {
        if (auto a = alive.lock(); a && *a) finished();
      },
      TIME_OUT_MS, 1);
}

void VideoAdGuard::finished() {
  TimerUtil::clear(timerName_);
  ad::GameAdManager::instance()->setAvailable(true);
  if (auto sys = GameSystemManager::instance()) sys->unmuteSound();
  playing_ = false;
}

}  // namespace quillhaven::core::ane
