/*
 * Turns markup into a title, text lines and links in one forward pass, without building a tree.
 * The parser collects raw text into one of three buffers, for the title, the open link or the
 * current line, and tags decide when a buffer is finished. A finished buffer is decoded, folded
 * and clipped, in that order: decoding can produce spaces that need folding, and the byte limit
 * applies to the final text. Broken markup is never an error; the pass stops early or reads on,
 * and what was gathered is still returned.
 */
#include "platform/webview/PageSummary.h"

#include <cctype>
#include <cstdint>

#include "platform/core/StringUtil.h"

namespace flash::media {

namespace {

// Text with &amp; &lt; &gt; &quot; &#39; &nbsp; &#N; &#xN; decoded; other entities stay.
std::string decodeEntities(std::string_view s) {
  // One pass over the input, so decoded output is not decoded again: "&amp;lt;" gives "&lt;", not
  // "<". An unknown or malformed entity yields its '&' here, and the characters after it are then
  // copied as plain text.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    // A semicolon more than 10 bytes on is taken as unrelated to this '&'. The longest numeric
    // form needed, "&#x10FFFF;", has it exactly 9 bytes on.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    const std::string name = toLowerCase(s.substr(i + 1, semi - i - 1));
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "nbsp") out += ' ';
    else if (name.size() > 1 && name[0] == '#') {
      // The name is already in lower case, so "&#X41;" counts as hex too: 4 * 16 + 1 = 65, the
      // letter A.
      const bool hex = name[1] == 'x';
      uint32_t cp = 0;
      // At least one digit is required, so "&#;" and "&#x;" stay as written.
      bool ok = name.size() > (hex ? 2u : 1u);
      for (size_t k = hex ? 2 : 1; ok && k < name.size(); ++k) {
        const char c = name[k];
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                      : -1;
        if (d < 0) ok = false;
        else cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Once past the last code point the value is held just above it, so further digits cannot
        // wrap it round into the valid range.
        if (cp > 0x10FFFF) cp = 0x110000;
      }
      if (!ok) {
        out += '&';
        continue;
      }
      // A code point that cannot stand in text is the replacement character.
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      appendUtf8(out, cp);
    } else {
      out += '&';
      continue;
    }
    // Moves to the semicolon; the loop's own step then passes it.
    i = semi;
  }
  return out;
}

// Whitespace runs folded to one space, trimmed.
std::string fold(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A space is only noted here and written before the next visible character. Leading
      // whitespace is thus never noted, and trailing whitespace never written.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Cuts at most `max` bytes, not inside a UTF-8 sequence.
std::string clip(std::string s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte to be cut. If it continues a sequence, n steps back to that sequence's
  // lead byte, so the whole character goes: "abc" plus a two-byte character, clipped to 4, becomes
  // "abc".
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

// The value of attribute `name` in a tag's text (after its name), or "" when absent.
std::string attribute(std::string_view tag, const std::string& name) {
  // Reads name and value pairs from left to right and stops at the first match, so of a repeated
  // attribute the first counts. One present without a value gives "", the same as an absent one.
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
    const size_t start = i;
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' && tag[i] != '/') ++i;
    const std::string attr = toLowerCase(tag.substr(start, i - start));
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char q = tag[i++];
        const size_t end = tag.find(q, i);
        // Without a closing quote the value takes the rest of the tag.
        value = std::string(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? tag.size() : end + 1;
      } else {
        // An unquoted value ends only at whitespace, so the slashes of a path such as href=/a/b
        // stay in it.
        const size_t s = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        value = std::string(tag.substr(s, i - s));
      }
    }
    if (attr == name) return decodeEntities(value);
    if (i == start) ++i;
  }
  return {};
}

// Where `needle` (lower case) starts in `s` from `from` on, ignoring case.
size_t findNoCase(std::string_view s, const std::string& needle, size_t from) {
  // Tries only positions holding '<', so the needle has to begin with that character.
  for (size_t at = s.find('<', from); at != std::string_view::npos; at = s.find('<', at + 1)) {
    if (s.size() - at < needle.size()) break;
    size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(s[at + k])) == needle[k]) ++k;
    if (k == needle.size()) return at;
  }
  return std::string_view::npos;
}

bool isBlock(const std::string& name) {
  static const char* const kBlocks[] = {"p",  "div", "br", "li", "ul", "ol", "h1", "h2",      "h3",    "h4",
                                        "h5", "h6",  "tr", "table", "section", "header", "footer", "article", "hr"};
  for (const char* b : kBlocks)
    if (name == b) return true;
  return false;
}

}  // namespace

PageSummary PageSummary::parse(std::string_view html) {
  PageSummary page;
  std::string text;        // the current line's raw text
  std::string titleText;
  std::string linkText;
  std::string linkHref;
  bool inTitle = false, inLink = false;
  // Called at the start and the end of each block tag, so empty lines are common and are dropped.
  // Past kMaxLines the text is still cleared but no longer kept.
  auto endLine = [&] {
    std::string line = clip(fold(decodeEntities(text)), kMaxLineBytes);
    text.clear();
    if (!line.empty() && page.lines.size() < kMaxLines) page.lines.push_back(std::move(line));
  };
  // Does nothing but clear the buffers when no link is open, so it can be called at a stray
  // closing tag and at the end of the page.
  auto endLink = [&] {
    if (inLink && page.links.size() < kMaxLinks)
      page.links.push_back({clip(fold(decodeEntities(linkText)), kMaxLineBytes), linkHref});
    inLink = false;
    linkText.clear();
    linkHref.clear();
  };
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      const size_t next = html.find('<', i);
      const std::string_view chunk = html.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
      // The title comes first, then an open link, then the page. "See <a>here</a> now" gives the
      // line "See now" and a link "here".
      if (inTitle) titleText += chunk;
      else if (inLink) {
        // A link's text is the link's line, not the page's.
        if (linkText.size() < kMaxLineBytes * 4) linkText += chunk;
      } else if (text.size() < kMaxLineBytes * 4) {
        text += chunk;
      }
      i = next == std::string_view::npos ? html.size() : next;
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const size_t close = html.find('>', i);
    // A tag that never closes ends the pass; the link and line read so far are still stored below.
    if (close == std::string_view::npos) break;
    std::string_view tag = html.substr(i + 1, close - i - 1);
    i = close + 1;
    const bool ending = !tag.empty() && tag[0] == '/';
    if (ending) tag.remove_prefix(1);
    size_t nameEnd = 0;
    while (nameEnd < tag.size() && !std::isspace(static_cast<unsigned char>(tag[nameEnd])) && tag[nameEnd] != '/')
      ++nameEnd;
    const std::string name = toLowerCase(tag.substr(0, nameEnd));
    if (!ending && (name == "script" || name == "style")) {
      // Their content is not text: skip to the closing tag.
      const size_t end = findNoCase(html, "</" + name, i);
      if (end == std::string_view::npos) break;
      // Goes on at the closing tag itself, which the next round reads as an ordinary end tag and
      // ignores.
      i = end;
      continue;
    }
    if (name == "title") {
      inTitle = !ending;
      continue;
    }
    if (name == "a") {
      // Links do not nest: an opening tag also ends a link left open before it.
      endLink();
      if (!ending) {
        inLink = true;
        linkHref = attribute(tag.substr(nameEnd), "href");
      }
      continue;
    }
    if (isBlock(name)) endLine();
  }
  endLink();
  endLine();
  page.title = clip(fold(decodeEntities(titleText)), kMaxLineBytes);
  return page;
}

}  // namespace flash::media
