/*
 * Turns the address a web view reports into a command with a name and an argument, or into
 * nothing. Parsing first undoes the percent escapes, using the hex digit helper, then cuts away
 * what stands before the command, and finally splits the rest at its brackets. No state is kept
 * between calls, so each result depends only on the address given.
 */
#include "modules/h5/LocationCommand.h"

#include <algorithm>

namespace quillhaven::modules::h5 {

namespace {

// Returns 0 to 15 for a hex digit in either case, and -1 for other characters, which decode takes
// as a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kPrefix = "[cmd_";

}  // namespace

std::string LocationCommand::decode(std::string_view location) {
  std::string out;
  out.reserve(location.size());
  for (size_t i = 0; i < location.size(); ++i) {
    // The bound makes sure both digits exist, so an escape cut off at the end, as in "a%5", is
    // copied as it stands.
    if (location[i] == '%' && i + 2 < location.size()) {
      const int hi = hexValue(location[i + 1]), lo = hexValue(location[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For "%5B" this is 5 * 16 + 11 = 91, the character "[". Output is not scanned again, so
        // "%255B" becomes "%5B" and no further.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += location[i];
  }
  return out;
}

std::optional<LocationCommand> LocationCommand::parse(std::string_view location) {
  if (location.empty()) return std::nullopt;
  std::string text = decode(location);
  // Step 2: the first line holding "[cmd_" keeps only its last "[cmd_" on.
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    // Without a line break find gives npos, and min turns that into the end of the text.
    const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
    const size_t last = line.rfind(kPrefix);
    if (last != std::string_view::npos) {
      // The position counts from the start of the line, so it is also the number of characters to
      // drop. The erase leaves the line view stale, so the loop must end here. Earlier lines stay,
      // which makes the test below fail for a command on a later line.
      text.erase(lineStart, last);
      break;
    }
    if (lineEnd == text.size()) break;
    lineStart = lineEnd + 1;
  }
  // Step 3: a command starts the text, with a "]" after it on the first line.
  if (text.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::string_view first = std::string_view(text).substr(0, text.find('\n'));
  const size_t lastClose = first.rfind(']');
  if (lastClose == std::string_view::npos || lastClose < kPrefix.size()) return std::nullopt;
  LocationCommand command;
  // For "[cmd_close]" the last "]" is at 10, so nine characters from position 1 give "cmd_close".
  command.name = std::string(first.substr(1, lastClose - 1));
  // Searches the whole text, not just the first line, so an argument keeps any lines that follow.
  command.argument = text.substr(text.find(']') + 1);
  return command;
}

}  // namespace quillhaven::modules::h5
