// Feeds arbitrary bytes to the reader of the store stand-in's account file.
// Whatever the bytes, reading must end quietly with a list of ids, each
// non-empty and none twice, or with nothing (not an account); a crash, a sanitizer report, a leak, a hang or
// a list that breaks that promise is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/native/PurchaseStandIn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ids = native::storekit::PurchaseStandIn::parseAccount(text);
  if (!ids) return 0;
  std::set<std::string> seen;
  for (const auto& id : *ids)
    if (id.empty() || !seen.insert(id).second) std::abort();
  return 0;
}
