/*
 * Checks regular expressions and the string functions that take them, mostly through tables of a
 * pattern, an input and the expected result. Patterns are matched first on their own, then through
 * match, search, replace and split, and the plain string functions come last. Positions are in
 * UTF-16 units although the strings hold UTF-8, so many inputs mix one-unit and two-unit
 * characters. A global expression carries lastIndex from one call to the next, so in tests that
 * reuse one the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/RegExp.h"
#include "platform/core/StringUtil.h"

using namespace flash;

namespace {

using Groups = std::vector<std::optional<std::string>>;
// Lets the tables tell a group that took no part in the match from one that matched an empty
// string.
const std::nullopt_t unset = std::nullopt;

// Flattens a result array into one comparable string. An empty array and an array of one empty
// string both give "", so where that matters the tests compare the length as well.
std::string joined(const Value& arr) {
  if (arr.isNull()) return "null";
  std::string out;
  for (size_t i = 0; i < arr.length(); ++i) {
    if (i) out += '|';
    out += arr[i].isUndefined() ? "<undefined>" : arr[i].toString();
  }
  return out;
}

// ---- Matching ----

struct MatchCase {
  const char* pattern;
  const char* flags;
  std::string input;
  int index;  // -1: no match
  Groups groups;
};

TEST(RegExpTest, FirstMatchAndGroups) {
  // The byte sequences are a line separator (U+2028), a no-break space and an ideographic space.
  // The literals are split before "c" and "b" because a hex escape takes in every hex digit that
  // follows it. In (a)?b\1c the group stays unset, and a reference to an unset group matches
  // nothing, so "bc" fits.
  const std::vector<MatchCase> cases = {
      // What the game's configuration uses.
      {"<id>(.*?)</id>", "", "<id>a</id><id>b</id>", 0, {"<id>a</id>", "a"}},
      {"<id>(.*)</id>", "", "<id>a</id><id>b</id>", 0, {"<id>a</id><id>b</id>", "a</id><id>b"}},
      {"\\s+(\\d+)", "", "room  42x", 4, {"  42", "42"}},
      {"name=\"([^\"]*)\"", "", "<item name=\"key\"/>", 6, {"name=\"key\"", "key"}},
      {"^(north|south)(?:east|west)?$", "", "southwest", 0, {"southwest", "south"}},
      {"^(north|south)$", "", "southwest", -1, {}},
      {"<ID>(\\w+)</id>", "i", "x<Id>Door_2</ID>", 1, {"<Id>Door_2</ID>", "Door_2"}},
      {"(a)|(b)", "", "b", 0, {"b", unset, "b"}},
      // Where the engine would read the language's syntax differently.
      {"abc$", "", "abc\n", -1, {}},
      {"^b", "", "a\nb", -1, {}},
      {"^b$", "m", "a\nb\nc", 2, {"b"}},
      {"^b$", "m", "a\rb\r", 2, {"b"}},
      {"a.c", "", "a\nc", -1, {}},
      {"a.c", "", "a\xE2\x80\xA8" "c", -1, {}},
      {"a.c", "s", "a\nc", 0, {"a\nc"}},
      {"a\\sb", "", "a\xC2\xA0" "b", 0, {"a\xC2\xA0" "b"}},
      {"a[\\s]b", "", "a\xE3\x80\x80" "b", 0, {"a\xE3\x80\x80" "b"}},
      {"a\\Sb", "", "a\xC2\xA0" "b", -1, {}},
      {"\\u0041\\x42", "", "xAB", 1, {"AB"}},
      {"a\\vb", "", "a\vb", 0, {"a\vb"}},
      {"\\e\\p", "", "ep", 0, {"ep"}},
      {"[^]", "", "\n", 0, {"\n"}},
      {"a[]", "", "a]", -1, {}},
      {"[[:alpha:]]+", "", "xa]]", 1, {"a]]"}},  // a class, then "]+"
      {"(a)?b\\1c", "", "bc", 0, {"bc", unset}},
      {"a b # comment\n c", "x", "abc", 0, {"abc"}},
      {"a[ ]b", "x", "a b", 0, {"a b"}},
      // Positions count UTF-16 units: é is one, U+1F600 two.
      {"b", "", "\xC3\xA9\xF0\x9F\x98\x80" "b", 3, {"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("/") + c.pattern + "/" + c.flags + " on " + c.input);
    RegExp re(c.pattern, c.flags);
    auto m = re.exec(c.input);
    // This has to be an ASSERT: if a match were expected and none came, going on would hide it,
    // and the lines below read through m.
    ASSERT_EQ(m.has_value(), c.index >= 0);
    if (!m) continue;
    EXPECT_EQ(static_cast<int>(m->index), c.index);
    EXPECT_EQ(m->groups, c.groups);
    EXPECT_EQ(re.lastIndex(), 0);  // only "g" moves it
  }
}

TEST(RegExpTest, GlobalExecWalksLastIndex) {
  RegExp re("o(\\w)", "g");
  const std::string s = "foo bog \xF0\x9F\x98\x80ox";
  std::vector<std::pair<size_t, int>> seen;  // index, lastIndex after
  while (auto m = re.exec(s)) seen.emplace_back(m->index, re.lastIndex());
  // In UTF-16 units "foo " takes 0 to 3, "bog " 4 to 7 and the emoji 8 and 9, so "ox" starts at
  // 10. The search after 12 fails, which ends the loop and sets lastIndex back to 0.
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, int>>{{1, 3}, {5, 7}, {10, 12}}));
  EXPECT_EQ(re.lastIndex(), 0);

  EXPECT_TRUE(re.test(s));
  EXPECT_EQ(re.lastIndex(), 3);
  // A start past the end fails without a search and resets lastIndex; the exec by name below
  // relies on that to start from 0.
  re.setLastIndex(100);
  EXPECT_FALSE(re.test(s));
  EXPECT_EQ(re.lastIndex(), 0);

  // By name, as scripts see it.
  EXPECT_EQ(joined(re.callMethod("exec", {Value("xoy")})), "oy|y");
  EXPECT_EQ(re.getProperty("lastIndex").toNumber(), 3);
  EXPECT_TRUE(re.getProperty("global").toBoolean());
  EXPECT_EQ(re.toString(), "/o(\\w)/g");
}

TEST(RegExpTest, BadPatternIsASyntaxError) {
  // In order: an open group, a reversed count, a reversed range, a repeat of nothing and a lone
  // backslash at the end.
  for (const char* pattern : {"(abc", "a{2,1}", "[z-a]", "*a", "a\\"}) {
    SCOPED_TRACE(pattern);
    try {
      RegExp re(pattern);
      ADD_FAILURE() << "compiled";
    } catch (const Error& e) {
      // The base class is caught, so the name has to show which kind of error it is.
      EXPECT_EQ(e.name(), "SyntaxError");
      EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos);
    }
  }
}

// ---- String methods with expressions ----

TEST(RegExpTest, MatchAndSearch) {
  RegExp first("(\\d+)-(\\d+)");
  EXPECT_EQ(joined(match("a 1-2 b 3-4", first)), "1-2|1|2");
  RegExp all("\\d+", "g");
  // A global match starts over from 0 whatever lastIndex says. Searching from 4 would miss the "1"
  // at position 2.
  all.setLastIndex(4);
  EXPECT_EQ(joined(match("a 1-2 b 34", all)), "1|2|34");
  EXPECT_EQ(all.lastIndex(), 0);
  RegExp empty("x*", "g");
  // An empty match must still move the search on, or it would never end. "ab" matches at 0, 1 and
  // 2, giving three empty strings.
  EXPECT_EQ(joined(match("ab", empty)), "||");
  // The step is a whole character, so the matches are at 0, 1 and 3, not inside the emoji's pair
  // at 2.
  EXPECT_EQ(match("\xC3\xA9\xF0\x9F\x98\x80", empty).length(), 3u);
  EXPECT_EQ(joined(match("abc", all)), "null");

  RegExp door("door", "gi");
  // lastIndex 9 lies past the end of the 8 units of "The DOOR", yet search finds the word at 4: it
  // ignores lastIndex.
  door.setLastIndex(9);
  EXPECT_EQ(search("The DOOR", door), 4);
  EXPECT_EQ(search("\xF0\x9F\x98\x80 door", door), 3);
  EXPECT_EQ(search("wall", door), -1);
}

TEST(RegExpTest, ReplaceWithPatternsAndCallbacks) {
  struct Case {
    const char* pattern;
    const char* flags;
    const char* input;
    const char* replacement;
    const char* expected;
  };
  // In the fifth case $` is the text before the match, $' the text after it and $$ one dollar; $3
  // stays as written because there is no third group. With two groups $10 reads as $1 followed by
  // 0, so "a" becomes <aa0>, the unset $2 adding nothing.
  const std::vector<Case> cases = {
      {"(\\w+)@(\\w+)", "", "mail bob@home now", "$2 at $1", "mail home at bob now"},
      {"o", "", "foo", "0", "f0o"},
      {"o", "g", "foo", "0", "f00"},
      {"O", "gi", "fOo", "[$&]", "f[O][o]"},
      {"b", "", "abc", "$`|$'|$$|$3|$", "aa|c|$|$3|$c"},
      {"(a)(b)?", "g", "ac", "<$1$2$10>", "<aa0>c"},
      {"x*", "g", "abc", "-", "-a-b-c-"},
      {"x*", "g", "\xC3\xA9\xF0\x9F\x98\x80", "-", "-\xC3\xA9-\xF0\x9F\x98\x80-"},
      {"<id>(.*?)</id>", "g", "<id>1</id>,<id>22</id>", "$1", "1,22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("/") + c.pattern + "/" + c.flags + " on " + c.input);
    RegExp re(c.pattern, c.flags);
    EXPECT_EQ(replace(c.input, re, c.replacement), c.expected);
  }

  RegExp words("(\\w)(\\w*)", "g");
  std::vector<size_t> indexes;
  std::string titled = replace("\xC3\xA9t\xC3\xA9 old door", words,
                               [&](const std::vector<std::string>& g, size_t index) {
                                 // The callback gets the whole match in g[0] and the groups after
                                 // it. The index counts units of the input, not of the text built
                                 // so far: 1, 4 and 8 for "t", "old" and "door".
                                 indexes.push_back(index);
                                 return toUpperCase(g[1]) + g[2] + "(" + g[0] + ")";
                               });
  EXPECT_EQ(titled, "\xC3\xA9T(t)\xC3\xA9 Old(old) Door(door)");  // \w is ASCII
  EXPECT_EQ(indexes, (std::vector<size_t>{1, 4, 8}));

  // A string pattern replaces its first occurrence only, literally.
  EXPECT_EQ(replace("a.b.c", ".", "-"), "a-b.c");
  EXPECT_EQ(replace("a.b.c", "x", "-"), "a.b.c");
  // With a string pattern the replacement is literal too, so $& and $1 come out unchanged.
  EXPECT_EQ(replace("abc", "b", "[$&$1]"), "a[b$1]c");
}

TEST(RegExpTest, Split) {
  // The fields are the input, the separator, the limit and the joined result. 0xFFFFFFFF is the
  // largest limit the type holds and so stands for none.
  const std::vector<std::tuple<std::string, std::string, uint32_t, std::string>> byString = {
      {"a,b,,c", ",", 0xFFFFFFFF, "a|b||c"},
      {"a,b,c", ",", 2, "a|b"},
      {"a,b", ",", 0, ""},
      {"", ",", 0xFFFFFFFF, ""},  // one empty string
      {"abc", "", 0xFFFFFFFF, "a|b|c"},
      {"a<>b<>", "<>", 0xFFFFFFFF, "a|b|"},
  };
  for (const auto& [s, sep, limit, expected] : byString) {
    SCOPED_TRACE(s + " by " + sep);
    EXPECT_EQ(joined(split(s, sep, limit)), expected);
  }
  // joined gives "" for both of these, so the lengths tell them apart: one empty piece, or no
  // pieces at all.
  EXPECT_EQ(split("", ",").length(), 1u);
  EXPECT_EQ(split("", "").length(), 0u);

  // Groups are put between the pieces. A repeated group keeps its last round, so (\d)+ on "22"
  // adds a single "2". The limit counts pieces from the front, so 3 drops the empty piece after
  // the last digit.
  const std::vector<std::tuple<std::string, std::string, uint32_t, std::string>> byRegExp = {
      {"a, b ,c", "\\s*,\\s*", 0xFFFFFFFF, "a|b|c"},
      {"a1b22c", "(\\d)+", 0xFFFFFFFF, "a|1|b|2|c"},
      {"a1b", "(x)?\\d", 0xFFFFFFFF, "a|<undefined>|b"},
      {"abc", "(?:)", 0xFFFFFFFF, "a|b|c"},
      {"abc", "", 2, "a|b"},
      {"a1b2c3", "\\d", 3, "a|b|c"},
      {"a1b2c3", "\\d", 0xFFFFFFFF, "a|b|c|"},
  };
  for (const auto& [s, pattern, limit, expected] : byRegExp) {
    SCOPED_TRACE(s + " by /" + pattern + "/");
    RegExp re(pattern);
    EXPECT_EQ(joined(split(s, re, limit)), expected);
  }
  RegExp anything("x*");
  EXPECT_EQ(split("", anything).length(), 0u);
}

// ---- Plain string methods ----

TEST(RegExpTest, PlainStringMethods) {
  const std::string s = "Mossgate";
  EXPECT_EQ(substr(s, 4), "gate");
  EXPECT_EQ(substr(s, -4, 2), "ga");
  // A negative start counts from the end and stops at 0: -4 of 8 gives 4, and -100 gives 0.
  EXPECT_EQ(substr(s, -100, 4), "Moss");
  EXPECT_EQ(substr(s, 2, -1), "");
  // substring swaps bounds given in the wrong order, so (4, 1) reads from 1 up to 4, and it takes
  // a negative bound as 0.
  EXPECT_EQ(substring(s, 4, 1), "oss");
  EXPECT_EQ(substring(s, -3, 100), "Mossgate");
  EXPECT_EQ(indexOf(s, "s"), 2);
  EXPECT_EQ(indexOf(s, "s", 3), 3);
  EXPECT_EQ(indexOf(s, "s", 4), -1);
  // An empty search string is found at the start position, here cut back from 100 to the length.
  EXPECT_EQ(indexOf(s, "", 100), 8);
  EXPECT_EQ(lastIndexOf(s, "s"), 3);
  EXPECT_EQ(lastIndexOf(s, "s", 2), 2);
  EXPECT_EQ(lastIndexOf(s, "M", -5), 0);
  EXPECT_EQ(charAt(s, 7), "e");
  EXPECT_EQ(charAt(s, 8), "");
  // Case changes touch ASCII letters only, so the É stays a capital.
  EXPECT_EQ(toLowerCase("Door_2 \xC3\x89"), "door_2 \xC3\x89");
  EXPECT_EQ(toUpperCase("door_2"), "DOOR_2");
  EXPECT_EQ(trim(" \t\xC2\xA0 key \n\xE3\x80\x80"), "key");
  EXPECT_EQ(trim(" \n "), "");

  // Positions in UTF-16 units; a character outside the BMP is never split.
  const std::string u = "\xC3\xA9\xF0\x9F\x98\x80z";  // é, U+1F600, z: 4 units
  EXPECT_EQ(utf16Length(u), 4u);
  EXPECT_EQ(indexOf(u, "z"), 3);
  EXPECT_EQ(substr(u, 1, 2), "\xF0\x9F\x98\x80");
  EXPECT_EQ(charAt(u, 1), "\xF0\x9F\x98\x80");
  // Position 2 is the second half of the emoji's pair. The whole character belongs to position 1,
  // so this one gives an empty string.
  EXPECT_EQ(charAt(u, 2), "");
  EXPECT_EQ(substring(u, 3), "z");
}

}  // namespace
