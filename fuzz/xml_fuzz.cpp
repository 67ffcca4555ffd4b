// Feeds arbitrary text to the reader of the remote configuration: the XML
// document reader, then the conversion of what it read into plain values.
// Text that is not a document is refused with a reason; a crash, a sanitizer
// report, a leak or a hang is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/remote/XMLUtils.h"
#include "shell/remote/XmlDocument.h"

using quillhaven::core::XMLUtils;
using quillhaven::core::remote::XmlDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto root = XmlDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  // A refusal always says why.
  if (!root && error.empty()) std::abort();
  if (root) XMLUtils::toObject(*root);
  return 0;
}
