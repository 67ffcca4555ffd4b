/*
 * Runs callbacks on named timers and measures time with named stopwatches, both kept in static
 * maps that the static methods share. Setting a timer first clears the one under the same name,
 * then puts a new entry in the map and starts it. Each tick runs the callback, and the tick that
 * uses up the repeat count takes the entry out again. Timers and stopwatches have separate maps,
 * so one name can serve both.
 */
#include "shell/TimerUtil.h"

#include <algorithm>

#include "platform/events/TimerEvent.h"
#include "platform/utils/Scheduler.h"
#include "platform/utils/Timer.h"

namespace quillhaven::core {

using flash::events::Event;
using flash::events::Listener;
using flash::events::TimerEvent;

struct TimerUtil::Entry {
  std::string name;
  Callback fn;
  flash::ValueList args;
  std::shared_ptr<flash::utils::Timer> timer;
  Listener listener;
};

std::map<std::string, std::shared_ptr<TimerUtil::Entry>>& TimerUtil::timers() {
  static std::map<std::string, std::shared_ptr<Entry>> t;
  return t;
}

std::map<std::string, double>& TimerUtil::stopwatches() {
  static std::map<std::string, double> s;
  return s;
}

namespace {
uint64_t& unnamedCounter() {
  static uint64_t n = 0;
  return n;
}
}  // namespace

void TimerUtil::setTimer(const std::string& givenName, Callback fn, double delay, int repeat,
                         flash::ValueList args) {
  // An empty callback returns before clear(), so a timer already running under the name goes on.
  if (!fn) return;
  // Unnamed timers are numbered, so two of them never share a name.
  std::string name = givenName.empty() ? "__unnamed_timer_" + std::to_string(++unnamedCounter()) : givenName;
  clear(name);
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->fn = std::move(fn);
  entry->args = std::move(args);
  entry->timer = std::make_shared<flash::utils::Timer>(delay, std::max(repeat, 0));
  // The entry owns the listener, so a strong capture would let the entry keep itself alive.
  std::weak_ptr<Entry> weak = entry;
  entry->listener = Listener::withToken(entry.get(), [weak](Event&) {
    auto e = weak.lock();
    if (!e) return;
    auto keep = e;  // the callback may clear or replace this timer
    e->fn(e->args);
    if (e->timer->repeatCount() > 0 && e->timer->currentCount() >= e->timer->repeatCount()) {
      e->timer->stop();
      e->timer->removeEventListener(TimerEvent::TIMER, e->listener);
      auto& all = timers();
      auto it = all.find(e->name);
      // The callback may have set a new timer under this name; comparing the entries leaves that
      // one in the map.
      if (it != all.end() && it->second == e) all.erase(it);
    }
  });
  entry->timer->addEventListener(TimerEvent::TIMER, entry->listener);
  timers()[name] = entry;
  entry->timer->start();
}

bool TimerUtil::has(const std::string& name) { return timers().count(name) != 0; }

void TimerUtil::clear(const std::string& name) {
  auto& all = timers();
  auto it = all.find(name);
  if (it == all.end()) return;
  auto e = it->second;
  all.erase(it);
  e->timer->stop();
  e->timer->removeEventListener(TimerEvent::TIMER, e->listener);
}

void TimerUtil::clearAll() {
  // clear() erases from the map, so the names are copied before the loop that calls it.
  std::vector<std::string> names;
  for (auto& [n, e] : timers()) names.push_back(n);
  for (auto& n : names) clear(n);
}

void TimerUtil::resetTimer(const std::string& name) { stopwatches()[name] = flash::utils::Scheduler::instance().now(); }

uint32_t TimerUtil::getTimer(const std::string& name, bool reset) {
  auto it = stopwatches().find(name);
  if (it == stopwatches().end()) return 0;
  double now = flash::utils::Scheduler::instance().now();
  // A start of 1000 read at 1250.7 gives 250; a clock behind the start gives 0.
  auto elapsed = static_cast<uint32_t>(std::max(0.0, now - it->second));
  if (reset) it->second = now;
  return elapsed;
}

void TimerUtil::reset() {
  clearAll();
  stopwatches().clear();
}

}  // namespace quillhaven::core
