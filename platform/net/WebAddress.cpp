/*
 * Takes addresses apart as text and puts them together again, without any network access. The
 * public functions build on each other: scheme() and host() feed isWeb(), which gates port(), and
 * origin() and normalized() rest on that, so a port of -1 tells them that the address is not a
 * usable web address. resolve() applies a relative reference to a base by way of split() and
 * removeDots().
 */
#include "platform/net/WebAddress.h"

#include <cctype>
#include <vector>

namespace flash::net {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where the scheme's ':' is, or npos when the text does not start with one.
size_t schemeEnd(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return std::string_view::npos;
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i;
    // Another character before the ':' ends the search, so "a/b:c" has no scheme.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') break;
  }
  return std::string_view::npos;
}

// The authority of an address with "//" after its scheme, without the user.
std::string_view authorityOf(std::string_view url) {
  const size_t colon = schemeEnd(url);
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return {};
  const size_t start = colon + 3;
  const size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  // The last '@' counts: in "a@b@h" the host is "h".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  return authority;
}

// The parts of an address with "//": scheme and authority (up to the path), path, and the rest (?query#fragment).
struct Parts {
  std::string origin;  // "http://host:port"
  std::string path;
  std::string rest;
};

Parts split(std::string_view url) {
  Parts p;
  size_t at = 0;
  const size_t colon = schemeEnd(url);
  if (colon != std::string_view::npos) at = colon + 1;
  if (url.substr(at, 2) == "//") {
    const size_t end = url.find_first_of("/?#", at + 2);
    at = end == std::string_view::npos ? url.size() : end;
  }
  p.origin = std::string(url.substr(0, at));
  const size_t tail = url.find_first_of("?#", at);
  p.path = std::string(url.substr(at, tail == std::string_view::npos ? std::string_view::npos : tail - at));
  if (tail != std::string_view::npos) p.rest = std::string(url.substr(tail));
  return p;
}

// "/a/b/../c/./d" -> "/a/c/d".
std::string removeDots(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  const bool absolute = !path.empty() && path[0] == '/';
  if (absolute) i = 1;
  std::string segment;
  bool trailing = false;
  // The <= lets a path that ends in '/' yield a last, empty segment, which keeps the closing
  // slash: "/a/" stays "/a/".
  while (i <= path.size()) {
    const size_t slash = path.find('/', i);
    segment = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    // A final "." or ".." names a directory, so the result must end in a slash: "/a/b/.." gives
    // "/a/".
    trailing = slash == std::string::npos && (segment == "." || segment == "..");
    if (segment == "..") {
      // A ".." above the root is ignored: "/../a" gives "/a".
      if (!out.empty()) out.pop_back();
    } else if (segment != ".") {
      out.push_back(segment);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string joined = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) joined += (k ? "/" : "") + out[k];
  if (trailing && (joined.empty() || joined.back() != '/')) joined += '/';
  return joined;
}

}  // namespace

std::string WebAddress::scheme(std::string_view url) {
  const size_t colon = schemeEnd(url);
  return colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
}

bool WebAddress::isWeb(std::string_view url) {
  const std::string s = scheme(url);
  return (s == "http" || s == "https") && !host(url).empty();
}

std::string WebAddress::host(std::string_view url) {
  const std::string_view authority = authorityOf(url);
  // An IPv6 host keeps its brackets, and the colons inside are not taken for the start of a port:
  // "[::1]:80" gives "[::1]". Without the closing bracket the host is empty, which makes isWeb()
  // false.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    return close == std::string_view::npos ? std::string() : lower(authority.substr(0, close + 1));
  }
  return lower(authority.substr(0, authority.find(':')));
}


int WebAddress::port(std::string_view url) {
  if (!isWeb(url)) return -1;
  std::string_view authority = authorityOf(url);
  // The ']' is sure to be there, since isWeb() has already required a host.
  if (!authority.empty() && authority[0] == '[') authority = authority.substr(authority.find(']') + 1);
  const size_t colon = authority.find(':');
  if (colon == std::string_view::npos || colon + 1 == authority.size()) return scheme(url) == "https" ? 443 : 80;
  const std::string_view digits = authority.substr(colon + 1);
  // Five digits keep n at 99999 or less, so it cannot overflow before the range test at the end.
  if (digits.size() > 5) return -1;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    n = n * 10 + (c - '0');
  }
  return n <= 65535 ? n : -1;
}

std::string WebAddress::origin(std::string_view url) {
  const int p = port(url);
  if (p < 0) return {};
  return scheme(url) + "://" + host(url) + ":" + std::to_string(p);
}

std::string WebAddress::normalized(std::string_view url) {
  const int p = port(url);
  if (p < 0) return std::string(url);
  const std::string s = scheme(url);
  std::string out = s + "://" + host(url);
  if (p != (s == "https" ? 443 : 80)) out += ":" + std::to_string(p);
  const Parts parts = split(url);
  return out + (parts.path.empty() ? "/" : parts.path) + parts.rest;
}

bool WebAddress::sameDocument(std::string_view a, std::string_view b) {
  const std::string na = normalized(a), nb = normalized(b);
  // Fragments are left out of the comparison; without a '#' the whole text is compared.
  return na.substr(0, na.find('#')) == nb.substr(0, nb.find('#'));
}

std::string WebAddress::resolve(std::string_view base, std::string_view ref) {
  if (schemeEnd(ref) != std::string_view::npos) return std::string(ref);
  const Parts b = split(base);
  if (ref.empty()) {
    const size_t hash = base.find('#');
    return std::string(base.substr(0, hash));
  }
  if (ref.substr(0, 2) == "//") return scheme(base) + ":" + std::string(ref);
  // A fragment keeps the base's path and query, while a '?' reference replaces the query too.
  if (ref[0] == '#') return b.origin + b.path + b.rest.substr(0, b.rest.find('#')) + std::string(ref);
  if (ref[0] == '?') return b.origin + b.path + std::string(ref);
  const Parts r = split(ref);
  std::string path;
  if (!r.path.empty() && r.path[0] == '/') {
    path = r.path;
  } else {
    const size_t slash = b.path.rfind('/');
    path = (slash == std::string::npos ? std::string("/") : b.path.substr(0, slash + 1)) + r.path;
  }
  return b.origin + removeDots(path) + r.rest;
}

std::string WebAddress::withoutQuery(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

std::string WebAddress::withoutQueries(std::string_view text) {
  auto endsQuery = [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '?') {
      while (i + 1 < text.size() && !endsQuery(text[i + 1])) ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace flash::net
