// The one reader of JSON from outside (how deep, which keys, why refused),
// and the conversions between JSON and script values staying shallow
// whatever they are given.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"
#include "platform/core/Json.h"

namespace {

namespace json = flash::json;
using flash::Value;

// `levels` arrays one inside another around `inner`.
std::string arrays(int levels, const std::string& inner = "") {
  // With the default empty inner, the innermost pair is an empty array, and that counts as a level
  // too: arrays(3) is [[[]]], while arrays(2, "1") is [[1]].
  return std::string(levels, '[') + inner + std::string(levels, ']');
}
// `levels` objects {"k": ...} one inside another around `inner`.
std::string objects(int levels, const std::string& inner = "1") {
  // The braces are closed together at the end, so objects(2) is {"k":{"k":1}}. A key needs a
  // value, so inner has no empty default here; passing "{}" adds one more level.
  std::string out;
  for (int i = 0; i < levels; ++i) out += "{\"k\":";
  return out + inner + std::string(levels, '}');
}
// An array of `n` arrays [1].
std::string wide(int n) {
  // The nesting stays at 2 however large n is, so a reader that counted opening brackets without
  // taking off the closed ones would wrongly refuse wide(20000).
  std::string out = "[[1]";
  for (int i = 1; i < n; ++i) out += ",[1]";
  return out + "]";
}
// The levels of arrays or objects from the top down each value's first member.
int levelsOf(const Value& v) {
  // A loop, not recursion, so the walk itself can't use up the stack. The count goes up after a
  // step inwards; an empty array steps to undefined and ends the walk already counted, so [[]]
  // gives 2.
  int n = 0;
  for (Value at = v; at.isArray() || at.isObject(); ++n)
    at = at.isArray() ? (at.length() ? at.at(0) : Value()) : at.get("k");
  return n;
}
int levelsOf(const nlohmann::json& j) {
  // A pointer walks the tree, since copying a json value copies everything below it. An empty
  // container has no first member to step to, so it is counted by the early return.
  int n = 0;
  for (const nlohmann::json* at = &j; at->is_structured(); ++n) {
    if (at->empty()) return n + 1;
    at = at->is_array() ? &(*at)[0] : &at->begin().value();
  }
  return n;
}

TEST(JsonRead, NestingUpToTheLimitIsReadAndBeyondItRefused) {
  // The texts are built from the limit so that they follow it if it changes. The mixed case needs
  // an even limit to be one beyond: with 8 it would be 4 objects and 5 arrays, 9 levels.
  const int max = json::kMaxDepth;
  struct Case {
    const char* what;
    std::string text;
    json::ReadLimits limits;
    bool read;
  };
  const Case cases[] = {
      {"arrays at the limit", arrays(max, "1"), {}, true},
      {"arrays one beyond", arrays(max + 1, "1"), {}, false},
      {"an empty array one beyond", arrays(max + 1), {}, false},
      {"objects at the limit", objects(max), {}, true},
      {"objects one beyond", objects(max + 1), {}, false},
      {"an empty object one beyond", objects(max, "{}"), {}, false},
      {"mixed, one beyond", objects(max / 2, arrays(max / 2 + 1, "null")), {}, false},
      {"30000 levels in 60 KB", arrays(30000), {}, false},
      {"deep after a shallow member", "{\"url\": \"http://x/\", \"more\": " + arrays(100000) + "}", {}, false},
      {"wide but shallow", wide(20000), {}, true},
      {"a limit of 2: two levels", "{\"a\": [1]}", {2, false}, true},
      {"a limit of 2: three levels", "{\"a\": [[1]]}", {2, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The marker shows that a successful read leaves the caller's string alone.
    std::string error = "untouched";
    const auto doc = json::read(c.text, &error, c.limits);
    EXPECT_EQ(doc.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(error, "untouched");
    } else {
      // The message gives the limit of this call, so the case with a limit of 2 must say "more
      // than 2 levels".
      EXPECT_EQ(error, "nested too deeply (more than " + std::to_string(c.limits.maxDepth) + " levels)");
    }
  }
  EXPECT_EQ(levelsOf(*json::read(arrays(max, "1"))), max);
}

TEST(JsonRead, RepeatedKeysAreRefusedOnlyWhenAskedAndOnlyInOneObject) {
  struct Case {
    const char* text;
    const char* refused;  // nullptr: read
  };
  // Keys are compared within one object, so an "a" inside the value of "a" is no repeat. In the
  // fifth case the repeat comes after two inner objects have closed, so the outer object's keys
  // must outlive them.
  const Case cases[] = {
      {R"({"a": 1, "a": 2})", "the key \"a\" is given twice"},
      {R"({"a": {"b": 1, "b": 2}})", "the key \"b\" is given twice"},
      {R"({"a": {"a": 1}, "b": 2})", nullptr},
      {R"([{"a": 1}, {"a": 2}])", nullptr},
      {R"({"a": {"x": 1}, "b": {"x": 2}, "a": 3})", "the key \"a\" is given twice"},
      {R"({"a\"b": 1, "a\"b": 1})", "the key \"a\\\"b\" is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(json::read(c.text)) << "repeated keys are taken unless refused";
    std::string error;
    const auto doc = json::read(c.text, &error, {json::kMaxDepth, true});
    EXPECT_EQ(doc.has_value(), c.refused == nullptr);
    if (c.refused) {
      EXPECT_EQ(error, c.refused);
    }
  }
}

TEST(JsonRead, TextThatIsNotJsonIsRefusedWithTheReason) {
  for (const char* text : {"", "{", "{\"a\": 1,}", "[1] 2", "<html></html>", "\"\xff\""}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(json::read(text, &error));
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this prefix.
    EXPECT_EQ(error.rfind("not JSON: ", 0), 0u) << error;
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  }
  EXPECT_FALSE(json::read(arrays(50000)));
}

TEST(JsonParse, RefusedTextIsASyntaxErrorAndTheRestScriptValues) {
  for (const std::string& text : {arrays(json::kMaxDepth + 1), arrays(30000), std::string("{oops")}) {
    try {
      json::parse(text);
      // ADD_FAILURE lets the loop go on to the other texts, and the cut to 40 characters keeps
      // thousands of brackets out of the log.
      ADD_FAILURE() << "took " << text.substr(0, 40);
    } catch (const flash::SyntaxError& e) {
      EXPECT_EQ(e.errorID(), 1132);
      EXPECT_EQ(std::string(e.what()).rfind("Error #1132: Invalid JSON parse input. ", 0), 0u) << e.what();
    }
  }
  const Value v = json::parse(R"({"b": [1, "x", null, true], "a": {"c": 2.5}})");
  EXPECT_EQ(v.get("b").length(), 4u);
  EXPECT_EQ(v.get("b").at(1).toString(), "x");
  EXPECT_TRUE(v.get("b").at(2).isNull());
  EXPECT_EQ(v.get("a").get("c").toNumber(), 2.5);
  EXPECT_EQ(levelsOf(json::parse(arrays(json::kMaxDepth, "1"))), json::kMaxDepth);
}

// JSON built without the reader (here by nlohmann's own unchecked parse) may
// be of any depth: the conversion keeps kMaxDepth levels, the rest is null,
// so neither converting nor dropping the result can run out of stack.
TEST(JsonConversion, DeepValuesBecomeNullBelowTheLimit) {
  for (const std::string& text : {arrays(100000, "1"), objects(100000)}) {
    const nlohmann::json deep = nlohmann::json::parse(text);
    const Value v = json::fromJson(deep);
    EXPECT_EQ(levelsOf(v), json::kMaxDepth);
    // A value already cut to the limit loses no further level on the way back.
    EXPECT_EQ(levelsOf(json::toJson(v)), json::kMaxDepth);
  }
  Value deep = Value(1);
  // The wrapping must go deeper than kMaxDepth, or nothing would be cut and the next count would
  // be 1000.
  for (int i = 0; i < 1000; ++i) deep = Value::array({deep});
  const nlohmann::json j = json::toJson(deep);
  EXPECT_EQ(levelsOf(j), json::kMaxDepth);
  EXPECT_TRUE(json::read(j.dump())) << "what toJson writes, the reader takes back";
}

}  // namespace
