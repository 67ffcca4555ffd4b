#pragma once
// setTimeout / setInterval and their clears, on the runtime's one clock.
//
//   unsigned id = setTimeout([](MovieClip* c, std::string label) { c->gotoAndPlay(label); }, 301, this, label);
//   clearTimeout(id);
//
// The callable and the extra arguments are copied when the timer is set; an
// interval passes the same stored arguments on every call. Code that holds a
// script function value uses setTimeoutValue / setIntervalValue.

#include <functional>
#include <type_traits>
#include <utility>

#include "platform/core/Value.h"

namespace flash::utils {

namespace detail {
unsigned addTimer(double delayMs, std::function<void()> fn, bool repeat);
}  // namespace detail

// Calls fn(args...) once, `delayMs` after now (at the earliest on the next
// turn of the loop, even at 0 ms). Returns an id for clearTimeout.
template <class F, class... Args>
  requires std::is_invocable_v<std::decay_t<F>&, std::decay_t<Args>&...>
unsigned setTimeout(F&& fn, double delayMs, Args&&... args) {
  return detail::addTimer(
      delayMs,
      [fn = std::forward<F>(fn), ... args = std::forward<Args>(args)]() mutable { std::invoke(fn, args...); },
      false);
}

// Calls fn(args...) every `delayMs` until cleared. Returns an id for clearInterval.
template <class F, class... Args>
  requires std::is_invocable_v<std::decay_t<F>&, std::decay_t<Args>&...>
unsigned setInterval(F&& fn, double delayMs, Args&&... args) {
  return detail::addTimer(
      delayMs,
      [fn = std::forward<F>(fn), ... args = std::forward<Args>(args)]() mutable { std::invoke(fn, args...); },
      true);
}

// The same for a script function value, called with `args`. Throws TypeError
// when `fn` is not a function.
unsigned setTimeoutValue(const Value& fn, double delayMs, ValueList args = {});
unsigned setIntervalValue(const Value& fn, double delayMs, ValueList args = {});

// Cancels a pending timeout or interval (either clear works on either kind).
// Unknown, fired or already cleared ids are ignored; ids of other users of
// the scheduler (Timer objects) are never touched.
void clearTimeout(unsigned id);
void clearInterval(unsigned id);

}  // namespace flash::utils
