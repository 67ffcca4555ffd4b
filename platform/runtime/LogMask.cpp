#include "platform/runtime/LogMask.h"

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
}  // namespace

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
