// Feeds arbitrary bytes to the reader of the --extensions settings
// document. Whatever the bytes, reading must end quietly with either the
// settings or a message; a crash, a sanitizer report, a leak or a hang is a
// bug, and so is a document taken whose settings break the limits the reader
// promises (an unknown extension, a time out of range, ad keys on an
// extension that takes none).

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
    if (!known(ExtensionSettings::videoExtensions(), id) && (s.videoMs != defaults.videoMs || !s.reportEnd))
      std::abort();
    if (!known(ExtensionSettings::adExtensions(), id)) {
      ExtensionSettings modeOnly = defaults;
      modeOnly.mode = s.mode;
      if (!(s == modeOnly)) std::abort();
    }
  }
  return 0;
}
