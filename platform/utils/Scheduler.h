#pragma once
// The one clock of the runtime and its timer queue. The application runs it
// on real time; tests and replays advance it by hand, so every timer, tween
// and frame is deterministic.

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace flash::utils {

class Scheduler {
 public:
  static Scheduler& instance();

  // Milliseconds since the runtime started.
  double now() const { return now_; }
  // Moves the clock forward (never back). Timers do not fire here.
  void setNow(double t);

  // Schedules `fn` after `delayMs` (negative or NaN counts as 0); with
  // `repeat`, again every `delayMs` until cancelled. Returns an id > 0.
  unsigned schedule(double delayMs, std::function<void()> fn, bool repeat = false);
  void cancel(unsigned id);
  bool isScheduled(unsigned id) const;
  // The due time of the earliest pending timer, or +infinity.
  double nextDue() const;

  // One turn of the loop at the current time: fires every timer due by now
  // that was scheduled before the turn began, in due-time order, equal due
  // times in the order they were scheduled. A timer scheduled during the
  // turn waits for the next turn, even at 0 ms. Returns how many fired.
  int runTurn();

  // Errors thrown by a timer callback go here (the runtime reports them as
  // uncaught errors); without a handler they are rethrown.
  void setErrorHandler(std::function<void(std::exception_ptr)> h) { errorHandler_ = std::move(h); }
  void reportError(std::exception_ptr e);

  // Back to time 0 with no timers (a fresh runtime, or a test).
  void reset();
  size_t pendingCount() const { return timers_.size(); }

 private:
  struct Entry {
    double due;
    double interval;
    bool repeat;
    uint64_t seq;  // order of scheduling; re-armed repeats take a new one
    std::function<void()> fn;
  };
  double now_ = 0;
  uint64_t nextSeq_ = 1;
  unsigned nextId_ = 1;
  std::map<unsigned, Entry> timers_;
  std::function<void(std::exception_ptr)> errorHandler_;
};

// getTimer(): whole milliseconds since the runtime started.
int getTimer();

}  // namespace flash::utils
