#include "platform/runtime/LogMask.h"

#include <cstdint>

namespace flash::runtime {

namespace {
bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Ends the authority of an address written inside other text: its own
// delimiters, and what an address cannot hold unencoded (space, quotes,
// the escapes of the text around it).
bool endsAuthority(char c) {
  if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '/': case '?': case '#': case '"': case '\'': case '<': case '>': case '\\': case '`':
    case '{': case '}': case '|': case '^':
      return true;
    default:
      return false;
  }
}
// The code point of the well-formed UTF-8 sequence at `i` and its length,
// or a length of 0 when the bytes there are no such sequence.
size_t utf8At(std::string_view s, size_t i, uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Characters past ASCII that end a line or turn the text around it: the C1
// controls, the line and paragraph separators, the bidirectional controls.
bool actsOnText(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}
}  // namespace

std::string escapeControls(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  auto printable = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F; };
  // Most lines are printable ASCII: copied as they are.
  size_t i = 0;
  while (i < text.size() && printable(text[i])) ++i;
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  auto hex = [&](const char* prefix, uint32_t v, int digits) {
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
  };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (printable(text[i])) {
      out += text[i++];
    } else if (c < 0x80) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else hex("\\x", c, 2);
      ++i;
    } else if (uint32_t cp = 0; const size_t n = utf8At(text, i, cp)) {
      if (actsOnText(cp)) hex("\\u", cp, 4);
      else out.append(text.substr(i, n));
      i += n;
    } else {
      hex("\\x", c, 2);  // a byte that is no UTF-8
      ++i;
    }
  }
  return out;
}

std::string forLog(std::string_view text) { return escapeControls(maskAddressSecrets(text)); }

std::string maskAddressSecrets(std::string_view text) {
  constexpr std::string_view kSep = "://";
  constexpr std::string_view kMask = "***";
  // Most lines hold no user information: copied as they are.
  if (text.find('@') == std::string_view::npos || text.find(kSep) == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t sep = text.find(kSep); sep != std::string_view::npos; sep = text.find(kSep, sep + kSep.size())) {
    // "://" only after a scheme: a letter, then letters, digits, '+', '-', '.'.
    size_t start = sep;
    while (start > 0 && isSchemeChar(text[start - 1])) --start;
    while (start < sep && !((text[start] >= 'a' && text[start] <= 'z') || (text[start] >= 'A' && text[start] <= 'Z')))
      ++start;
    if (start == sep) continue;
    const size_t authority = sep + kSep.size();
    size_t end = authority;
    while (end < text.size() && !endsAuthority(text[end])) ++end;
    // The host follows the last '@': a password may hold an unencoded one.
    const size_t at = text.substr(authority, end - authority).rfind('@');
    if (at == std::string_view::npos) continue;
    out.append(text.substr(done, authority - done));
    out.append(kMask);
    done = authority + at;
    sep = done;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace flash::runtime
