#pragma once
// What work done off the script thread (network transfers, picture decodes)
// hands back to it, delivered from the runtime's frame loop.
//
//   runtime::addFrameHookUntilReset([] { deliverDue(); }, [] { dropAll(); });
//   held.add(result);                       // as the worker finished it
//   for (auto& r : held.takeDue(startedAt)) dispatch(r);

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/runtime/Player.h"
#include "platform/utils/RealTimePacing.h"
#include "platform/utils/Scheduler.h"

namespace flash::runtime {

// Calls `each` at the start of every frame (before ENTER_FRAME) until the
// runtime is reset, then `onReset` once: Player::reset drops its frame
// hooks, and with this one the token whose end calls `onReset`.
inline void addFrameHookUntilReset(std::function<void()> each, std::function<void()> onReset) {
  struct Token {
    explicit Token(std::function<void()> f) : onReset(std::move(f)) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { onReset(); }
    std::function<void()> onReset;
  };
  auto token = std::make_shared<Token>(std::move(onReset));
  Player::instance().addFrameHook([token, each = std::move(each)] { each(); });
}

// Results held on the script thread until they are due: at once on a free
// clock; on a clock that keeps to real time (utils::RealTimePacing), once it
// has run for as long as the work took in real time, so that a result comes
// no earlier on the clock than it did in real time (a time-out of 10 s comes
// after 10 s on both clocks). `Result` has `uint64_t id` and `double realMs`
// (real time from the hand-over to the end of the work).
template <class Result>
class HeldResults {
 public:
  void add(Result r) { held_.push_back(std::move(r)); }
  void clear() { held_.clear(); }

  // The results now due, in the order they came; `startedAt(id)` gives the
  // clock when that work was handed over, or nothing when it was dropped
  // (its result is then forgotten).
  template <class StartedAt>
  std::deque<Result> takeDue(StartedAt startedAt) {
    const double now = utils::Scheduler::instance().now();
    const bool paced = utils::RealTimePacing::instance().enabled();
    std::deque<Result> ready, later;
    for (Result& r : held_) {
      const std::optional<double> from = startedAt(r.id);
      if (!from) continue;
      (paced && now - *from < r.realMs ? later : ready).push_back(std::move(r));
    }
    held_ = std::move(later);
    return ready;
  }

 private:
  std::deque<Result> held_;
};

}  // namespace flash::runtime
