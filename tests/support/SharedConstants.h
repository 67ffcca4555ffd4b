#pragma once
// Constants several test files use. Defined here once: the test files are
// compiled in batches of several files to a unit, where two files' own
// definitions of one name would collide.

#include <filesystem>

namespace mossgate::testing {

// The source tree the tests were built from.
inline const std::filesystem::path kSource = MOSSGATE_SOURCE_DIR;

// A day on the runtime's clock, in milliseconds.
inline constexpr double kDay = 24.0 * 3600000;

}  // namespace mossgate::testing
