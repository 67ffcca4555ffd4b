#pragma once
// Tap-count ad pacing: asks the ad manager for its click placement on the
// 30th tap since the last ad, and on any tap more than 70000 ms after the
// last ad (never before a first ad). Only a shown ad ("showAd" from the ad
// manager) starts the count and the clock again, so while no click ad is
// ready every further tap asks again.

#include <memory>

#include "platform/core/ScriptObject.h"
#include "platform/events/EventDispatcher.h"

namespace quillhaven::core {

class ClickHacker : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  static constexpr int TIME_LIMIT_MS = 70000;
  static constexpr int COUNT_LIMIT = 30;

  // Listens for mouse-up on the stage (GameInfo::stage) and for "showAd" on the ad manager.
  ClickHacker();
  ~ClickHacker() override;

  int tapCount() const { return _tapCount; }
  double resetTime() const { return _resetTime; }

 private:
  void onAdShown(flash::events::Event& event);
  void onTap(flash::events::Event& event);

  int _timeLimit = TIME_LIMIT_MS;
  int _countLimit = COUNT_LIMIT;
  int _tapCount = 0;
  double _resetTime;
  std::weak_ptr<flash::events::EventDispatcher> stage_;
  std::weak_ptr<flash::events::EventDispatcher> adManager_;
};

}  // namespace quillhaven::core
