#pragma once
// Named timers that can be replaced, tested and cancelled, and named stopwatches.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Value.h"

namespace flash::utils {
class Timer;
}

namespace quillhaven::core {

class TimerUtil {
 public:
  using Callback = std::function<void(const flash::ValueList&)>;

  // Calls `fn` with `args` after `delay` ms, `repeat` times (0 or less: until
  // cleared). A timer set under a name that is in use replaces the old one.
  // Without a name the timer gets a fresh one of its own.
  static void setTimer(const std::string& name, Callback fn, double delay = 200, int repeat = 1,
                       flash::ValueList args = {});
  static bool has(const std::string& name);
  static void clear(const std::string& name);
  static void clearAll();
  // Stopwatches.
  static void resetTimer(const std::string& name);
  // Milliseconds since the stopwatch started (restarting it with `reset`); 0 and none created for an unknown name.
  static uint32_t getTimer(const std::string& name, bool reset = false);

  // Forgets every timer and stopwatch (a fresh runtime, or a test).
  static void reset();

 private:
  struct Entry;
  static std::map<std::string, std::shared_ptr<Entry>>& timers();
  static std::map<std::string, double>& stopwatches();
};

}  // namespace quillhaven::core
