#pragma once
// Between script values and JSON (nlohmann::json), as the runtime's JSON
// class reads and writes them.
//
// fromJson: objects become plain objects (keys in document order), arrays
// arrays, numbers numbers, and null null.
// toJson: undefined, functions and numbers that are not finite become null;
// a plain object gives its dynamic properties in order, another object its
// text form (String(v)); arrays and objects deeper than kMaxDepth, and a
// value met again inside itself, become null, so no graph can make it loop.
//
// parse: a JSON text (as JSON.parse reads it) to a script value. Text that is
// not JSON, or that nests arrays and objects deeper than kMaxDepth, throws
// SyntaxError; the depth is checked while reading, before anything is built.

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/core/Value.h"

namespace flash::json {

constexpr int kMaxDepth = 64;

Value fromJson(const nlohmann::json& j);
nlohmann::json toJson(const Value& v);
Value parse(std::string_view text);

}  // namespace flash::json
