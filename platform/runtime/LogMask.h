#pragma once
// What a log must not show in clear: the user information of an address
// ("http://user:password@host/..." holds a password, "https://token@host"
// a token). Every place that writes a log line (the runtime log, the
// JSON-lines logs) passes its text through here. And what a log must not
// pass on as it is: characters that a terminal or the debug panel would act
// on (an escape sequence, a line break that starts a line of its own, a NUL).
// Every message written to stderr or the debug panel passes through
// escapeControls (forLog does both).

#include <string>
#include <string_view>

namespace flash::runtime {

// `text` with the user information of every address in it ("SCHEME://USERINFO@")
// replaced by "***": "see http://ann:pw@host/a" gives "see http://***@host/a".
// The rest of the text, addresses without user information included, is
// unchanged.
std::string maskAddressSecrets(std::string_view text);

// `text` with every character that acts on a terminal or on the text around
// it written out as an escape: the C0 controls and DEL as "\n", "\r", "\t"
// or "\x1B", the C1 controls, the line and paragraph separators and the
// bidirectional controls as "\u009B", and a byte that is not part of UTF-8 as
// "\xFF". Everything else (other UTF-8, backslashes) stays as it is.
std::string escapeControls(std::string_view text);

// maskAddressSecrets, then escapeControls: a message as a log shows it.
std::string forLog(std::string_view text);

}  // namespace flash::runtime
