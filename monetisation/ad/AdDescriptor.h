#pragma once
// The house ad's and the exit ad's descriptor: a JSON object with "w", "h"
// (numbers or numeric text, read as int: the page size, below 1 full
// screen) and "url" (the page's address), all three present and truthy (a
// number other than 0, a non-empty text), the address not empty as text.
// Other keys are ignored. Anything
// else (no object, a missing or zero field, text nested deeper than
// flash::json::read allows) is no descriptor.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace flash::net {
class URLLoader;
}

namespace quillhaven::core::ad {

struct AdDescriptor {
  int w = 0;
  int h = 0;
  std::string url;
  // The object as read (what the analytics event carries).
  flash::Value data;

  static std::optional<AdDescriptor> parse(std::string_view text);

  // GETs the descriptor at `url` with the common request variables as the
  // query and calls `done` with it, or with none for a failed download or
  // a reply that is no descriptor. Dropping the returned loader cancels.
  static std::shared_ptr<flash::net::URLLoader> fetch(const std::string& url,
                                                     std::function<void(std::optional<AdDescriptor>)> done);
};

}  // namespace quillhaven::core::ad
