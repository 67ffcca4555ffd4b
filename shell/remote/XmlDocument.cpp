/*
 * Parses XML text into a tree of XmlNode by recursive descent over a single cursor. parse() checks
 * the encoding, normalises line ends and runs Parser::document(), where element() reads a start
 * tag and content() reads up to the matching end tag, calling element() again for children. The
 * parsing methods advance pos_ and report trouble by throwing ParseError, which parse() turns into
 * an empty result and a message. Since the cursor stays where the failure was noticed, line() can
 * be worked out afterwards.
 */
#include "shell/remote/XmlDocument.h"
#include "platform/core/StringUtil.h"

#include <cstdint>
#include <unordered_set>

namespace quillhaven::core::remote {

bool XmlNode::hasChildElements() const {
  for (const XmlNode& c : children)
    if (c.isElement()) return true;
  return false;
}

std::string XmlNode::textContent() const {
  if (isText()) return text;
  std::string out;
  for (const XmlNode& c : children)
    if (c.isText()) out += c.text;
  return out;
}

namespace {

struct ParseError {
  std::string message;
};

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes an unsigned char so that bytes of multi-byte UTF-8 characters compare as 0x80 or above.
// They are all accepted, without a check of which character they form.
bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isXmlSpace(s[a])) ++a;
  while (b > a && isXmlSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

class Parser {
 public:
  explicit Parser(std::string text) : s_(std::move(text)) {}

  XmlNode document() {
    // A leading UTF-8 byte order mark is skipped, as it would otherwise count as stray text before
    // the root.
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    miscellany();
    if (atEnd() || s_[pos_] != '<') fail("the document has no root element");
    XmlNode root = element(1);
    miscellany();
    if (!atEnd()) fail("content after the root element");
    return root;
  }

  // Counts the line feeds before the cursor, starting from 1. Line ends are normalised by then, so
  // a CR LF pair counts once.
  size_t line() const {
    size_t n = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i)
      if (s_[i] == '\n') ++n;
    return n;
  }

 private:
  [[noreturn]] void fail(const std::string& message) { throw ParseError{message}; }
  bool atEnd() const { return pos_ >= s_.size(); }
  // pos_ never passes the end of s_, which matters because compare() throws for a start beyond it.
  // At the end itself it simply finds no match.
  bool startsWith(std::string_view p) const { return s_.compare(pos_, p.size(), p) == 0; }
  void skipSpace() {
    while (!atEnd() && isXmlSpace(s_[pos_])) ++pos_;
  }
  // Elements, attributes and text nodes share one budget: <a b="1">x</a> uses three.
  void countNode() {
    if (++nodes_ > XmlDocument::kMaxNodes) fail("too many nodes");
  }

  // White space, comments and processing instructions before and after the root.
  void miscellany() {
    for (;;) {
      skipSpace();
      // Comments must be tested before the general "<!" below, which would otherwise refuse them
      // as declarations.
      if (startsWith("<!--")) {
        comment();
      } else if (startsWith("<?")) {
        processingInstruction();
      } else if (startsWith("<!")) {
        fail("document type declarations are not accepted");
      } else {
        return;
      }
    }
  }

  void comment() {
    // The opening is skipped before the search, so that its own hyphens cannot serve as the end:
    // "<!-->" is unterminated.
    pos_ += 4;
    const size_t end = s_.find("-->", pos_);
    if (end == std::string::npos) fail("unterminated comment");
    pos_ = end + 3;
  }

  void processingInstruction() {
    pos_ += 2;
    // Only the first character of the target is checked. An XML declaration is skipped here too,
    // so the encoding it names has no effect.
    if (atEnd() || !isNameStart(static_cast<unsigned char>(s_[pos_]))) fail("a processing instruction without a target");
    const size_t end = s_.find("?>", pos_);
    if (end == std::string::npos) fail("unterminated processing instruction");
    pos_ = end + 2;
  }

  std::string name() {
    if (atEnd() || !isNameStart(static_cast<unsigned char>(s_[pos_]))) fail("a name was expected");
    const size_t start = pos_;
    while (!atEnd() && isNameChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // At '&': appends what the reference stands for.
  void reference(std::string& out) {
    const size_t end = s_.find(';', pos_);
    // The distance limit keeps a stray '&' from pairing with a semicolon far away. The longest
    // plain form, "&#x10FFFF;", has a distance of 9.
    if (end == std::string::npos || end - pos_ > 12) fail("an unterminated entity reference");
    const std::string ref = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.size() > 1 && ref[0] == '#') {
      // Only a lower-case 'x' marks hexadecimal; with "&#X41;" the 'X' is taken for a digit and
      // refused.
      const bool hex = ref[1] == 'x';
      const std::string digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) fail("an empty character reference");
      uint32_t cp = 0;
      for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
          d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
          d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
          d = c - 'A' + 10;
        else
          fail("a malformed character reference");
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Checked after each digit, so cp stays small enough for the next multiplication not to
        // overflow 32 bits. "&#x41;" goes from 4 to 4 * 16 + 1 = 65, the letter A.
        if (cp > 0x10FFFF) fail("a character reference out of range");
      }
      // Leaves out surrogates, 0xFFFE, 0xFFFF and control characters other than tab, line feed and
      // carriage return, so "&#0;" cannot bring in a NUL.
      const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                           (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
      if (!allowed) fail("a character reference to a character XML does not allow");
      flash::appendUtf8(out, cp);
    } else {
      fail("an unknown entity '&" + ref + ";'");
    }
  }

  std::string attributeValue() {
    if (atEnd() || (s_[pos_] != '"' && s_[pos_] != '\'')) fail("an attribute value must be quoted");
    const char quote = s_[pos_++];
    std::string value;
    for (;;) {
      if (atEnd()) fail("an unterminated attribute value");
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return value;
      }
      if (c == '<') fail("'<' in an attribute value");
      if (c == '&') {
        reference(value);
        continue;
      }
      // A literal line break or tab becomes a space, while one written as a reference, such as
      // "&#10;", was appended by reference() and stays.
      value += isXmlSpace(c) ? ' ' : c;
      ++pos_;
    }
  }

  // At '<' of a start tag.
  XmlNode element(size_t depth) {
    if (depth > XmlDocument::kMaxDepth) fail("elements nested too deeply");
    countNode();
    ++pos_;
    XmlNode node;
    node.kind = XmlNode::Kind::Element;
    node.name = name();
    // Names as they stand in the text, so that a repeated one is found at once.
    std::unordered_set<std::string_view> seen;
    for (;;) {
      // Remembered to tell whether skipSpace() moved. The test comes after those for the tag's
      // end, so <a/> needs no space, but b="1"c="2" is refused.
      const size_t before = pos_;
      skipSpace();
      if (atEnd()) fail("an unterminated start tag");
      if (startsWith("/>")) {
        pos_ += 2;
        return node;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (pos_ == before) fail("white space was expected between attributes");
      const size_t nameAt = pos_;
      std::string attr = name();
      skipSpace();
      if (atEnd() || s_[pos_] != '=') fail("'=' was expected after the attribute " + attr);
      ++pos_;
      skipSpace();
      std::string value = attributeValue();
      // The key is a view into s_, which does not change during parsing. A view of attr would be
      // left behind when attr is moved into the node below.
      if (!seen.insert(std::string_view(s_).substr(nameAt, attr.size())).second)
        fail("the attribute " + attr + " is given twice");
      countNode();
      node.attributes.emplace_back(std::move(attr), std::move(value));
    }
    content(node, depth);
    return node;
  }

  void flushText(XmlNode& parent, std::string& text) {
    // Trimming comes after references and CDATA were expanded, so white space written through them
    // is removed at the ends as well.
    std::string t = trimmed(text);
    text.clear();
    if (t.empty()) return;
    countNode();
    XmlNode n;
    n.kind = XmlNode::Kind::Text;
    n.text = std::move(t);
    parent.children.push_back(std::move(n));
  }

  // The content of `parent` up to and including its end tag.
  void content(XmlNode& parent, size_t depth) {
    std::string text;
    for (;;) {
      if (atEnd()) fail("the element " + parent.name + " is not closed");
      const char c = s_[pos_];
      if (c == '&') {
        reference(text);
      } else if (c != '<') {
        // Looks back at the raw text, so "]]&gt;" is accepted while a literal "]]>" is not.
        if (c == '>' && pos_ >= 2 && s_.compare(pos_ - 2, 2, "]]") == 0) fail("']]>' in text");
        text += c;
        ++pos_;
      } else if (startsWith("<![CDATA[")) {
        pos_ += 9;
        const size_t end = s_.find("]]>", pos_);
        if (end == std::string::npos) fail("an unterminated CDATA section");
        // Copied as it stands and without a flush, so it joins its neighbours: a<![CDATA[<b>]]>c
        // gives the single text "a<b>c".
        text.append(s_, pos_, end - pos_);
        pos_ = end + 3;
      } else if (startsWith("<!--")) {
        // Flushing before the comment splits the text around it into two nodes, each trimmed by
        // itself.
        flushText(parent, text);
        comment();
      } else if (startsWith("<?")) {
        flushText(parent, text);
        processingInstruction();
      } else if (startsWith("<!")) {
        fail("a declaration inside an element");
      } else if (startsWith("</")) {
        flushText(parent, text);
        pos_ += 2;
        const std::string closing = name();
        if (closing != parent.name) fail("the element " + parent.name + " is closed by " + closing);
        skipSpace();
        if (atEnd() || s_[pos_] != '>') fail("an unterminated end tag");
        ++pos_;
        return;
      } else {
        // The pending text must be stored before the child is read, or the children would lose
        // their document order.
        flushText(parent, text);
        parent.children.push_back(element(depth + 1));
      }
    }
  }

  std::string s_;
  size_t pos_ = 0;
  size_t nodes_ = 0;
};

std::string normalizedLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF and a lone CR both become one LF: "a\r\nb\rc" turns into "a\nb\nc".
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<XmlNode> XmlDocument::parse(std::string_view text, std::string* error) {
  if (!flash::isValidUtf8(text)) {
    if (error) *error = "the text is not UTF-8";
    return std::nullopt;
  }
  if (text.find('\0') != std::string_view::npos) {
    if (error) *error = "the text holds a NUL character";
    return std::nullopt;
  }
  // Declared outside the try block so that the handler can still ask it for the line.
  Parser parser(normalizedLineEnds(text));
  try {
    return parser.document();
  } catch (const ParseError& e) {
    if (error) *error = "line " + std::to_string(parser.line()) + ": " + e.message;
    return std::nullopt;
  }
}

}  // namespace quillhaven::core::remote
