/*
 * Reads the downloaded page list into typed entries keyed by channel. Text that is no JSON object
 * fails as a whole, while a bad entry is dropped by itself and the others still count.
 */
#include "modules/h5/PageList.h"

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"

namespace quillhaven::modules::h5 {

std::optional<PageList> PageList::parse(std::string_view text) {
  const auto doc = flash::json::read(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  PageList list;
  for (const auto& [channel, raw] : doc->items()) {
    if (!raw.is_object()) continue;
    const flash::Value entry = flash::json::fromJson(raw);
    const flash::Value url = entry.get("url");
    // Tested before the conversion to text, so that a missing address is skipped and not turned
    // into a string.
    if (!url.toBoolean()) continue;
    Entry e;
    e.url = url.toString();
    if (e.url.find('\0') != std::string::npos) {
      // The channel is recorded here and gets no entry, so a refused address can be told from a
      // missing one.
      list.refused.push_back(channel);
      continue;
    }
    const flash::Value days = entry.get("days");
    // A days value that is not truthy leaves the default 0, which means no gate.
    if (days.toBoolean()) e.days = days.toInt();
    e.delay = entry.get("delay").toInt();
    e.w = entry.get("w").toInt();
    e.h = entry.get("h").toInt();
    e.reload = entry.get("reload").toBoolean();
    e.native = entry.get("native").toBoolean();
    list.entries[channel] = std::move(e);
  }
  return list;
}

}  // namespace quillhaven::modules::h5
