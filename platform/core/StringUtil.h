#pragma once
// The language's String methods for UTF-8 text.
//
// Positions and lengths count UTF-16 code units, as the language does. A
// position that falls between the two halves of a surrogate pair (a
// character outside the BMP) is taken as the end of that character, so
// characters are never split: charAt of such a character's first unit gives
// the whole character and of its second unit "". Splitting on "" yields whole
// characters. toLowerCase/toUpperCase change ASCII letters only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"

namespace flash {

class RegExp;

// UTF-16 positions and UTF-8 byte offsets.
size_t utf16Length(std::string_view s);
size_t utf16ToByteOffset(std::string_view s, size_t units);  // clamped to s.size()
size_t byteToUtf16Offset(std::string_view s, size_t bytes);

// Without "g": the first match as an array (whole match, then the groups,
// undefined for those that did not take part), or null. With "g": an array
// of every whole match, or null; lastIndex ends at 0.
Value match(std::string_view s, RegExp& re);

// Replaces the first match, or with "g" every match. In the replacement, $&
// is the match, $1..$99 a group, $` and $' the text before and after the
// match, $$ a dollar sign; other $ sequences are kept as they are.
std::string replace(std::string_view s, RegExp& re, std::string_view replacement);
// groups[0] is the match, then each group ("" for one that did not take
// part); index is where the match starts, in UTF-16 units.
using ReplaceCallback = std::function<std::string(const std::vector<std::string>& groups, size_t index)>;
std::string replace(std::string_view s, RegExp& re, const ReplaceCallback& fn);
// The first occurrence of `pattern` only. $&, $`, $' and $$ work in the
// replacement as above.
std::string replace(std::string_view s, std::string_view pattern, std::string_view replacement);

// Where the first match starts, or -1; flags "g" and lastIndex play no part.
int search(std::string_view s, RegExp& re);

// An array of strings. A RegExp separator's groups are spliced in between
// (undefined for those that did not take part). At most `limit` elements.
Value split(std::string_view s, std::string_view separator,
            uint32_t limit = std::numeric_limits<uint32_t>::max());
Value split(std::string_view s, RegExp& separator,
            uint32_t limit = std::numeric_limits<uint32_t>::max());

constexpr double kToEnd = std::numeric_limits<double>::infinity();

// A negative start counts from the end; NaN counts as 0.
std::string substr(std::string_view s, double start, double length = kToEnd);
// Both ends clamped to [0, length] and swapped when start > end.
std::string substring(std::string_view s, double start, double end = kToEnd);
int indexOf(std::string_view s, std::string_view needle, double fromIndex = 0);
int lastIndexOf(std::string_view s, std::string_view needle, double fromIndex = kToEnd);
std::string charAt(std::string_view s, double index);
std::string toLowerCase(std::string_view s);
std::string toUpperCase(std::string_view s);

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);
// True when `s` is well-formed UTF-8 without surrogates, overlong forms or
// code points past U+10FFFF.
bool isValidUtf8(std::string_view s);
// Strips the language's white space and line terminators from both ends.
std::string trim(std::string_view s);

}  // namespace flash
