/*
 * Keeps a script date as one number that passes the same clipping in the constructor and in the
 * setter, so it is NaN or whole milliseconds.
 */
#include "platform/core/Date.h"

#include <cmath>
#include <limits>

namespace flash {

namespace {

double timeClip(double ms) {
  // The limit is 100,000,000 days of 86,400,000 ms, and exactly that much still passes.
  if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return std::numeric_limits<double>::quiet_NaN();
  return std::trunc(ms) + 0.0;  // + 0.0 turns -0 into +0
}

}  // namespace

ClassInfo& Date::classInfo() {
  static ClassInfo ci = ClassBuilder<Date>("Date", &ScriptObject::classInfo())
                            .prop("time", &Date::time, &Date::setTime)
                            .method("getTime", &Date::getTime)
                            .method("setTime", &Date::setTime)
                            .build();
  return ci;
}

Date::Date(double ms) : time_(timeClip(ms)) {}

void Date::setTime(double ms) { time_ = timeClip(ms); }

}  // namespace flash
