#include "platform/utils/Timer.h"

#include <cmath>
#include <exception>
#include <memory>

#include "platform/core/Error.h"
#include "platform/events/TimerEvent.h"
#include "platform/utils/Scheduler.h"

namespace flash::utils {

namespace {

double checkedDelay(double d) {
  if (!std::isfinite(d) || d < 0)
    throw RangeError("Error #2066: The Timer delay specified is out of range.", 2066);
  return d;
}

}  // namespace

ClassInfo& Timer::classInfo() {
  static ClassInfo ci = ClassBuilder<Timer>("flash.utils::Timer", &events::EventDispatcher::classInfo())
                            .prop("delay", &Timer::delay, &Timer::setDelay)
                            .prop("repeatCount", &Timer::repeatCount, &Timer::setRepeatCount)
                            .prop("currentCount", &Timer::currentCount)
                            .prop("running", &Timer::running)
                            .method("start", &Timer::start)
                            .method("stop", &Timer::stop)
                            .method("reset", &Timer::reset)
                            .build();
  return ci;
}

Timer::Timer(double delayMs, int repeatCount) : delay_(checkedDelay(delayMs)), repeatCount_(repeatCount) {}

Timer::~Timer() { disarm(); }

void Timer::setDelay(double delayMs) {
  delay_ = checkedDelay(delayMs);
  if (running_) {
    disarm();
    arm();
  }
}

void Timer::setRepeatCount(int n) {
  repeatCount_ = n;
  if (running_ && n > 0 && currentCount_ >= n) stop();
}

void Timer::start() {
  if (running_) return;
  running_ = true;
  arm();
}

void Timer::stop() {
  if (!running_) return;
  running_ = false;
  disarm();
}

void Timer::reset() {
  stop();
  currentCount_ = 0;
}

void Timer::arm() {
  // The destructor cancels this, so the callback never outlives the timer.
  scheduled_ = Scheduler::instance().schedule(delay_, [this] { tick(); }, true);
}

void Timer::disarm() {
  if (scheduled_) Scheduler::instance().cancel(scheduled_);
  scheduled_ = 0;
}

void Timer::tick() {
  // A listener may drop the last reference to this timer.
  auto keepAlive = weak_from_this().lock();
  ++currentCount_;
  try {
    dispatchEvent(std::make_shared<events::TimerEvent>(events::TimerEvent::TIMER));
  } catch (...) {
    Scheduler::instance().reportError(std::current_exception());
  }
  // Listeners may have stopped, reset or retuned the timer; only a timer that
  // is still running and has used up its repeats completes.
  if (running_ && repeatCount_ > 0 && currentCount_ >= repeatCount_) {
    stop();
    dispatchEvent(std::make_shared<events::TimerEvent>(events::TimerEvent::TIMER_COMPLETE));
  }
}

}  // namespace flash::utils
