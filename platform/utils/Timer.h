#pragma once
// A Timer object: dispatches TimerEvent.TIMER every `delay` ms, and
// TIMER_COMPLETE after `repeatCount` ticks (0 repeats forever).

#include "platform/events/EventDispatcher.h"

namespace flash::utils {

class Timer : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  // Throws RangeError when `delayMs` is negative or not finite.
  explicit Timer(double delayMs, int repeatCount = 0);
  ~Timer() override;

  double delay() const { return delay_; }
  // A running timer starts its current interval over with the new delay.
  void setDelay(double delayMs);
  int repeatCount() const { return repeatCount_; }
  // Lowering it to the ticks already counted stops a running timer.
  void setRepeatCount(int n);
  int currentCount() const { return currentCount_; }
  bool running() const { return running_; }

  // Safe to call from the timer's own listeners.
  void start();
  void stop();
  void reset();  // stop and count from 0 again

 private:
  void arm();
  void disarm();
  void tick();

  double delay_;
  int repeatCount_;
  int currentCount_ = 0;
  bool running_ = false;
  unsigned scheduled_ = 0;  // the scheduler's id while running
};

}  // namespace flash::utils
