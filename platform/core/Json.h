#pragma once
// JSON for the runtime: reading JSON text that comes from outside the
// program, and converting between script values and JSON (nlohmann::json).
//
// read: the one reader of JSON text from outside (a download, a file, a
// command line, a script). Arrays and objects nested deeper than the limit
// (kMaxDepth unless told) are refused while reading: the reader stops at the
// first container too deep, so no value deeper than the limit is ever built.
// On request a key given twice in one object is refused too. A refused text
// gives nothing and, when `error` is given, the reason there: "not JSON: ..."
// for text that is not JSON, "nested too deeply (more than N levels)", or
// "the key \"K\" is given twice".
//
// fromJson: objects become plain objects (keys in document order), arrays
// arrays, numbers numbers, and null null; arrays and objects deeper than
// kMaxDepth become null (a document from read is never that deep), so the
// conversion, and the value it makes, stay shallow whatever it is given.
// toJson: undefined, functions and numbers that are not finite become null;
// a plain object gives its dynamic properties in order, another object its
// text form (String(v)); arrays and objects deeper than kMaxDepth, and a
// value met again inside itself, become null, so no graph can make it loop.
//
// parse: a JSON text (as JSON.parse reads it) to a script value, through
// read. Text that read refuses throws SyntaxError (error 1132, the reason in
// its message).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace flash::json {

// The most arrays and objects a document may hold one inside another.
constexpr int kMaxDepth = 64;

struct ReadLimits {
  int maxDepth = kMaxDepth;
  bool refuseRepeatedKeys = false;
};

std::optional<nlohmann::json> read(std::string_view text, std::string* error = nullptr, ReadLimits limits = {});

Value fromJson(const nlohmann::json& j);
nlohmann::json toJson(const Value& v);
Value parse(std::string_view text);

}  // namespace flash::json
