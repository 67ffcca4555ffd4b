/*
 * Reads JSON text under limits and converts between JSON documents and script values. Text goes
 * through read, whose parser callback watches nesting and, on request, repeated keys; parse then
 * hands the document to fromJson, or turns the refusal into a SyntaxError. Both conversions
 * recurse with a depth count and cut off at kMaxDepth by writing null instead of failing.
 */
#include "platform/core/Json.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"

namespace flash::json {

namespace {

// `depth`: the arrays and objects around j.
Value fromJsonAt(const nlohmann::json& j, int depth) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      return Value::null();
    case nlohmann::json::value_t::boolean:
      return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      // Scripts have only doubles for numbers, so integers beyond 2^53 may be rounded here.
      return Value(static_cast<double>(j.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return Value(static_cast<double>(j.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
      return Value(j.get<double>());
    case nlohmann::json::value_t::string:
      return Value(j.get<std::string>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      break;
  }
  // Scalars have already returned, so the limit cuts only containers: 64 nested arrays have depths
  // 0 to 63 and survive, and a 65th becomes null.
  if (depth >= kMaxDepth) return Value::null();
  if (j.is_array()) {
    Value a = Value::array();
    for (const auto& item : j) a.push(fromJsonAt(item, depth + 1));
    return a;
  }
  Value o = Value::object();
  for (const auto& [key, item] : j.items()) o.set(key, fromJsonAt(item, depth + 1));
  return o;
}

// `open` holds the containers on the path from the root down to v, not all those seen. An array
// that contains itself is therefore cut to null, while one array used twice side by side is
// written out twice.
nlohmann::json convert(const Value& v, int depth, std::vector<const void*>& open) {
  switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
    case Value::Type::Function:
      return nullptr;
    case Value::Type::Boolean:
      return v.asBool();
    case Value::Type::Number: {
      const double n = v.asNumber();
      // JSON has no way to write NaN or an infinity.
      if (!std::isfinite(n)) return nullptr;
      // Whole numbers are written without a fraction.
      if (n == std::trunc(n) && std::abs(n) < 9007199254740992.0) return static_cast<int64_t>(n);
      return n;
    }
    case Value::Type::String:
      return v.asString();
    case Value::Type::Array:
    case Value::Type::Object:
      break;
  }
  const void* identity = v.isArray() ? static_cast<const void*>(v.asArray().get()) : v.asObject().get();
  if (depth >= kMaxDepth) return nullptr;
  for (const void* o : open)
    if (o == identity) return nullptr;
  open.push_back(identity);
  nlohmann::json out;
  if (v.isArray()) {
    out = nlohmann::json::array();
    for (size_t i = 0; i < v.length(); ++i) out.push_back(convert(v.at(i), depth + 1, open));
  } else if (&v.asObject()->getClassInfo() == &ScriptObject::classInfo()) {
    out = nlohmann::json::object();
    for (const auto& [name, item] : v.asObject()->dynamicProperties()) out[name] = convert(item, depth + 1, open);
  } else {
    out = v.toString();
  }
  // Must pair with the push above, or a later sibling that refers to the same object would be
  // taken for a cycle.
  open.pop_back();
  return out;
}

// Stops the reading at a refused text.
struct Refused {
  std::string reason;
};

}  // namespace

Value fromJson(const nlohmann::json& j) { return fromJsonAt(j, 0); }

nlohmann::json toJson(const Value& v) {
  std::vector<const void*> open;
  return convert(v, 0, open);
}

std::optional<nlohmann::json> read(std::string_view text, std::string* error, ReadLimits limits) {
  // The keys met so far in each object being read, innermost last.
  std::vector<std::set<std::string>> keys;
  // Runs at each parser event. Throwing from here is what stops the parse at once; with a limit of
  // 2, the text [[[ gives depths 0, 1 and 2, and the third bracket is refused.
  auto check = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        // depth: the containers this one is in.
        if (depth >= limits.maxDepth)
          throw Refused{"nested too deeply (more than " + std::to_string(limits.maxDepth) + " levels)"};
        if (event == E::object_start && limits.refuseRepeatedKeys) keys.emplace_back();
        break;
      case E::object_end:
        if (limits.refuseRepeatedKeys && !keys.empty()) keys.pop_back();
        break;
      case E::key:
        // The set belongs to the innermost open object, so {"a":{"a":1}} passes and {"a":1,"a":2}
        // is refused.
        if (limits.refuseRepeatedKeys && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
          throw Refused{"the key " + parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                        " is given twice"};
        break;
      default:
        break;
    }
    // True keeps the element; false would make the parser drop it from the result.
    return true;
  };
  std::string reason;
  try {
    return nlohmann::json::parse(text.begin(), text.end(), check);
  } catch (const Refused& r) {
    reason = r.reason;
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ..." without its tag.
    std::string what = e.what();
    if (size_t end = what.find("] "); what.rfind("[json.exception", 0) == 0 && end != std::string::npos)
      what = what.substr(end + 2);
    reason = "not JSON: " + what;
  }
  // Written only on refusal; after a successful read the caller's string is untouched.
  if (error) *error = reason;
  return std::nullopt;
}

Value parse(std::string_view text) {
  std::string error;
  auto doc = read(text, &error);
  if (!doc) throw SyntaxError("Error #1132: Invalid JSON parse input. " + error, 1132);
  return fromJson(*doc);
}

}  // namespace flash::json
