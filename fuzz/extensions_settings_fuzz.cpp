// Feeds arbitrary bytes to the reader of the --extensions settings
// document. Whatever the bytes, reading must end quietly with either the
// settings or a message; a crash, a sanitizer report, a leak or a hang is a
// bug, and so is a document taken whose settings break the limits the reader
// promises (an unknown extension, a time out of range, a key on an
// extension that does not take it, a product without an id or twice).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/native/ExtensionSettings.h"

using native::ExtensionSettings;

namespace {

bool known(const std::vector<std::string>& ids, const std::string& id) {
  for (const auto& k : ids)
    if (k == id) return true;
  return false;
}

bool timeInRange(double ms) { return std::isfinite(ms) && ms >= 0 && ms <= ExtensionSettings::kMaxMs; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<std::string, ExtensionSettings> read;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ExtensionSettings::parse(text, read, error)) {
    if (error.empty() || !read.empty()) std::abort();
    return 0;
  }
  const ExtensionSettings defaults;
  for (const auto& [id, s] : read) {
    if (!known(ExtensionSettings::knownExtensions(), id)) std::abort();
    if (!timeInRange(s.fillMs) || !timeInRange(s.dismissMs) || (s.clickMs && !timeInRange(*s.clickMs))) std::abort();
    if (s.failFirst < 0 || s.failFirst > ExtensionSettings::kMaxCount) std::abort();
    if (!timeInRange(s.videoMs)) std::abort();
    // Each extension takes only its own keys.
    ExtensionSettings own = defaults;
    own.mode = s.mode;
    if (known(ExtensionSettings::adExtensions(), id)) {
      own.fillMs = s.fillMs;
      own.fail = s.fail;
      own.failFirst = s.failFirst;
      own.dismissMs = s.dismissMs;
      own.clickMs = s.clickMs;
    }
    if (known(ExtensionSettings::videoExtensions(), id)) {
      own.videoMs = s.videoMs;
      own.reportEnd = s.reportEnd;
    }
    if (id == "purchase") {
      own.fillMs = s.fillMs;
      own.products = s.products;
      own.outcome = s.outcome;
      own.approveMs = s.approveMs;
      if (s.approveMs && !timeInRange(*s.approveMs)) std::abort();
      for (size_t i = 0; i < s.products.size(); ++i) {
        if (s.products[i].id.empty()) std::abort();
        for (size_t j = 0; j < i; ++j)
          if (s.products[j].id == s.products[i].id) std::abort();
      }
    }
    if (id == "social") {
      own.services = s.services;
      if (s.services)
        for (const auto& name : *s.services)
          if (name.empty()) std::abort();
    }
    if (id == "device") own.resume = s.resume;
    if (!(s == own)) std::abort();
  }
  return 0;
}
