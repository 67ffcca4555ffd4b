/*
 * Steps over whatever precedes the root element of an SVG text, collects three attributes from its
 * start tag and turns them into a box. It works on views into the caller's bytes, so no text is
 * copied. A viewBox, when present, decides alone: a malformed one gives an empty result even if
 * width and height are usable. Input the scan cannot follow ends in an empty result, not an
 * exception.
 */
#include "platform/library/SvgDeclaredBox.h"

#include <charconv>
#include <cmath>

namespace flash::library {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number at the start of `s` (after blanks and commas); advances `s`.
bool takeNumber(std::string_view& s, double& out) {
  while (!s.empty() && (isSpace(s.front()) || s.front() == ',')) s.remove_prefix(1);
  // from_chars accepts a leading minus but no plus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars also reads "inf" and "nan", which must not become a size.
  if (ec != std::errc() || !std::isfinite(out)) return false;
  s.remove_prefix(size_t(end - s.data()));
  return true;
}

// A length in user units: a plain number or one in px.
std::optional<double> userLength(std::string_view s) {
  double v = 0;
  if (!takeNumber(s, v)) return std::nullopt;
  if (s.starts_with("px")) s.remove_prefix(2);
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  // Text left over means another unit: "10px" gives 10, while "50%" and "2em" give nothing.
  if (!s.empty() || !(v > 0)) return std::nullopt;
  return v;
}
}  // namespace

std::optional<geom::Rectangle> svgDeclaredBox(std::string_view svg) {
  // Past the XML declaration, comments and the document type to the root's start tag.
  size_t at = 0;
  for (;;) {
    at = svg.find('<', at);
    if (at == std::string_view::npos || at + 1 >= svg.size()) return std::nullopt;
    std::string_view rest = svg.substr(at);
    size_t skip = std::string_view::npos;
    if (rest.starts_with("<?")) skip = rest.find("?>");
    else if (rest.starts_with("<!--")) skip = rest.find("-->");
    else if (rest[1] == '!') skip = rest.find('>');
    else break;
    if (skip == std::string_view::npos) return std::nullopt;
    // Lands just after the terminator's first character: "<?xml?>" has its "?>" at 5, so the
    // search for the next '<' resumes at 6.
    at += skip + 1;
  }
  std::string_view tag = svg.substr(at + 1);
  size_t nameEnd = 0;
  while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '>' && tag[nameEnd] != '/') ++nameEnd;
  std::string_view name = tag.substr(0, nameEnd);
  // A namespace prefix needs at least one character, so "s:svg" passes and ":svg" does not.
  if (name != "svg" && !(name.size() > 4 && name.ends_with(":svg"))) return std::nullopt;
  tag.remove_prefix(nameEnd);

  std::optional<std::string_view> viewBox, width, height;
  for (;;) {
    while (!tag.empty() && isSpace(tag.front())) tag.remove_prefix(1);
    if (tag.empty()) return std::nullopt;  // the tag never ends
    if (tag.front() == '>' || tag.front() == '/') break;
    size_t eq = tag.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view attr = tag.substr(0, eq);
    while (!attr.empty() && isSpace(attr.back())) attr.remove_suffix(1);
    tag.remove_prefix(eq + 1);
    while (!tag.empty() && isSpace(tag.front())) tag.remove_prefix(1);
    if (tag.empty() || (tag.front() != '"' && tag.front() != '\'')) return std::nullopt;
    const char quote = tag.front();
    // Only the same kind of quote closes the value, so it may hold the other kind, or a '>'.
    size_t close = tag.find(quote, 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view value = tag.substr(1, close - 1);
    tag.remove_prefix(close + 1);
    if (attr == "viewBox") viewBox = value;
    else if (attr == "width") width = value;
    else if (attr == "height") height = value;
  }
  if (viewBox) {
    std::string_view s = *viewBox;
    double v[4];
    for (double& n : v)
      if (!takeNumber(s, n)) return std::nullopt;
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    // Only the size must be positive. The origin may be negative: "-50 -50 100 100" is a valid box
    // around (0, 0).
    if (!s.empty() || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
    return geom::Rectangle{v[0], v[1], v[2], v[3]};
  }
  if (width && height) {
    auto w = userLength(*width), h = userLength(*height);
    if (w && h) return geom::Rectangle{0, 0, *w, *h};
  }
  return std::nullopt;
}

}  // namespace flash::library
