// Feeds arbitrary bytes to the reader of the house-ad and exit-ad
// descriptors. A descriptor it takes has an address and the object it was
// read from; anything else is none. A crash, a sanitizer report, a leak or
// a hang is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monetisation/ad/AdDescriptor.h"

using quillhaven::core::ad::AdDescriptor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto d = AdDescriptor::parse(text);
  if (!d) return 0;
  if (d->url.empty() || !d->data.isObject()) std::abort();
  return 0;
}
