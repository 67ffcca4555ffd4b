/*
 * An optional start date, kept in a function-local static, selects the time source on each call.
 */
#include "platform/utils/WallClock.h"

#include <chrono>

#include "platform/utils/Scheduler.h"

namespace flash::utils {

namespace {
std::optional<double>& runStart() {
  static std::optional<double> start;
  return start;
}
}  // namespace

double wallClockMs() {
  if (runStart()) return *runStart() + Scheduler::instance().now();
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Scheduler time already elapsed counts too: setting 1000 when now() is 500 reads 1500.
void setRunStartDate(std::optional<double> startMs) { runStart() = startMs; }

}  // namespace flash::utils
