#pragma once
// How much the in-game store may grow the peak resident set: the store's
// memory bench fails over it, and the store's memory tests keep within it.

namespace mossgate::bench {

inline constexpr double kStoreBudgetMb = 200;

}  // namespace mossgate::bench
