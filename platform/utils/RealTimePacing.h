#pragma once
// Keeps the runtime's clock from running ahead of real time while work that
// takes real time is in flight (network transfers).
//
// Headless runs and tests move the clock by hand, as fast as they can; a
// transfer takes the time it takes. While one is in flight the clock may
// show no more than its time when the latest transfer started plus the real
// time elapsed since, so a replay's `wait 3000` is three real seconds for
// the network, and a time-out of 10 s is 10 s on both clocks. With nothing
// in flight the clock jumps.
//
// The window's clock follows real time anyway: it switches pacing off for
// its run (RealTimePacing::Off), and then nothing waits.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace flash::utils {

class RealTimePacing {
 public:
  static RealTimePacing& instance();

  // A transfer went out, the clock showing `clockNow` (the script thread).
  void begin(double clockNow);
  // It ended or was dropped (any thread); a clock waiting on it wakes.
  void end();
  size_t inFlight() const;

  // The latest time the clock may show now: +infinity when pacing is off or
  // nothing is in flight.
  double limit() const;
  // Blocks until the clock may show `t`: until real time has caught up with
  // it, or nothing is in flight any more. At once when pacing is off.
  void waitUntil(double t);

  // On by default.
  void setEnabled(bool on);
  bool enabled() const;

  // Switches pacing off for its lifetime, then back to what it was.
  class Off {
   public:
    Off() : was_(instance().enabled()) { instance().setEnabled(false); }
    ~Off() { instance().setEnabled(was_); }
    Off(const Off&) = delete;
    Off& operator=(const Off&) = delete;

   private:
    bool was_;
  };

 private:
  using Clock = std::chrono::steady_clock;
  double limitLocked(Clock::time_point now) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool enabled_ = true;
  size_t inFlight_ = 0;
  // The clock's time and real time when the latest transfer started.
  double anchorClock_ = 0;
  Clock::time_point anchorReal_;
};

}  // namespace flash::utils
