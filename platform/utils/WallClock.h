#pragma once
// The date and time the application reads, in ms since 1970 (UTC): the
// system's, or, in a run given the date it starts at (mossgate --date), that
// date plus the time the runtime's clock has run since. What depends on the
// date (an ad start date, days since the first run, the times of analytics
// hits) then depends neither on how long the program took to start nor on
// how fast a headless run's clock goes.

#include <optional>

namespace flash::utils {

double wallClockMs();
// From now on the wall clock reads `startMs` plus Scheduler::now(); nothing:
// the system's clock again.
void setRunStartDate(std::optional<double> startMs);

}  // namespace flash::utils
