/*
 * Counts taps on the stage and asks the ad manager for a click ad when enough taps or enough time
 * have passed. Taps raise the count, and the manager's report of a shown ad clears it and restarts
 * the clock. The object hears both through listeners bound to itself, added on construction and
 * removed on destruction.
 */
#include "monetisation/ClickHacker.h"

#include <limits>

#include "monetisation/ad/GameAdManager.h"
#include "platform/display/Stage.h"
#include "platform/events/MouseEvent.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameInfo.h"

namespace quillhaven::core {

using flash::events::Listener;
using flash::events::MouseEvent;

flash::ClassInfo& ClickHacker::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ClickHacker>("com.quillhaven.core::ClickHacker", &flash::ScriptObject::classInfo())
          .prop("tapCount", &ClickHacker::tapCount)
          .build();
  return ci;
}

// NaN marks that no ad has been shown yet. Without a stage at this moment no tap listener is
// added, and none is added later.
ClickHacker::ClickHacker() : _resetTime(std::numeric_limits<double>::quiet_NaN()) {
  if (auto stage = GameInfo::stage) {
    stage->addEventListener(MouseEvent::MOUSE_UP, Listener(this, &ClickHacker::onTap));
    stage_ = stage;
  }
  auto manager = ad::GameAdManager::instance();
  manager->addEventListener(ad::GameAdManager::SHOW_AD, Listener(this, &ClickHacker::onAdShown));
  adManager_ = manager;
}

// The weak pointers keep neither the stage nor the manager alive, so either may be gone by now.
// Each listener is built from the same object and method as when it was added, so that the removal
// matches it.
ClickHacker::~ClickHacker() {
  if (auto stage = stage_.lock()) stage->removeEventListener(MouseEvent::MOUSE_UP, Listener(this, &ClickHacker::onTap));
  if (auto manager = adManager_.lock())
    manager->removeEventListener(ad::GameAdManager::SHOW_AD, Listener(this, &ClickHacker::onAdShown));
}

void ClickHacker::onTap(flash::events::Event&) {
  ++_tapCount;
  const double t = flash::utils::getTimer();
  // Before a first ad the difference is NaN and the time rule never holds.
  if (_tapCount >= _countLimit || t - _resetTime > _timeLimit) ad::GameAdManager::instance()->showClickAd();
}

void ClickHacker::onAdShown(flash::events::Event&) {
  _tapCount = 0;
  _resetTime = flash::utils::getTimer();
}

}  // namespace quillhaven::core
