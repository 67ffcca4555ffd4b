#include "platform/utils/RealTimePacing.h"

#include <algorithm>
#include <limits>

namespace flash::utils {

RealTimePacing& RealTimePacing::instance() {
  // Never destroyed: the network's worker thread may end a transfer while
  // the program exits.
  static RealTimePacing* p = new RealTimePacing;
  return *p;
}

double RealTimePacing::limitLocked(Clock::time_point now) const {
  if (!enabled_ || inFlight_ == 0) return std::numeric_limits<double>::infinity();
  return anchorClock_ + std::chrono::duration<double, std::milli>(now - anchorReal_).count();
}

void RealTimePacing::begin(double clockNow) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  // The transfer that started last with the least head start sets the pace.
  if (inFlight_ == 0 || clockNow < limitLocked(now)) {
    anchorClock_ = clockNow;
    anchorReal_ = now;
  }
  ++inFlight_;
}

void RealTimePacing::end() {
  {
    std::lock_guard lock(mutex_);
    if (inFlight_ > 0) --inFlight_;
  }
  changed_.notify_all();
}

size_t RealTimePacing::inFlight() const {
  std::lock_guard lock(mutex_);
  return inFlight_;
}

double RealTimePacing::limit() const {
  std::lock_guard lock(mutex_);
  return limitLocked(Clock::now());
}

void RealTimePacing::waitUntil(double t) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const double ahead = t - limitLocked(Clock::now());
    if (!(ahead > 0)) return;
    // In slices: a far `t` still rechecks now and then.
    changed_.wait_for(lock, std::chrono::duration<double, std::milli>(std::min(ahead, 1000.0)));
  }
}

void RealTimePacing::setEnabled(bool on) {
  {
    std::lock_guard lock(mutex_);
    enabled_ = on;
  }
  changed_.notify_all();
}

bool RealTimePacing::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

}  // namespace flash::utils
