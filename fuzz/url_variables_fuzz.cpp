// Feeds arbitrary text to URLVariables.decode. Malformed text ends in
// flash::Error with nothing added; what decodes must encode again to text
// that decodes to the same pairs. A crash, a sanitizer report, a leak, a
// hang or a pair that does not come back is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/Error.h"
#include "platform/net/URLVariables.h"

using flash::net::URLVariables;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  URLVariables vars;
  try {
    vars.decode(text);
  } catch (const flash::Error&) {
    // Nothing of a refused text is kept.
    if (!vars.toString().empty()) std::abort();
    return 0;
  }
  const std::string encoded = vars.toString();
  URLVariables again;
  try {
    again.decode(encoded);
  } catch (const flash::Error&) {
    std::abort();
  }
  if (again.toString() != encoded) std::abort();
  return 0;
}
