#pragma once
// The commands a page gives by navigating: a location whose decoded text
// holds "[cmd_NAME]" (anywhere on its first line: after an address, a query
// or a fragment) is a command, not a place to go.
//
//   1. percent escapes are decoded as UTF-8 (a malformed escape stays as it is);
//   2. on the first line that holds "[cmd_", everything before its last
//      "[cmd_" is dropped;
//   3. the text is a command when it starts with "[cmd_" and a "]" follows
//      on its first line; the name is what lies between that first "[" and
//      the last "]" of the line, the argument everything after the first "]".
//
// So "http://h/p#[cmd_close]" is "cmd_close", "[cmd_tourl]http://x/" is
// "cmd_tourl" with the argument "http://x/", and "[cmd_tourl]http://x/a]b"
// names "cmd_tourl]http://x/a", which is no command at all.

#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::modules::h5 {

struct LocationCommand {
  static constexpr const char* CMD_CLOSE = "cmd_close";
  static constexpr const char* CMD_EXIT_APP = "cmd_exitapp";
  // A second name of the exit command.
  static constexpr const char* CMD_EXIT_APP_2 = "cmd_exit_app";
  static constexpr const char* CMD_TO_URL = "cmd_tourl";
  static constexpr const char* CMD_SHOW_AD = "cmd_showad";

  std::string name;
  std::string argument;

  // Percent escapes read as UTF-8 bytes; a '%' not followed by two hex digits stays.
  static std::string decode(std::string_view location);
  // The command in a location as the web view reports it (not yet decoded), or none.
  static std::optional<LocationCommand> parse(std::string_view location);
};

}  // namespace quillhaven::modules::h5
