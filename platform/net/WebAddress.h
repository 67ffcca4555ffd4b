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
  // The port an http or https address reaches: its own, else 80 or 443; -1
  // for anything else (or a port that is not a number up to 65535).
  static int port(std::string_view url);
  // "scheme://host:port" of an http or https address, the port always
  // written ("http://a.example:80"); "" for anything else. Two addresses
  // are on the same site when their origins are equal.
  static std::string origin(std::string_view url);
  // The address as a browser writes it: scheme and host in lower case, no
  // user, the default port left out, and "/" for an empty path
  // ("HTTP://A.example:80" -> "http://a.example/"). Anything but http and
  // https stays as it is.
  static std::string normalized(std::string_view url);
  // Whether the two addresses name the same document (they may differ in
  // the fragment only).
  static bool sameDocument(std::string_view a, std::string_view b);
  // `ref` as a link on the page at `base`: an address with a scheme stands
  // as it is; "//host/x", "/x", "?q", "#f" and "x" take what they lack from
  // `base` ("x" and "../x" against the base's folder).
  static std::string resolve(std::string_view base, std::string_view ref);

  // How a failure message names an address: without its query and fragment
  // ("http://h/a.xml?localID=7#top" -> "http://h/a.xml"). A request's query
  // carries the device's id (the common request variables), which no
  // message shows.
  static std::string withoutQuery(std::string_view url);
  // Another program's words about an address (libcurl's error text) with
  // every query left out: each '?' starts one, which runs to the next white
  // space, quote or angle bracket ("bad 'http://h/a?id=7'" -> "bad
  // 'http://h/a'").
  static std::string withoutQueries(std::string_view text);
};

}  // namespace flash::net
