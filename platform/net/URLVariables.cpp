/*
 * Converts between URL-encoded text and the dynamic properties of a script object. decode() splits
 * the text into pairs, unescapes both halves and adds them as properties, gathering repeated names
 * into arrays; toString() walks the properties and writes them back through escape(). The text
 * need not come back unchanged: '+' is read as a space, which is written as %20.
 */
#include "platform/net/URLVariables.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace flash::net {

namespace {

Error decodeError() {
  return Error(
      "Error #2101: The String passed to URLVariables.decode() must be a URL-encoded query string containing "
      "name/value pairs.",
      2101);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Tells unescape() that the character is no hex digit.
  return -1;
}

}  // namespace

ClassInfo& URLVariables::classInfo() {
  static ClassInfo ci = ClassBuilder<URLVariables>("flash.net::URLVariables", &ScriptObject::classInfo())
                            .method("decode", &URLVariables::decode)
                            .method("toString", &URLVariables::toString)
                            .build();
  return ci;
}

URLVariables::URLVariables(const std::string& source) {
  if (!source.empty()) decode(source);
}

std::string URLVariables::escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Works byte by byte: the two UTF-8 bytes C3 A9 become "%C3%A9".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool URLVariables::unescape(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Two characters must follow the '%': in "a%4" i is 1 and 3 >= 3 refuses it, while "a%41"
      // passes with 3 < 4.
      if (i + 2 >= s.size()) return false;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

void URLVariables::decode(const std::string& source) {
  // Everything is checked before anything is added.
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(static_cast<size_t>(std::count(source.begin(), source.end(), '&')) + 1);
  size_t start = 0;
  // The last pair sets `start` to size + 1, which ends the loop. A closing '&' gives one more,
  // empty pair, which is skipped.
  while (start <= source.size()) {
    size_t end = source.find('&', start);
    if (end == std::string::npos) end = source.size();
    std::string_view pair(source.data() + start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    // The first '=' divides the pair, so "a=b=c" has the value "b=c".
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) throw decodeError();
    std::string name, value;
    if (!unescape(pair.substr(0, eq), name) || !unescape(pair.substr(eq + 1), value)) throw decodeError();
    if (name.empty()) throw decodeError();
    pairs.emplace_back(std::move(name), std::move(value));
  }
  for (auto& [name, value] : pairs) {
    const Value v(std::move(value));
    // When the name is already taken, the value joins the old one: "a=1&a=2" first stores "1" and
    // then replaces it with the array of "1" and "2".
    if (addDynamic(name, v)) continue;
    Value old = getDynamic(name);
    if (old.isArray()) {
      old.push(v);
    } else {
      setDynamic(name, Value::array({old, v}));
    }
  }
}

std::string URLVariables::toString() {
  std::string out;
  auto add = [&out](const std::string& name, const Value& v) {
    if (!out.empty()) out += '&';
    out += escape(name);
    out += '=';
    out += escape(v.isNullish() ? std::string() : v.toString());
  };
  for (const auto& [name, v] : dynamicProperties()) {
    // An empty array writes no pair at all, whereas a null value writes "name=".
    if (v.isArray()) {
      for (size_t i = 0; i < v.length(); ++i) add(name, v.at(i));
    } else {
      add(name, v);
    }
  }
  return out;
}

}  // namespace flash::net
