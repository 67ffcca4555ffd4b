// Feeds arbitrary bytes to the reader of the HTML5 page list. Whatever the
// bytes, it must end with a list or none; a list it takes holds only
// entries with an address that holds no NUL. A crash, a sanitizer report, a leak or a hang is
// a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "modules/h5/PageList.h"

using quillhaven::modules::h5::PageList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = PageList::parse(text);
  if (!list) return 0;
  for (const auto& [channel, entry] : list->entries)
    if (entry.url.empty() || entry.url.find('\0') != std::string::npos) std::abort();
  return 0;
}
