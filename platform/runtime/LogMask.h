#pragma once
// What a log must not show in clear: the user information of an address
// ("http://user:password@host/..." holds a password, "https://token@host"
// a token). Every place that writes a log line (the runtime log, the
// JSON-lines logs) passes its text through here.

#include <string>
#include <string_view>

namespace flash::runtime {

// `text` with the user information of every address in it ("SCHEME://USERINFO@")
// replaced by "***": "see http://ann:pw@host/a" gives "see http://***@host/a".
// The rest of the text, addresses without user information included, is
// unchanged.
std::string maskAddressSecrets(std::string_view text);

}  // namespace flash::runtime
