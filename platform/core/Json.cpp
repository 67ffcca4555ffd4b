#include "platform/core/Json.h"

#include <cmath>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"

namespace flash::json {

Value fromJson(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return Value::null();
    case nlohmann::json::value_t::boolean:
      return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(static_cast<double>(j.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return Value(static_cast<double>(j.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
      return Value(j.get<double>());
    case nlohmann::json::value_t::string:
      return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value a = Value::array();
      for (const auto& item : j) a.push(fromJson(item));
      return a;
    }
    case nlohmann::json::value_t::object: {
      Value o = Value::object();
      for (const auto& [key, item] : j.items()) o.set(key, fromJson(item));
      return o;
    }
    case nlohmann::json::value_t::binary:
      break;
  }
  return Value::null();
}

namespace {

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
  open.pop_back();
  return out;
}

}  // namespace

nlohmann::json toJson(const Value& v) {
  std::vector<const void*> open;
  return convert(v, 0, open);
}

Value parse(std::string_view text) {
  auto depthLimit = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxDepth) throw SyntaxError("JSON nested more than " + std::to_string(kMaxDepth) + " deep");
    return true;
  };
  try {
    return fromJson(nlohmann::json::parse(text.begin(), text.end(), depthLimit));
  } catch (const nlohmann::json::exception& e) {
    throw SyntaxError(std::string("Error #1132: Invalid JSON parse input. ") + e.what(), 1132);
  }
}

}  // namespace flash::json
