/*
 * Keeps timers in a map by id and fires them from runTurn, against a time that setNow moves
 * separately. A sequence number, renewed when a repeat is re-armed, settles ties and marks which
 * timers belong to the turn. The map is searched afresh after each callback, since callbacks may
 * schedule or cancel timers.
 */
#include "platform/utils/Scheduler.h"

#include <cmath>

namespace flash::utils {

Scheduler& Scheduler::instance() {
  static Scheduler s;
  return s;
}

int getTimer() { return static_cast<int>(Scheduler::instance().now()); }

void Scheduler::setNow(double t) {
  if (t > now_) now_ = t;
}

unsigned Scheduler::schedule(double delayMs, std::function<void()> fn, bool repeat) {
  if (!(delayMs > 0)) delayMs = 0;
  unsigned id = nextId_++;
  timers_[id] = Entry{now_ + delayMs, delayMs, repeat, nextSeq_++, std::move(fn)};
  return id;
}

void Scheduler::cancel(unsigned id) { timers_.erase(id); }

bool Scheduler::isScheduled(unsigned id) const { return timers_.count(id) != 0; }

double Scheduler::nextDue() const {
  double best = std::numeric_limits<double>::infinity();
  for (auto& [id, e] : timers_) best = std::min(best, e.due);
  return best;
}

int Scheduler::runTurn() {
  const uint64_t turnStart = nextSeq_;
  int fired = 0;
  for (;;) {
    // The earliest due timer that belongs to this turn.
    unsigned pick = 0;
    const Entry* best = nullptr;
    for (auto& [id, e] : timers_) {
      if (e.seq >= turnStart || e.due > now_) continue;
      if (!best || e.due < best->due || (e.due == best->due && e.seq < best->seq)) {
        best = &e;
        pick = id;
      }
    }
    if (!best) break;
    // Copied out first, because the entry may be erased here or cancelled by the callback while it
    // runs.
    auto fn = best->fn;
    if (best->repeat) {
      // With interval 10, due 100 and now 135, the next due time is 135, then 145: missed ticks
      // merge into one.
      Entry& e = timers_[pick];
      // A repeating timer never fires twice in one turn; it catches up on later turns.
      e.due = std::max(e.due + std::max(e.interval, 1.0), now_);
      e.seq = nextSeq_++;
    } else {
      timers_.erase(pick);
    }
    ++fired;
    try {
      fn();
    } catch (...) {
      reportError(std::current_exception());
    }
  }
  return fired;
}

void Scheduler::reportError(std::exception_ptr e) {
  if (errorHandler_) {
    errorHandler_(e);
  } else {
    std::rethrow_exception(e);
  }
}

// The error handler stays; ids start again at 1, so an old id may match a new timer.
void Scheduler::reset() {
  now_ = 0;
  timers_.clear();
  nextSeq_ = 1;
  nextId_ = 1;
}

}  // namespace flash::utils
