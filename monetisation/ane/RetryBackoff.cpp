#include "monetisation/ane/RetryBackoff.h"

#include <algorithm>
#include <cmath>

namespace quillhaven::core::ane {

RetryBackoff::RetryBackoff(double firstMs, double baseMs, double capMs) : first_(firstMs), base_(baseMs), cap_(capMs) {}

double RetryBackoff::nextDelay() {
  ++failures_;
  if (failures_ == 1) return std::min(first_, cap_);
  // The exponent stops growing once the cap is reached.
  const int steps = std::min(failures_ - 2, 30);
  return std::min(base_ * std::pow(2.0, steps), cap_);
}

}  // namespace quillhaven::core::ane
