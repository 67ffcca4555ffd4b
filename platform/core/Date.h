#pragma once
// A point in time: milliseconds since 1970-01-01T00:00:00Z, NaN for an
// invalid date. Only what serialised data needs (AMF dates, save stamps).

#include "platform/core/ScriptObject.h"

namespace flash {

class Date : public ScriptObject {
  FLASH_CLASS()
 public:
  // The time is clipped as the language does: NaN when it is not finite or
  // more than 8.64e15 ms away from the epoch, else truncated to whole ms.
  explicit Date(double ms = 0);

  double getTime() const { return time_; }
  double time() const { return time_; }
  void setTime(double ms);

 private:
  double time_;
};

}  // namespace flash
