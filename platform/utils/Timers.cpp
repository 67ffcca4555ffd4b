#include "platform/utils/Timers.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/utils/Scheduler.h"

namespace flash::utils {

namespace {

// The ids handed out here, each with a token that lives exactly as long as the
// scheduler holds the callback. A scheduler reset drops the callbacks, so a
// stale id can never cancel whatever the scheduler later gives that id to.
struct Registry {
  std::unordered_map<unsigned, std::weak_ptr<unsigned>> live;
  size_t sweepAt = 64;
};

Registry& registry() {
  static Registry r;
  return r;
}

void sweepIfLarge(Registry& r) {
  if (r.live.size() < r.sweepAt) return;
  std::erase_if(r.live, [](const auto& kv) { return kv.second.expired(); });
  r.sweepAt = std::max<size_t>(64, 2 * r.live.size());
}

void checkClosure(const Value& fn) {
  if (fn.isNullish()) throw TypeError("Error #2007: Parameter closure must be non-null.", 2007);
  if (!fn.isFunction())
    throw TypeError("Error #1034: Type Coercion failed: cannot convert " + fn.toString() + " to Function.", 1034);
}

}  // namespace

unsigned detail::addTimer(double delayMs, std::function<void()> fn, bool repeat) {
  Registry& r = registry();
  sweepIfLarge(r);
  auto token = std::make_shared<unsigned>(0);  // holds the id once known
  unsigned id = Scheduler::instance().schedule(
      delayMs,
      [token, repeat, fn = std::move(fn)]() {
        // A timeout is over once it fires; clearing it from inside is a no-op.
        if (!repeat) registry().live.erase(*token);
        fn();
      },
      repeat);
  *token = id;
  r.live[id] = token;
  return id;
}

unsigned setTimeoutValue(const Value& fn, double delayMs, ValueList args) {
  checkClosure(fn);
  return detail::addTimer(delayMs, [fn, args = std::move(args)]() { fn.call(args); }, false);
}

unsigned setIntervalValue(const Value& fn, double delayMs, ValueList args) {
  checkClosure(fn);
  return detail::addTimer(delayMs, [fn, args = std::move(args)]() { fn.call(args); }, true);
}

void clearTimeout(unsigned id) {
  Registry& r = registry();
  auto it = r.live.find(id);
  if (it == r.live.end()) return;
  bool pending = !it->second.expired();
  r.live.erase(it);
  if (pending) Scheduler::instance().cancel(id);
}

void clearInterval(unsigned id) { clearTimeout(id); }

}  // namespace flash::utils
