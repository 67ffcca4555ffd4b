#pragma once
// Name/value pairs sent with a request or read from a reply in the
// application/x-www-form-urlencoded form ("a=1&b=two%20words").

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/ScriptObject.h"

namespace flash::net {

class URLVariables : public ScriptObject {
  FLASH_CLASS()
 public:
  // Decodes `source` when it is not empty (see decode()).
  explicit URLVariables(const std::string& source = "");
  static std::shared_ptr<URLVariables> make(const std::string& source = "") {
    return std::make_shared<URLVariables>(source);
  }

  // Adds the pairs of "a=1&b=2" as dynamic properties, in order, '+' and
  // %XX decoded. A name that comes again makes the property an Array of its
  // values in order. Empty pairs ("a=1&&b=2") are skipped. Throws Error #2101
  // (and adds nothing) when a pair has no '=', an empty name or a malformed
  // %-escape.
  void decode(const std::string& source);

  // The dynamic properties as "a=1&b=2", names and values percent-encoded
  // (unreserved characters kept, space as %20); an Array value gives one pair
  // per element.
  std::string toString() override;

  // Percent-encoding of one name or value, and its inverse ('+' → space).
  // unescape returns false for a malformed escape.
  static std::string escape(std::string_view s);
  static bool unescape(std::string_view s, std::string& out);
};

}  // namespace flash::net
