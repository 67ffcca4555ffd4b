#pragma once
// Reading web addresses the way a browser does, enough for pages and their
// links: the scheme, the host, and a link resolved against the page it is on.

#include <string>
#include <string_view>

namespace flash::net {

struct WebAddress {
  // The scheme in lower case ("http"), or "" when the address has none.
  static std::string scheme(std::string_view url);
  // An http or https address with a host.
  static bool isWeb(std::string_view url);
  // The host in lower case, without user, port, path, query or fragment
  // ("" when there is none). "[::1]" keeps its brackets.
  static std::string host(std::string_view url);
  // `ref` as a link on the page at `base`: an address with a scheme stands
  // as it is; "//host/x", "/x", "?q", "#f" and "x" take what they lack from
  // `base` ("x" and "../x" against the base's folder).
  static std::string resolve(std::string_view base, std::string_view ref);
};

}  // namespace flash::net
