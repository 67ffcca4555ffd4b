// Feeds arbitrary text to the reader of a page's location commands, and the
// same text, as a page's markup, to what the headless web view reads of a
// page. A command read from a location names something between brackets and
// its argument is the tail of the decoded text; a page's reading keeps its
// limits. A crash, a sanitizer report, a leak or a hang is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "modules/h5/LocationCommand.h"
#include "platform/net/WebAddress.h"
#include "platform/webview/PageSummary.h"

using flash::media::PageSummary;
using quillhaven::modules::h5::LocationCommand;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto command = LocationCommand::parse(text)) {
    if (command->name.rfind("cmd_", 0) != 0) std::abort();
    const std::string decoded = LocationCommand::decode(text);
    if (decoded.size() < command->argument.size() ||
        decoded.compare(decoded.size() - command->argument.size(), std::string::npos, command->argument) != 0)
      std::abort();
  }
  const std::string resolved = flash::net::WebAddress::resolve("http://h.example/dir/page.html?q#f", text);
  (void)flash::net::WebAddress::host(resolved);
  const PageSummary page = PageSummary::parse(text);
  if (page.lines.size() > PageSummary::kMaxLines || page.links.size() > PageSummary::kMaxLinks ||
      page.title.size() > PageSummary::kMaxLineBytes)
    std::abort();
  return 0;
}
