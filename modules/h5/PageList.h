#pragma once
// The page list: one JSON object whose keys are channel names and whose
// values are the channels' entries.
//
//   "url"     String(url); an entry without one (or with "") builds nothing,
//             nor does one whose address holds a NUL character (refused:
//             what loads it would read the address only up to the NUL)
//   "days"    int(days) when truthy: at least that many whole days since the
//             reference date; otherwise no gate
//   "delay"   int(delay) ms (0 loads at once, below 0 at the first opening)
//   "w", "h"  int: the page size in density-independent pixels (below 1:
//             full screen)
//   "reload"  Boolean(reload): load afresh after closing
//   "native"  Boolean(native): links leave the page and open outside
//
// Values convert as script values do ("5" reads as 5, "false" is true).
// Other keys and fields are ignored. Text that is not JSON, that nests
// deeper than flash::json::read allows, or that is not an object is no page
// list.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::modules::h5 {

struct PageList {
  struct Entry {
    std::string url;
    int days = 0;  // 0: no gate
    int delay = 0;
    int w = 0, h = 0;
    bool reload = false;
    bool native = false;
  };

  // Entries that have a url, by channel.
  std::map<std::string, Entry> entries;
  // Channels whose address was refused.
  std::vector<std::string> refused;

  // The list in `text`, or none when it is not a JSON object (a failed download).
  static std::optional<PageList> parse(std::string_view text);
};

}  // namespace quillhaven::modules::h5
