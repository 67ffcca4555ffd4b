// The date the application reads: the system's, or the date a run was given
// to start at, going on with the runtime's clock.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/utils/Scheduler.h"
#include "platform/utils/WallClock.h"

namespace {

double systemMs() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

TEST(WallClock, ARunGivenItsStartDateReadsItGoingOnWithTheRuntimesClock) {
  auto& clock = flash::utils::Scheduler::instance();
  clock.reset();
  const double before = systemMs();
  EXPECT_GE(flash::utils::wallClockMs(), before);
  EXPECT_LE(flash::utils::wallClockMs(), systemMs());

  constexpr double kStart = 1893456000000.0;  // 2030-01-01T00:00:00Z
  flash::utils::setRunStartDate(kStart);
  EXPECT_EQ(flash::utils::wallClockMs(), kStart);
  // A headless run's clock goes as fast as it can: the date goes with it, not with real time.
  clock.setNow(86400000);
  EXPECT_EQ(flash::utils::wallClockMs(), kStart + 86400000);

  flash::utils::setRunStartDate(std::nullopt);
  EXPECT_GE(flash::utils::wallClockMs(), before);
  EXPECT_LE(flash::utils::wallClockMs(), systemMs());
  clock.reset();
}

}  // namespace
