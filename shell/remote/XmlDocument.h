#pragma once
// A small, strict reader for the XML documents the shell downloads (the
// remote configuration): elements, attributes, text, CDATA sections, the five
// predefined entities and character references. Comments and processing
// instructions are dropped; text is trimmed of white space at both ends and
// text made only of white space is dropped.
//
// Anything else is refused, so that a reply that is not a plain XML document
// never counts as one: document type declarations (and with them every
// external or user-defined entity), text that is not UTF-8, unbalanced or
// mismatched tags, a second root, stray text outside the root, more than
// kMaxDepth nested elements or more than kMaxNodes nodes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::core::remote {

struct XmlNode {
  enum class Kind { Element, Text };
  Kind kind = Kind::Element;
  std::string name;  // an element's tag name, as written (prefix included)
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::vector<XmlNode> children;                                // elements and texts, in document order
  std::string text;                                             // a text node's content

  bool isElement() const { return kind == Kind::Element; }
  bool isText() const { return kind == Kind::Text; }
  bool hasChildElements() const;
  // The concatenated text of the direct text children.
  std::string textContent() const;
};

class XmlDocument {
 public:
  static constexpr size_t kMaxDepth = 128;
  static constexpr size_t kMaxNodes = 20000;

  // The root element of `text`, or nothing when `text` is not a well-formed
  // document (`error` then says why, with the line).
  static std::optional<XmlNode> parse(std::string_view text, std::string* error = nullptr);
};

}  // namespace quillhaven::core::remote
