#pragma once
// This process's memory as the kernel counts it, for the benches that
// report how much a piece of work made it grow.

#include <fstream>
#include <string>

namespace mossgate::bench {

// A field of /proc/self/status ("VmRSS", "VmHWM" ...), in kB; -1 when absent.
inline long statusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Starts the peak resident set (VmHWM) over from the current one.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace mossgate::bench
