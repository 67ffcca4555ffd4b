#pragma once
// Regular expressions with the language's syntax and flags, run by PCRE2 in
// UTF-8 mode.
//
// The pattern is rewritten where PCRE2 would read the language's syntax
// differently:
//   .        does not match \n, \r, U+2028 or U+2029 (any character with "s")
//   ^ $      with "m", match at every line start/end, where lines end at any
//            of those four terminators; without "m", only at the ends of the
//            input ($ never before a final newline)
//   \s \S    include the Unicode spaces the language counts (\S inside a
//            character class stays ASCII-only)
//   \v       vertical tab, not a class
//   \uXXXX   a code unit; \xXX two hex digits
//   \a \e \p and other letters without a meaning in the language stand for
//            the letter itself
//   [] [^]   match nothing / any character
//   "x"      white space and # comments outside classes are dropped here
//   \1       a group that did not take part matches the empty string
// Not handled: surrogate-pair escapes (\uD83D\uDE00) for one astral character,
// and octal escapes that the language would read where no group exists.
//
// Positions (index, lastIndex) count UTF-16 code units, as string lengths do.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"

namespace flash {

// A pattern the engine rejects; the message is the engine's.
class RegExpSyntaxError : public Error {
 public:
  using Error::Error;
  std::string name() const override { return "SyntaxError"; }
};

struct RegExpMatch {
  size_t index = 0;  // where the match starts, in UTF-16 units
  // [0] the whole match, then each group; nullopt for a group that did not
  // take part in the match.
  std::vector<std::optional<std::string>> groups;
  // As the language returns it: an array of strings, undefined for groups
  // that did not take part.
  Value toValue() const;
};

class RegExp : public ScriptObject {
  FLASH_CLASS()
 public:
  // Flags: any of "g", "i", "m", "s", "x"; other letters are ignored.
  // Throws RegExpSyntaxError for a pattern the engine rejects.
  explicit RegExp(std::string source, std::string_view flags = "");
  ~RegExp() override;

  const std::string& source() const { return source_; }
  bool global() const { return global_; }
  bool ignoreCase() const { return ignoreCase_; }
  bool multiline() const { return multiline_; }
  bool dotall() const { return dotall_; }
  bool extended() const { return extended_; }
  int lastIndex() const { return lastIndex_; }
  void setLastIndex(int i) { lastIndex_ = i; }
  size_t groupCount() const;

  // The first match at or after 0, or with "g" at or after lastIndex; with
  // "g", lastIndex moves to the end of the match, or back to 0 when there is
  // none.
  std::optional<RegExpMatch> exec(std::string_view s);
  bool test(std::string_view s) { return exec(s).has_value(); }

  // The engine itself, in bytes: finds the first match starting at or after
  // byte `start`, ignoring flags "g" and lastIndex. spans[i] holds the byte
  // range of group i (0 the whole match), {npos, npos} for a group that did
  // not take part.
  bool matchBytes(std::string_view s, size_t start,
                  std::vector<std::pair<size_t, size_t>>& spans) const;

  // "/source/flags"
  std::string toString() override;

 private:
  struct Engine;
  std::string source_;
  bool global_ = false, ignoreCase_ = false, multiline_ = false, dotall_ = false,
       extended_ = false;
  int lastIndex_ = 0;
  std::unique_ptr<Engine> engine_;
};

}  // namespace flash
