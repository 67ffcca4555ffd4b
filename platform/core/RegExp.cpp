/*
 * Runs the language's regular expressions on PCRE2. The constructor reads the flags, rewrites the
 * source into PCRE2 syntax with translate and compiles it once; matchBytes then runs the compiled
 * code and reports groups as byte ranges. exec turns those ranges into strings and UTF-16
 * positions, and for global expressions carries lastIndex from one call to the next. The match
 * data is shared by all matches of one object, so results are copied out before the next match
 * overwrites them.
 */
#include "platform/core/RegExp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/core/StringUtil.h"

namespace flash {

namespace {

// The language's \s beyond ASCII, written for the inside of a class.
constexpr std::string_view kSpaces =
    "\\s\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
// The language's line terminators, for the inside of a class.
constexpr std::string_view kTerminators = "\\n\\r\\u2028\\u2029";

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// PCRE2 returns a negative length for a code it does not know, and then the bare number has to
// serve.
std::string engineMessage(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

// Rewrites the language's pattern syntax into PCRE2's (compiled with
// ALT_BSUX, so \uXXXX is available and \x takes exactly two digits).
std::string translate(std::string_view src, bool multiline, bool dotall, bool extended) {
  std::string out;
  out.reserve(src.size() + 16);
  bool inClass = false;
  for (size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (c == '\\') {
      if (i + 1 >= src.size()) {
        out += '\\';  // the engine reports the dangling escape
        break;
      }
      char e = src[++i];
      switch (e) {
        case 's':
          if (inClass) {
            // Already between brackets, so the list goes in bare: [\s,] stays one class. Outside a
            // class it needs brackets of its own.
            out += kSpaces;
          } else {
            out += '[';
            out += kSpaces;
            out += ']';
          }
          break;
        case 'S':
          if (inClass) {
            out += "\\S";
          } else {
            out += "[^";
            out += kSpaces;
            out += ']';
          }
          break;
        case 'v':
          // In PCRE2 \v stands for any vertical white space, so the single character is written by
          // its code.
          out += "\\x0b";
          break;
        case 'b':
          // Inside a class \b is the backspace character, outside it a word boundary.
          out += inClass ? "\\x08" : "\\b";
          break;
        case 'B':
          out += inClass ? "B" : "\\B";
          break;
        case 'd': case 'D': case 'w': case 'W': case 'f': case 'n': case 'r': case 't':
        case 'x': case 'u':
          out += '\\';
          out += e;
          break;
        case 'k':  // a named back reference, else a plain k
          out += i + 1 < src.size() && src[i + 1] == '<' ? "\\k" : "k";
          break;
        case 'c':  // \cA..\cZ, else a backslash and a c
          if (i + 1 < src.size() && isAsciiLetter(src[i + 1])) {
            out += "\\c";
            out += src[++i];
          } else {
            out += "\\\\c";
          }
          break;
        default:
          if (isAsciiLetter(e)) {
            // The backslash has to go, because PCRE2 gives many such letters a meaning: \A would
            // anchor and \Q would start a quoted run.
            out += e;  // no meaning in the language: the letter itself
          } else {
            out += '\\';  // digits, punctuation, or the first byte of a character
            out += e;
          }
      }
      continue;
    }
    if (inClass) {
      if (c == ']') {
        inClass = false;
        out += c;
      } else if (c == '[') {
        out += "\\[";  // not the start of a POSIX class
      } else {
        out += c;
      }
      continue;
    }
    if (extended) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
      if (c == '#') {
        while (i + 1 < src.size() && src[i + 1] != '\n' && src[i + 1] != '\r') ++i;
        continue;
      }
    }
    switch (c) {
      case '[':
        out += '[';
        inClass = true;
        if (i + 1 < src.size() && src[i + 1] == '^') out += src[++i];
        // The closing bracket is consumed at once so that the class is empty;
        // PCRE2_ALLOW_EMPTY_CLASS makes the engine read it the same way.
        if (i + 1 < src.size() && src[i + 1] == ']') {  // [] or [^]
          out += src[++i];
          inClass = false;
        }
        break;
      case '.':
        if (dotall) {
          out += '.';
        } else {
          out += "[^";
          out += kTerminators;
          out += ']';
        }
        break;
      case '^':
        if (multiline) {
          // The double negative means "no character before this that is not a terminator", which
          // also holds at the very start. In "a\nb" it is true at 0 and at 2, but not at 1, where
          // "a" comes before.
          out += "(?<![^";
          out += kTerminators;
          out += "])";
        } else {
          out += '^';
        }
        break;
      case '$':
        if (multiline) {
          // The same test looking forward: true at the end of the text and just before a
          // terminator.
          out += "(?![^";
          out += kTerminators;
          out += "])";
        } else {
          out += '$';
        }
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Owns both PCRE2 objects. The free functions accept null, so an Engine left half built by a
// throwing constructor is still released properly.
struct RegExp::Engine {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  size_t captures = 0;
  ~Engine() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

Value RegExpMatch::toValue() const {
  ValueList items;
  items.reserve(groups.size());
  // A group that took no part still gets an item, so that item n is always group n.
  for (const auto& g : groups) items.push_back(g ? Value(*g) : Value());
  return Value::array(std::move(items));
}

ClassInfo& RegExp::classInfo() {
  static ClassInfo ci =
      ClassBuilder<RegExp>("RegExp", &ScriptObject::classInfo())
          .prop("source", &RegExp::source)
          .prop("global", &RegExp::global)
          .prop("ignoreCase", &RegExp::ignoreCase)
          .prop("multiline", &RegExp::multiline)
          .prop("dotall", &RegExp::dotall)
          .prop("extended", &RegExp::extended)
          .prop("lastIndex", &RegExp::lastIndex, &RegExp::setLastIndex)
          .rawMethod("exec",
                     [](RegExp& re, const ValueList& args) {
                       auto m = re.exec(ValueTraits<std::string>::from(args.empty() ? Value() : args[0]));
                       return m ? m->toValue() : Value::null();
                     })
          .rawMethod("test",
                     [](RegExp& re, const ValueList& args) {
                       return Value(re.test(ValueTraits<std::string>::from(args.empty() ? Value() : args[0])));
                     })
          .build();
  return ci;
}

RegExp::RegExp(std::string source, std::string_view flags) : source_(std::move(source)) {
  for (char f : flags) {
    switch (f) {
      case 'g': global_ = true; break;
      case 'i': ignoreCase_ = true; break;
      case 'm': multiline_ = true; break;
      case 's': dotall_ = true; break;
      case 'x': extended_ = true; break;
      // Unknown flags are ignored, not refused.
      default: break;
    }
  }
  // Needs the flags already read, since they change how the dot, ^, $ and white space are
  // rewritten.
  std::string pattern = translate(source_, multiline_, dotall_, extended_);
  // MATCH_INVALID_UTF lets text with malformed UTF-8 be searched instead of failing the match.
  // MATCH_UNSET_BACKREF lets a reference to an unset group match nothing, and DOLLAR_ENDONLY keeps
  // a plain $ from matching before a final line break.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                     PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (ignoreCase_) options |= PCRE2_CASELESS;
  if (dotall_) options |= PCRE2_DOTALL;
  int err = 0;
  PCRE2_SIZE offset = 0;
  engine_ = std::make_unique<Engine>();
  engine_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                &err, &offset, nullptr);
  if (!engine_->code)
    throw RegExpSyntaxError("Invalid regular expression /" + source_ + "/: " + engineMessage(err));
  uint32_t count = 0;
  pcre2_pattern_info(engine_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  engine_->captures = count;
  engine_->data = pcre2_match_data_create_from_pattern(engine_->code, nullptr);
  if (!engine_->data) throw Error("Error #1000: The system is out of memory.", 1000);
}

RegExp::~RegExp() = default;

size_t RegExp::groupCount() const { return engine_->captures; }

bool RegExp::matchBytes(std::string_view s, size_t start,
                        std::vector<std::pair<size_t, size_t>>& spans) const {
  if (start > s.size()) return false;
  int rc = pcre2_match(engine_->code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), start, 0,
                       engine_->data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Other negative codes, such as a match limit reached, are failures and must not pass for "no
  // match".
  if (rc < 0) throw Error("Error: regular expression /" + source_ + "/ failed: " + engineMessage(rc));
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(engine_->data);
  spans.assign(engine_->captures + 1, {std::string_view::npos, std::string_view::npos});
  // rc is one more than the highest group set, so trailing unset groups lie beyond it. For (a)|(b)
  // on "a", rc is 2 while spans has 3 entries, and the last stays npos.
  for (size_t i = 0; i < spans.size() && i < static_cast<size_t>(rc); ++i)
    if (ov[2 * i] != PCRE2_UNSET) spans[i] = {ov[2 * i], ov[2 * i + 1]};
  return true;
}

std::optional<RegExpMatch> RegExp::exec(std::string_view s) {
  size_t start = 0;
  if (global_) {
    // lastIndex counts UTF-16 units while the engine counts bytes: in "éa", index 1 is byte 2. An
    // index equal to the length is allowed, as an empty match may still be found at the end.
    size_t from = lastIndex_ < 0 ? 0 : static_cast<size_t>(lastIndex_);
    if (from > utf16Length(s)) {
      lastIndex_ = 0;
      return std::nullopt;
    }
    start = utf16ToByteOffset(s, from);
  }
  std::vector<std::pair<size_t, size_t>> spans;
  if (!matchBytes(s, start, spans)) {
    if (global_) lastIndex_ = 0;
    return std::nullopt;
  }
  RegExpMatch m;
  m.index = byteToUtf16Offset(s, spans[0].first);
  m.groups.reserve(spans.size());
  for (const auto& [b, e] : spans) {
    if (b == std::string_view::npos)
      m.groups.emplace_back(std::nullopt);
    else
      m.groups.emplace_back(std::string(s.substr(b, e - b)));
  }
  // The next call resumes behind this match. With /b/g on "abcb", the matches at 1 and 3 leave
  // lastIndex at 2 and 4; the third call finds nothing and sets it back to 0.
  if (global_) lastIndex_ = static_cast<int>(byteToUtf16Offset(s, spans[0].second));
  return m;
}

// Flags come out in this fixed order whatever order they were given in, so "mg" prints as "gm".
std::string RegExp::toString() {
  std::string flags;
  if (global_) flags += 'g';
  if (ignoreCase_) flags += 'i';
  if (multiline_) flags += 'm';
  if (dotall_) flags += 's';
  if (extended_) flags += 'x';
  return "/" + source_ + "/" + flags;
}

}  // namespace flash
