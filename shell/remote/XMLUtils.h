#pragma once
// Turns an XML element into plain values: a text, or a map of names to values
// (attributes first, then children; a text child is named "value"). Texts
// made of digits with at most one decimal point become numbers, "true" and
// "false" (any case) Booleans; a name met twice collects its values in a list.

#include <string_view>

#include "platform/core/Value.h"
#include "shell/remote/XmlDocument.h"

namespace quillhaven::core {

class XMLUtils {
 public:
  XMLUtils() = delete;

  // An element without attributes and child elements and with at most one
  // child node gives its text ("" when empty); any other element a map.
  static flash::Value toObject(const remote::XmlNode& element);
  // The conversion a value goes through when it is put into a map.
  static flash::Value convert(const flash::Value& value);
  // Puts `value` (converted) under `key`: a new key is stored, a list gets
  // it appended, any other entry becomes the list of the old and the new value.
  static void put(flash::Value& map, std::string_view key, const flash::Value& value);
};

}  // namespace quillhaven::core
