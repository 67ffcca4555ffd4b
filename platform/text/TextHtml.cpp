// The markup subset of TextField.htmlText: reading it into characters with
// formats, and writing a text back out.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/text/TextLayout.h"

namespace flash::text {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which the
// bytes of non-ASCII UTF-8 can be where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// The range test comes first because std::isalnum is only defined for unsigned char values and
// EOF.
bool isNameChar(char32_t c) { return c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '-' || c == '_' || c == ':'); }

// One parsed tag. An attribute written without a value maps to an empty string.
struct Tag {
  std::string name;  // lower case
  bool closing = false;
  std::map<std::string, std::string> attrs;  // names lower case
};

// Reads the inside of "<...>".
Tag parseTag(std::u32string_view body) {
  // `body` excludes the angle brackets. After the name, each round of the loop takes one
  // attribute; slashes between attributes are skipped like spaces, so a trailing one adds nothing.
  Tag tag;
  size_t i = 0;
  if (i < body.size() && body[i] == '/') {
    tag.closing = true;
    ++i;
  }
  size_t n0 = i;
  while (i < body.size() && isNameChar(body[i])) ++i;
  tag.name = lower(u32ToUtf8(body.substr(n0, i - n0)));
  while (i < body.size()) {
    while (i < body.size() && (isSpace(body[i]) || body[i] == '/')) ++i;
    size_t a0 = i;
    while (i < body.size() && !isSpace(body[i]) && body[i] != '=' && body[i] != '/') ++i;
    std::string name = lower(u32ToUtf8(body.substr(a0, i - a0)));
    while (i < body.size() && isSpace(body[i])) ++i;
    std::string value;
    if (i < body.size() && body[i] == '=') {
      ++i;
      while (i < body.size() && isSpace(body[i])) ++i;
      // A quoted value may hold spaces and slashes and runs to the matching quote, or to the end
      // of the tag if there is none. An unquoted one ends at white space.
      if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
        char32_t q = body[i++];
        size_t v0 = i;
        while (i < body.size() && body[i] != q) ++i;
        value = u32ToUtf8(body.substr(v0, i - v0));
        if (i < body.size()) ++i;
      } else {
        size_t v0 = i;
        while (i < body.size() && !isSpace(body[i])) ++i;
        value = u32ToUtf8(body.substr(v0, i - v0));
      }
    }
    // emplace keeps an existing key, so the first of several attributes with the same name counts.
    if (!name.empty()) tag.attrs.emplace(name, value);
    if (i == a0) ++i;  // never stall on a stray character
  }
  return tag;
}

// "#rrggbb", "#rgb", "0xrrggbb" or plain hex digits.
bool parseColor(std::string s, uint32_t& out) {
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
  // With at most eight hex digits the value fits in 32 bits and std::stoul cannot overflow. `out`
  // is written only on success, so a caller keeps the colour it had.
  if (s.empty() || s.size() > 8) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  uint32_t v = static_cast<uint32_t>(std::stoul(s, nullptr, 16));
  // Doubles each digit of the short form: "1A3" gives 0x110000, 0xAA00 and 0x33, together
  // 0x11AA33.
  if (s.size() == 3) v = ((v & 0xF00) * 0x1100) | ((v & 0x0F0) * 0x110) | ((v & 0x00F) * 0x11);
  out = v & 0xFFFFFF;
  return true;
}

bool parseNumber(const std::string& s, double& out) {
  double d = stringToNumber(s);
  // The empty string is refused whatever it converts to. On failure `out` keeps its value.
  if (std::isnan(d) || s.empty()) return false;
  out = d;
  return true;
}

// "&name;" at text[i]; returns the character and advances i, or 0 when it is no entity.
char32_t parseEntity(const std::u32string& t, size_t& i) {
  size_t semi = t.find(U';', i + 1);
  // The semicolon must lie within ten characters of the ampersand, so an ampersand in running text
  // is not paired with a distant one.
  if (semi == std::u32string::npos || semi - i > 10) return 0;
  std::string name = u32ToUtf8(t.substr(i + 1, semi - i - 1));
  char32_t c = 0;
  if (name == "amp") c = '&';
  else if (name == "lt") c = '<';
  else if (name == "gt") c = '>';
  else if (name == "quot") c = '"';
  else if (name == "apos") c = '\'';
  else if (name == "nbsp") c = 0xA0;
  else if (name.size() > 1 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char d : digits)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(d)) : std::isdigit(static_cast<unsigned char>(d))))
        return 0;
    // More than seven digits count as out of range without being converted. Zero, surrogates and
    // values above 0x10FFFF become U+FFFD, so a well-formed numeric reference never yields the 0
    // that means no entity.
    unsigned long v = digits.size() > 7 ? 0x110000 : std::stoul(digits, nullptr, hex ? 16 : 10);
    c = (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? 0xFFFD : static_cast<char32_t>(v);
  }
  if (c) i = semi + 1;
  return c;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void escapeInto(std::string& out, std::u32string_view s) {
  std::string u = u32ToUtf8(s);
  // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
  // above and cannot match these ASCII cases.
  for (char c : u) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace

// Walks the source once with a stack of open tags. `cur` is the format of the innermost open tag,
// or the base format when none is open, and is attached to the characters read under it. Both
// outputs are replaced and end up equal in length.
void parseHtml(std::string_view html, const CharFormat& base, std::u32string& text, std::vector<FormatRef>& formats) {
  text.clear();
  formats.clear();
  const std::u32string src = utf8ToU32(html);
  const FormatRef baseRef = std::make_shared<const CharFormat>(base);
  struct Open {
    std::string tag;
    FormatRef format;
  };
  std::vector<Open> stack;
  FormatRef cur = baseRef;
  bool pendingBreak = false;  // a closed paragraph, broken once more text follows
  FormatRef pendingFormat;

  // The one place that appends, so `text` and `formats` stay in step.
  auto put = [&](char32_t c, const FormatRef& f) {
    text.push_back(c);
    formats.push_back(f);
  };
  // Deferring the break keeps the last paragraph from leaving an empty line behind: two paragraphs
  // "a" and "b" give "a\rb", with no break at the end.
  auto flushPending = [&] {
    if (pendingBreak) put(U'\r', pendingFormat);
    pendingBreak = false;
  };
  auto push = [&](const std::string& tag, CharFormat f) {
    cur = std::make_shared<const CharFormat>(std::move(f));
    stack.push_back({tag, cur});
  };

  size_t i = 0;
  while (i < src.size()) {
    char32_t c = src[i];
    if (c == '<') {
      if (src.compare(i, 4, U"<!--") == 0) {
        size_t end = src.find(U"-->", i + 4);
        i = end == std::u32string::npos ? src.size() : end + 3;
        continue;
      }
      char32_t next = i + 1 < src.size() ? src[i + 1] : 0;
      // In "a < b" a space follows the bracket, so it is kept as text.
      bool tagLike = next == '/' || next == '!' || next == '?' || (next < 0x80 && std::isalpha(static_cast<int>(next)));
      size_t close = tagLike ? src.find(U'>', i + 1) : std::u32string::npos;
      if (close == std::u32string::npos) {  // a lone '<' is text
        flushPending();
        put(c, cur);
        ++i;
        continue;
      }
      std::u32string_view body(src.data() + i + 1, close - i - 1);
      i = close + 1;
      if (next == '!' || next == '?') continue;  // declarations, processing instructions
      bool selfClosing = !body.empty() && body.back() == '/';
      Tag tag = parseTag(body);
      if (tag.closing) {
        // Looks for the innermost open tag of this name and closes it along with everything opened
        // inside it, so closing b also ends an i left open within. A closing tag that matches
        // nothing is ignored.
        for (size_t k = stack.size(); k-- > 0;) {
          if (stack[k].tag != tag.name) continue;
          if (tag.name == "p") {
            pendingBreak = true;
            // Taken before resize(k) destroys the entry. The break thus carries the alignment and
            // leading of the paragraph it ends.
            pendingFormat = stack[k].format;
          }
          stack.resize(k);
          cur = stack.empty() ? baseRef : stack.back().format;
          break;
        }
        continue;
      }
      if (tag.name == "br") {
        flushPending();
        put(U'\r', cur);
        continue;
      }
      // Starts from a copy of the enclosing format, so nested tags add up.
      CharFormat f = *cur;
      if (tag.name == "b") {
        f.bold = true;
      } else if (tag.name == "i") {
        f.italic = true;
      } else if (tag.name == "u") {
        f.underline = true;
      } else if (tag.name == "font") {
        if (auto a = tag.attrs.find("face"); a != tag.attrs.end() && !a->second.empty()) f.font = a->second;
        if (auto a = tag.attrs.find("size"); a != tag.attrs.end()) {
          double v;
          bool relative = !a->second.empty() && (a->second[0] == '+' || a->second[0] == '-');
          // A leading sign makes the size relative to the enclosing one: at 12, "+2" gives 14,
          // while "-20" gives -8 and is raised to 1.
          if (parseNumber(a->second, v)) f.size = std::max(1.0, relative ? f.size + v : v);
        }
        if (auto a = tag.attrs.find("color"); a != tag.attrs.end()) parseColor(a->second, f.color);
        if (auto a = tag.attrs.find("letterspacing"); a != tag.attrs.end()) parseNumber(a->second, f.letterSpacing);
        if (auto a = tag.attrs.find("kerning"); a != tag.attrs.end()) f.kerning = a->second == "1";
      } else if (tag.name == "p") {
        // A new paragraph starts on its own line. Either the previous paragraph's break is due, or
        // loose text before the tag is ended; at the start of the text or after a break nothing is
        // added.
        if (pendingBreak) flushPending();
        else if (!text.empty() && text.back() != U'\r') put(U'\r', cur);
        if (auto a = tag.attrs.find("align"); a != tag.attrs.end()) {
          std::string al = lower(a->second);
          if (al == "left" || al == "center" || al == "right" || al == "justify") f.align = al;
        }
      } else if (tag.name == "textformat") {
        if (auto a = tag.attrs.find("leading"); a != tag.attrs.end()) parseNumber(a->second, f.leading);
      } else {
        // Not pushed, so the matching closing tag finds nothing on the stack and is ignored too.
        continue;  // unknown tags are skipped, their content kept
      }
      // A self-closing tag encloses nothing, so its format is dropped; a self-closing p still has
      // its break.
      if (!selfClosing) push(tag.name, std::move(f));
      continue;
    }
    if (c == '&') {
      size_t j = i;
      // Works on a copy of the position, so when this is no entity the ampersand falls through and
      // is stored as plain text.
      if (char32_t e = parseEntity(src, j)) {
        flushPending();
        put(e, cur);
        i = j;
        continue;
      }
    }
    if (c == '\r' || c == '\n') {
      flushPending();
      put(U'\r', cur);
      // "\r\n" is consumed as a pair and gives one break.
      i += (c == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    flushPending();
    put(c, cur);
    ++i;
  }
}

// Writes one P element per '\r'-separated paragraph, with a FONT element for each run of equal
// formats. `formats` must hold one entry per character. `fallback` is used only for an empty text,
// which still yields one empty paragraph.
std::string toHtml(const std::u32string& text, const std::vector<FormatRef>& formats, const CharFormat& fallback) {
  std::string out;
  auto fontOpen = [&](const CharFormat& f) {
    char color[8];
    // The mask limits the output to six digits, which with '#' and the terminator exactly fill the
    // buffer.
    std::snprintf(color, sizeof color, "#%06X", f.color & 0xFFFFFF);
    out += "<FONT FACE=\"";
    escapeInto(out, utf8ToU32(f.font));
    out += "\" SIZE=\"" + numberToString(f.size) + "\" COLOR=\"" + color + "\" LETTERSPACING=\"" +
           numberToString(f.letterSpacing) + "\" KERNING=\"" + (f.kerning ? "1" : "0") + "\">";
    if (f.bold) out += "<B>";
    if (f.italic) out += "<I>";
    if (f.underline) out += "<U>";
  };
  auto fontClose = [&](const CharFormat& f) {
    if (f.underline) out += "</U>";
    if (f.italic) out += "</I>";
    if (f.bold) out += "</B>";
    out += "</FONT>";
  };
  size_t s = 0;
  while (true) {
    size_t e = text.find(U'\r', s);
    if (e == std::u32string::npos) e = text.size();
    const CharFormat* pf = &fallback;
    // Paragraph attributes come from the first character, or for an empty paragraph from its own
    // break. An empty last paragraph has neither and takes the format of the break before it.
    if (s < e) pf = formats[s].get();
    else if (e < text.size()) pf = formats[e].get();
    else if (s > 0) pf = formats[s - 1].get();
    if (pf->leading != 0) out += "<TEXTFORMAT LEADING=\"" + numberToString(pf->leading) + "\">";
    out += "<P ALIGN=\"" + upper(pf->align) + "\">";
    // An empty paragraph gets an empty FONT element, so its character format is still written out.
    if (s == e) {
      fontOpen(*pf);
      fontClose(*pf);
    }
    for (size_t i = s; i < e;) {
      // Runs are compared by value, so neighbours with equal formats merge even when they hold
      // separate CharFormat objects.
      size_t j = i + 1;
      while (j < e && *formats[j] == *formats[i]) ++j;
      fontOpen(*formats[i]);
      escapeInto(out, std::u32string_view(text).substr(i, j - i));
      fontClose(*formats[i]);
      i = j;
    }
    out += "</P>";
    if (pf->leading != 0) out += "</TEXTFORMAT>";
    // Tested after writing, so a text ending in a break gets its final empty paragraph: "a\r"
    // gives two P elements.
    if (e >= text.size()) break;
    s = e + 1;
  }
  return out;
}

}  // namespace flash::text
