/*
 * Implements the language's string functions on UTF-8 text while speaking to callers in UTF-16
 * units. Positions are clamped and turned into byte offsets on the way in, searching and cutting
 * run in bytes, and results are converted back on the way out. The RegExp functions loop over
 * matchBytes and step past an empty match by a whole character, or they would never advance; with
 * "g", match and replace finish by setting lastIndex to 0. The rest changes ASCII case, trims, and
 * encodes or checks UTF-8.
 */
#include "platform/core/StringUtil.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RegExp.h"

namespace flash {

namespace {

constexpr size_t npos = std::string_view::npos;
using Spans = std::vector<std::pair<size_t, size_t>>;

// Bytes in the UTF-8 character at s[i]; a malformed byte counts as one.
size_t charLength(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A character cut off by the end of the text is counted byte by byte, so i + n never passes the
  // end.
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// UTF-16 units of a character of n UTF-8 bytes.
size_t unitsOf(size_t n) { return n == 4 ? 2 : 1; }

// NaN as 0, else the whole part (infinities stay).
double toInteger(double d) { return std::isnan(d) ? 0 : std::trunc(d); }

size_t clampUnits(double d, size_t len) {
  d = toInteger(d);
  // Both bounds are tested before the cast, since converting a negative or too large double to
  // size_t is undefined. With len 5, 2.7 gives 2, -1 gives 0 and infinity gives 5.
  if (d <= 0) return 0;
  if (d >= static_cast<double>(len)) return len;
  return static_cast<size_t>(d);
}

std::string slice(std::string_view s, size_t fromUnit, size_t toUnit) {
  if (toUnit <= fromUnit) return std::string();
  size_t b = utf16ToByteOffset(s, fromUnit);
  size_t e = utf16ToByteOffset(s, toUnit);
  return std::string(s.substr(b, e - b));
}

// Converts byte offsets that only move forward, in one pass overall.
class Utf16Cursor {
 public:
  explicit Utf16Cursor(std::string_view s) : s_(s) {}
  size_t at(size_t byte) {
    // An offset behind the last one restarts from the beginning: still right, but it costs another
    // scan.
    if (byte < byte_) byte_ = unit_ = 0;
    while (byte_ < byte && byte_ < s_.size()) {
      size_t n = charLength(s_, byte_);
      unit_ += unitsOf(n);
      byte_ += n;
    }
    return unit_;
  }

 private:
  std::string_view s_;
  size_t byte_ = 0, unit_ = 0;
};

std::string_view group(std::string_view s, const Spans& spans, size_t i) {
  if (i >= spans.size() || spans[i].first == npos) return {};
  return s.substr(spans[i].first, spans[i].second - spans[i].first);
}

// Expands $ sequences in a replacement for one match.
std::string expand(std::string_view rep, std::string_view s, const Spans& spans) {
  std::string out;
  // spans must hold at least the whole match, or this subtraction wraps around.
  size_t groups = spans.size() - 1;
  for (size_t i = 0; i < rep.size(); ++i) {
    char c = rep[i];
    if (c != '$' || i + 1 >= rep.size()) {
      out += c;
      continue;
    }
    char n = rep[i + 1];
    if (n == '$') {
      out += '$';
      ++i;
    } else if (n == '&') {
      out += group(s, spans, 0);
      ++i;
    } else if (n == '`') {
      out += s.substr(0, spans[0].first);
      ++i;
    } else if (n == '\'') {
      out += s.substr(spans[0].second);
      ++i;
    } else if (n >= '0' && n <= '9') {
      size_t one = static_cast<size_t>(n - '0');
      // Two digits are tried first. With 12 groups "$12" is group 12; with 3 groups it is group 1
      // followed by a plain "2".
      if (i + 2 < rep.size() && rep[i + 2] >= '0' && rep[i + 2] <= '9') {
        size_t two = one * 10 + static_cast<size_t>(rep[i + 2] - '0');
        if (two >= 1 && two <= groups) {
          out += group(s, spans, two);
          i += 2;
          continue;
        }
      }
      if (one >= 1 && one <= groups) {
        out += group(s, spans, one);
        ++i;
      } else {
        // Only the "$" is written and the digit is left for the next turn, so "$0" comes out
        // unchanged.
        out += '$';
      }
    } else {
      out += '$';
    }
  }
  return out;
}

// Runs the expression over s (every match with "g", else the first) and
// splices in what `produce` makes of each match.
template <class Produce>
std::string replaceMatches(std::string_view s, RegExp& re, Produce&& produce) {
  std::string out;
  Spans spans;
  // last is the end of the text already dealt with, pos where the next search starts. They part
  // after an empty match, and the character stepped over is copied with the next piece: putting
  // "-" at each empty match of "ab" gives "-a-b-".
  size_t last = 0, pos = 0;
  while (pos <= s.size() && re.matchBytes(s, pos, spans)) {
    auto [b, e] = spans[0];
    out += s.substr(last, b - last);
    out += produce(spans);
    last = e;
    if (!re.global()) break;
    if (e == b) {
      // At the end there is no character left to step over, and charLength would read past the
      // text.
      if (e >= s.size()) break;
      pos = e + charLength(s, e);  // step over an empty match
    } else {
      pos = e;
    }
  }
  out += s.substr(last);
  if (re.global()) re.setLastIndex(0);
  return out;
}

}  // namespace

size_t utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = charLength(s, i);
    units += unitsOf(n);
    i += n;
  }
  return units;
}

size_t utf16ToByteOffset(std::string_view s, size_t units) {
  size_t i = 0, u = 0;
  // A position inside a two-unit character lands after it: unit 1 of a four-byte character gives
  // byte 4. Positions past the end give s.size().
  while (i < s.size() && u < units) {
    size_t n = charLength(s, i);
    u += unitsOf(n);
    i += n;
  }
  return i;
}

size_t byteToUtf16Offset(std::string_view s, size_t bytes) { return Utf16Cursor(s).at(bytes); }

Value match(std::string_view s, RegExp& re) {
  // Without "g" the result holds the first match and its groups; with "g" it holds whole matches
  // only, and null instead of an empty array.
  if (!re.global()) {
    auto m = re.exec(s);
    return m ? m->toValue() : Value::null();
  }
  ValueList all;
  Spans spans;
  size_t pos = 0;
  while (pos <= s.size() && re.matchBytes(s, pos, spans)) {
    auto [b, e] = spans[0];
    all.emplace_back(std::string(s.substr(b, e - b)));
    pos = e;
    if (e == b) {
      if (e >= s.size()) break;
      pos += charLength(s, e);
    }
  }
  re.setLastIndex(0);
  return all.empty() ? Value::null() : Value::array(std::move(all));
}

std::string replace(std::string_view s, RegExp& re, std::string_view replacement) {
  return replaceMatches(s, re, [&](const Spans& spans) { return expand(replacement, s, spans); });
}

std::string replace(std::string_view s, RegExp& re, const ReplaceCallback& fn) {
  // Shared by the callbacks: matches come in rising order, so one pass over the text converts all
  // their positions.
  Utf16Cursor cursor(s);
  std::vector<std::string> groups;
  return replaceMatches(s, re, [&](const Spans& spans) {
    groups.clear();
    for (size_t i = 0; i < spans.size(); ++i) groups.emplace_back(group(s, spans, i));
    return fn(groups, cursor.at(spans[0].first));
  });
}

std::string replace(std::string_view s, std::string_view pattern, std::string_view replacement) {
  size_t at = s.find(pattern);
  if (at == npos) return std::string(s);
  // Only the whole match is given, so "$&" yields the pattern while "$1" stays as written.
  Spans spans{{at, at + pattern.size()}};
  std::string out(s.substr(0, at));
  out += expand(replacement, s, spans);
  out += s.substr(at + pattern.size());
  return out;
}

int search(std::string_view s, RegExp& re) {
  Spans spans;
  // Starts at byte 0 whatever lastIndex says, and leaves lastIndex alone.
  if (!re.matchBytes(s, 0, spans)) return -1;
  return static_cast<int>(byteToUtf16Offset(s, spans[0].first));
}

Value split(std::string_view s, std::string_view separator, uint32_t limit) {
  ValueList out;
  // Needed up front: the limit is compared after a piece is added, so 0 would never be hit.
  if (limit == 0) return Value::array();
  // Split into characters here, because find would return the same position for an empty separator
  // again and again.
  if (separator.empty()) {
    for (size_t i = 0; i < s.size() && out.size() < limit;) {
      size_t n = charLength(s, i);
      out.emplace_back(std::string(s.substr(i, n)));
      i += n;
    }
    return Value::array(std::move(out));
  }
  size_t p = 0;
  for (size_t q = s.find(separator); q != npos; q = s.find(separator, p)) {
    out.emplace_back(std::string(s.substr(p, q - p)));
    if (out.size() == limit) return Value::array(std::move(out));
    p = q + separator.size();
  }
  // The text after the last separator is added even when empty, so "a," split at "," gives "a" and
  // "".
  out.emplace_back(std::string(s.substr(p)));
  return Value::array(std::move(out));
}

Value split(std::string_view s, RegExp& separator, uint32_t limit) {
  ValueList out;
  if (limit == 0) return Value::array();
  Spans spans;
  if (s.empty()) {
    // Empty input gives no pieces if the separator can match it, else one empty string.
    if (separator.matchBytes(s, 0, spans)) return Value::array();
    return Value::array({Value(std::string())});
  }
  // p is where the current piece starts, q where the next separator is sought. For "ab" and an
  // empty separator, the match at 0 only moves q to 1; the match there cuts off "a", and "b" is
  // the remainder.
  size_t p = 0, q = 0;
  while (q < s.size()) {
    if (!separator.matchBytes(s, q, spans)) break;
    auto [b, e] = spans[0];
    // A match at the very end is empty and must not add an empty last piece.
    if (b >= s.size()) break;
    if (e == p) {  // an empty match where the last piece ended: try one further on
      q = b + charLength(s, b);
      continue;
    }
    out.emplace_back(std::string(s.substr(p, b - p)));
    if (out.size() == limit) return Value::array(std::move(out));
    p = e;
    // The separator's groups go into the result and count towards the limit: "a1b" split at (\d)
    // gives "a", "1", "b".
    for (size_t i = 1; i < spans.size(); ++i) {
      if (spans[i].first == npos)
        out.emplace_back();
      else
        out.emplace_back(std::string(group(s, spans, i)));
      if (out.size() == limit) return Value::array(std::move(out));
    }
    q = p;
  }
  out.emplace_back(std::string(s.substr(p)));
  return Value::array(std::move(out));
}

std::string substr(std::string_view s, double start, double length) {
  size_t len = utf16Length(s);
  double st = toInteger(start);
  // A negative start counts from the end: for "hello", start -3 and length 2 give 2 and so "ll".
  if (st < 0) st = std::max(static_cast<double>(len) + st, 0.0);
  size_t from = clampUnits(st, len);
  // Bounded by what is left after from, so the sum below cannot overflow; a negative length gives
  // an empty string.
  size_t count = clampUnits(length, len - from);
  return slice(s, from, from + count);
}

std::string substring(std::string_view s, double start, double end) {
  size_t len = utf16Length(s);
  size_t a = clampUnits(start, len), b = clampUnits(end, len);
  // Bounds in the wrong order are exchanged: "hello" from 4 to 1 gives "ell".
  if (a > b) std::swap(a, b);
  return slice(s, a, b);
}

int indexOf(std::string_view s, std::string_view needle, double fromIndex) {
  size_t from = clampUnits(fromIndex, utf16Length(s));
  size_t at = s.find(needle, utf16ToByteOffset(s, from));
  return at == npos ? -1 : static_cast<int>(byteToUtf16Offset(s, at));
}

int lastIndexOf(std::string_view s, std::string_view needle, double fromIndex) {
  // NaN is replaced first, since clampUnits would turn it into 0.
  size_t from = clampUnits(std::isnan(fromIndex) ? kToEnd : fromIndex, utf16Length(s));
  // rfind limits where the match starts, so it may reach beyond this offset.
  size_t at = s.rfind(needle, utf16ToByteOffset(s, from));
  return at == npos ? -1 : static_cast<int>(byteToUtf16Offset(s, at));
}

std::string charAt(std::string_view s, double index) {
  double i = toInteger(index);
  // Out-of-range positions are rejected, not clamped, so they give an empty string; NaN reads as
  // 0.
  if (i < 0 || i >= static_cast<double>(utf16Length(s))) return std::string();
  auto u = static_cast<size_t>(i);
  return slice(s, u, u + 1);
}

std::string toLowerCase(std::string_view s) {
  std::string out(s);
  // Only ASCII letters change. Bytes of longer UTF-8 characters lie outside that range and stay
  // intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string toUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string trim(std::string_view s) { return std::string(trimScriptSpace(s)); }

void appendUtf8(std::string& out, uint32_t cp) {
  // One to four bytes carry 7, 11, 16 and 21 bits. U+20AC takes the third branch and becomes E2 82
  // AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
      n = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects characters written in more bytes than they need: C0 AF decodes to 0x2F, which fits
    // in one.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return false;
    // Surrogates and values past the Unicode range fit the byte pattern, so they need this check:
    // F4 90 80 80 decodes to 0x110000.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace flash
