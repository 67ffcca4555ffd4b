// Feeds arbitrary text to the replay script parser. A bad line is refused
// with "NAME:LINE: message"; a crash, a sanitizer report, a leak or a hang is
// a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mossgate::app::ReplayScript script;
  std::string error;
  const bool ok = script.parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", error);
  // A refusal names the script and the line.
  if (!ok && error.rfind("fuzz:", 0) != 0) std::abort();
  return 0;
}
