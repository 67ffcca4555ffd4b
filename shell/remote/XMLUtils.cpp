/*
 * Flattens a parsed XML tree into script values. toObject() recurses through the children and
 * hands each attribute and child result to put(), which converts texts through convert() and
 * merges repeated names.
 */
#include "shell/remote/XMLUtils.h"

#include "platform/core/ScriptObject.h"
#include "platform/core/StringUtil.h"

namespace quillhaven::core {

using flash::Value;

namespace {
// ^\d+\.?\d*$ (ASCII digits).
bool isPlainNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == 0) return false;
  if (i < s.size() && s[i] == '.') ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == s.size();
}
}  // namespace

Value XMLUtils::convert(const Value& value) {
  if (!value.isString()) return value;  // maps and lists stay as they are
  const std::string& text = value.asString();
  if (isPlainNumber(text)) return Value(flash::stringToNumber(text));
  const std::string lower = flash::toLowerCase(text);
  if (lower == "true") return Value(true);
  if (lower == "false") return Value(false);
  return value;
}

void XMLUtils::put(Value& map, std::string_view key, const Value& value) {
  const Value v = convert(value);
  auto& object = *map.asObject();
  // addDynamic() refuses a key that is already there, which leads to the merging below: 1, 2 and 3
  // under one key go from 1 to [1, 2] to [1, 2, 3].
  if (object.addDynamic(key, v)) return;
  Value existing = object.getDynamic(key);
  if (existing.isArray()) {
    existing.push(v);
  } else {
    object.setDynamic(key, Value::array({existing, v}));
  }
}

Value XMLUtils::toObject(const remote::XmlNode& element) {
  if (element.isText()) return Value(element.text);
  // The result is not converted here but by the put() of the enclosing element, so a root holding
  // just "5" stays the text "5". Two text children, as in "1<!-- -->2", fail the size test and
  // give a map whose "value" is [1, 2].
  if (element.attributes.empty() && !element.hasChildElements() && element.children.size() <= 1)
    return Value(element.textContent());
  Value map = Value::object();
  for (const auto& [name, text] : element.attributes) put(map, name, Value(text));
  for (const remote::XmlNode& child : element.children)
    put(map, child.isText() ? std::string_view("value") : std::string_view(child.name), toObject(child));
  return map;
}

}  // namespace quillhaven::core
