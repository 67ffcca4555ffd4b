/*
 * Checks the script value type and the objects it can hold against the rules of the script
 * language. Conversions and equality come first, as tables, then property access on arrays,
 * strings and null. A small hierarchy of native classes then shows how script access by name
 * reaches C++ members: a ClassBuilder registers them once per class, and lookups follow the chain
 * of base classes. The last test runs a long series of insertions, overwrites and deletions on one
 * object and compares it with a plain list kept beside it.
 */
#include "platform/core/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"

using namespace flash;

namespace {

// NaN is unequal to itself, so the tables can hold it as an expected number but the checks must
// ask isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ValueConversions, MatchTheLanguageRules) {
  // One row takes a value through all its conversions, so a change to one of them shows up beside
  // the results that should have stayed the same.
  struct Case {
    const char* label;
    Value in;
    bool boolean;
    std::string string;
    double number;
    int32_t asInt;
    uint32_t asUint;
    const char* typeOf;
    const char* className;
  };
  // Strings are true unless empty, so "0" and "false" are true although "0" converts to 0. Text
  // becomes a number only if all of it is one, apart from blanks around it: "12px" is NaN, not 12.
  // Arrays convert through their joined text, so [7] is 7 while [[1, 2], 3] reads "1,2,3" and is
  // NaN. The smallest int is written as -2147483647 - 1 because 2147483648 doesn't fit an int
  // before the sign is applied.
  const std::vector<Case> cases = {
      {"undefined", Value(), false, "undefined", kNaN, 0, 0, "undefined", "void"},
      {"null", Value::null(), false, "null", 0, 0, 0, "object", "null"},
      {"true", true, true, "true", 1, 1, 1, "boolean", "Boolean"},
      {"false", false, false, "false", 0, 0, 0, "boolean", "Boolean"},
      {"zero", 0, false, "0", 0, 0, 0, "number", "int"},
      {"negative zero", -0.0, false, "0", 0, 0, 0, "number", "Number"},
      {"NaN", kNaN, false, "NaN", kNaN, 0, 0, "number", "Number"},
      {"Infinity", kInf, true, "Infinity", kInf, 0, 0, "number", "Number"},
      {"-Infinity", -kInf, true, "-Infinity", -kInf, 0, 0, "number", "Number"},
      {"1e21", 1e21, true, "1e+21", 1e21, -559939584, 3735027712u, "number", "Number"},
      {"1e20", 1e20, true, "100000000000000000000", 1e20, 1661992960, 1661992960u, "number",
       "Number"},
      {"1.5e-7", 1.5e-7, true, "1.5e-7", 1.5e-7, 0, 0, "number", "Number"},
      {"0.000001", 0.000001, true, "0.000001", 0.000001, 0, 0, "number", "Number"},
      {"0.1+0.2", 0.1 + 0.2, true, "0.30000000000000004", 0.1 + 0.2, 0, 0, "number", "Number"},
      {"123456789012", 123456789012.0, true, "123456789012", 123456789012.0, -1097262572,
       3197704724u, "number", "Number"},
      {"-1.5", -1.5, true, "-1.5", -1.5, -1, 4294967295u, "number", "Number"},
      {"-1", -1, true, "-1", -1, -1, 4294967295u, "number", "int"},
      {"2^32+1", 4294967297.0, true, "4294967297", 4294967297.0, 1, 1, "number", "Number"},
      {"2^31", 2147483648.0, true, "2147483648", 2147483648.0, -2147483647 - 1, 2147483648u,
       "number", "Number"},
      {"empty string", "", false, "", 0, 0, 0, "string", "String"},
      {"\"0\"", "0", true, "0", 0, 0, 0, "string", "String"},
      {"\"false\"", "false", true, "false", kNaN, 0, 0, "string", "String"},
      {"padded", " 12 ", true, " 12 ", 12, 12, 12, "string", "String"},
      {"tabs and sign", "\t-3.7\n", true, "\t-3.7\n", -3.7, -3, 4294967293u, "string", "String"},
      {"hex", "0x10", true, "0x10", 16, 16, 16, "string", "String"},
      {"upper hex", "0X1f", true, "0X1f", 31, 31, 31, "string", "String"},
      {"exponent", "1e3", true, "1e3", 1000, 1000, 1000, "string", "String"},
      {"leading dot", "-.5", true, "-.5", -0.5, 0, 0, "string", "String"},
      {"trailing dot", "7.", true, "7.", 7, 7, 7, "string", "String"},
      {"word", "abc", true, "abc", kNaN, 0, 0, "string", "String"},
      {"unit suffix", "12px", true, "12px", kNaN, 0, 0, "string", "String"},
      {"two dots", "1.5.2", true, "1.5.2", kNaN, 0, 0, "string", "String"},
      {"bare exponent", "1e", true, "1e", kNaN, 0, 0, "string", "String"},
      {"lone sign", "-", true, "-", kNaN, 0, 0, "string", "String"},
      {"lowercase infinity", "infinity", true, "infinity", kNaN, 0, 0, "string", "String"},
      {"\"-Infinity\"", "-Infinity", true, "-Infinity", -kInf, 0, 0, "string", "String"},
      {"overflow", "1e400", true, "1e400", kInf, 0, 0, "string", "String"},
      {"underflow", "1e-400", true, "1e-400", 0, 0, 0, "string", "String"},
      {"empty array", Value::array(), true, "", 0, 0, 0, "object", "Array"},
      {"one-element array", Value::array({7}), true, "7", 7, 7, 7, "object", "Array"},
      {"array with holes", Value::array({1, nullptr, "a", Value()}), true, "1,,a,", kNaN, 0, 0,
       "object", "Array"},
      {"nested array", Value::array({Value::array({1, 2}), 3}), true, "1,2,3", kNaN, 0, 0,
       "object", "Array"},
      {"plain object", Value::object(), true, "[object Object]", kNaN, 0, 0, "object", "Object"},
      {"function", Value::function("f", [](const ValueList&) { return Value(); }), true,
       "function Function() {}", kNaN, 0, 0, "function", "Function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.in.toBoolean(), c.boolean);
    // present() and toBoolean() must agree on all the rows.
    EXPECT_EQ(c.in.present(), c.boolean);
    EXPECT_EQ(c.in.toString(), c.string);
    const double n = c.in.toNumber();
    if (std::isnan(c.number))
      EXPECT_TRUE(std::isnan(n)) << n;
    else
      EXPECT_EQ(n, c.number);
    // Both integer conversions drop the fraction and keep the low 32 bits, read as signed or
    // unsigned. So -1.5 gives -1 and 4294967295, and 2^32+1 gives 1 for both. For 1e21 the two
    // results differ by exactly 2^32. NaN and the infinities give 0.
    EXPECT_EQ(c.in.toInt(), c.asInt);
    EXPECT_EQ(c.in.toUint(), c.asUint);
    EXPECT_EQ(c.in.typeOf(), c.typeOf);
    // The class depends on how the number was stored: 0 and -1 come from C++ ints and are "int",
    // while -0.0 and 2^31 come from doubles and are "Number".
    EXPECT_EQ(getQualifiedClassName(c.in), c.className);
  }
}

TEST(ValueConversions, NumberTextRoundTrips) {
  // The text must carry enough digits to give back exactly the same double. The list includes the
  // smallest and the largest positive finite double, where rounding in either direction would end
  // in 0 or infinity.
  for (double d : {0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, -2.5e-8, 123.456, 1e21}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(stringToNumber(numberToString(d)), d);
  }
}

TEST(ValueEquality, LooseAndStrict) {
  // These three are shared by several rows because objects are equal by identity: a row needs the
  // very same object on both sides to expect true.
  const Value arr = Value::array({1, 2});
  const Value obj = Value::object();
  const Value fn = Value::function("f", [](const ValueList&) { return Value(); });
  struct Case {
    const char* label;
    Value a, b;
    bool loose, strict;
  };
  // Loose equality turns a boolean into a number first, so 2 == true compares 2 with 1 and fails,
  // though both count as true. Two strings are compared as text, so "1" and "1.0" differ although
  // each equals the number 1. An array against a number goes by its text: the empty array becomes
  // "" and then 0. Undefined and null equal each other and none of the other values tried here.
  const std::vector<Case> cases = {
      {"undefined, null", Value(), nullptr, true, false},
      {"undefined, undefined", Value(), Value(), true, true},
      {"null, 0", nullptr, 0, false, false},
      {"undefined, false", Value(), false, false, false},
      {"null, empty string", nullptr, "", false, false},
      {"NaN, NaN", kNaN, kNaN, false, false},
      {"0, -0", 0, -0.0, true, true},
      {"1, \"1\"", 1, "1", true, false},
      {"1, \"1.0\"", 1, "1.0", true, false},
      {"16, \"0x10\"", 16, "0x10", true, false},
      {"0, empty string", 0, "", true, false},
      {"\"0\", false", "0", false, true, false},
      {"\"1\", true", "1", true, true, false},
      {"2, true", 2, true, false, false},
      {"equal strings", "abc", "abc", true, true},
      {"different strings", "abc", "abd", false, false},
      {"\"1\", \"1.0\"", "1", "1.0", false, false},
      {"same array", arr, arr, true, true},
      {"equal-looking arrays", arr, Value::array({1, 2}), false, false},
      {"array, its text", arr, "1,2", true, false},
      {"empty array, 0", Value::array(), 0, true, false},
      {"[1], true", Value::array({1}), true, true, false},
      {"same object", obj, obj, true, true},
      {"two objects", obj, Value::object(), false, false},
      {"object, its text", obj, "[object Object]", true, false},
      {"object, true", obj, true, false, false},
      {"object, null", obj, nullptr, false, false},
      {"same function", fn, fn, true, true},
      {"two functions", fn, Value::function("f", [](const ValueList&) { return Value(); }), false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.a.looseEquals(c.b), c.loose);
    // Swapping the operands must not change the answer, although the conversion then starts from
    // the other side.
    EXPECT_EQ(c.b.looseEquals(c.a), c.loose);
    EXPECT_EQ(c.a.strictEquals(c.b), c.strict);
    EXPECT_EQ(c.b.strictEquals(c.a), c.strict);
  }
}

TEST(ValueProperties, ArraysStringsAndNull) {
  Value a = Value::array({"x"});
  EXPECT_EQ(a.get("length").toInt(), 1);
  EXPECT_EQ(a.get("0").toString(), "x");
  // Only the plain decimal form of an index names an element, so "00" isn't another way to reach
  // element 0.
  EXPECT_TRUE(a.get("00").isUndefined());
  // Writing past the end grows the array: one element and index 3 make a length of 4, with
  // undefined at 1 and 2.
  a.set("3", 9);
  ASSERT_EQ(a.length(), 4u);
  EXPECT_TRUE(a[1].isUndefined());
  EXPECT_EQ(a[3].toInt(), 9);
  EXPECT_TRUE(a.hasOwnProperty("3"));
  EXPECT_FALSE(a.hasOwnProperty("4"));
  // The holes join as empty text, so three separators stand between "x" and "9".
  EXPECT_EQ(a.callMethod("join", {"-"}).toString(), "x---9");

  // Length counts UTF-16 units: "é" is one, U+1F600 is two.
  EXPECT_EQ(Value("h\xC3\xA9\xF0\x9F\x98\x80").get("length").toInt(), 4);

  Value n = 5;
  n.set("x", 1);  // ignored
  EXPECT_TRUE(n.get("x").isUndefined());

  // Reading from or calling on undefined or null throws, unlike the number above, which quietly
  // drops what is set on it.
  for (const Value& nullish : {Value(), Value::null()}) {
    SCOPED_TRACE(nullish.toString());
    try {
      nullish.get("x");
      FAIL() << "expected TypeError";
    } catch (const TypeError& e) {
      EXPECT_EQ(e.errorID(), 1009);
    }
    EXPECT_THROW(nullish.callMethod("f"), TypeError);
  }

  Value o = Value::object({{"b", 1}, {"a", 2}});
  o.set("c", 3);
  // Overwriting keeps a name's place, so the order stays b, a, c and "b" doesn't move to the end.
  o.set("b", 4);
  std::vector<std::string> keys;
  for (const auto& kv : o.asObject()->dynamicProperties()) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(o.get("b").toInt(), 4);
  EXPECT_TRUE(o.asObject()->deleteProperty("a"));
  EXPECT_FALSE(o.hasOwnProperty("a"));
}

// A small class hierarchy registered for reflection.
class Critter : public ScriptObject {
  // The classInfo() defined after the class has no declaration other than this macro, so each
  // class of the hierarchy needs both.
  FLASH_CLASS()
  std::string name() const { return name_; }
  void setName(const std::string& n) { name_ = n; }
  int legs() const { return 6; }
  int add(int a, int b) { return a + b; }
  std::string greet(const std::string& who) const { return name_ + " greets " + who; }
  double score = 0;

 protected:
  // Answers for a name that isn't registered with the builder. Returning true means that out holds
  // the value; false lets the lookup report the name as not handled here.
  bool lookupExtra(std::string_view n, Value& out) override {
    if (n != "child") return false;
    out = Value("kid");
    return true;
  }

 private:
  std::string name_ = "bug";
};

// The static is built on the first call and shared from then on, so a class can be recognised by
// the address of its ClassInfo. Asking for the base's info in the same expression has the base
// built first. A prop given just a getter is read-only, as "legs" is.
ClassInfo& Critter::classInfo() {
  static ClassInfo ci = ClassBuilder<Critter>("test.pkg::Critter", &ScriptObject::classInfo())
                            .prop("name", &Critter::name, &Critter::setName)
                            .prop("legs", &Critter::legs)
                            .field("score", &Critter::score)
                            .method("add", &Critter::add)
                            .method("greet", &Critter::greet)
                            .build();
  return ci;
}

// Turning isDynamic off seals the class: setting an unknown name throws, where a Critter would
// store it as a new property.
class Beetle : public Critter {
  FLASH_CLASS()
  bool isDynamic() const override { return false; }
  void fly() { flights++; }
  int flights = 0;
};

// Lists just what this class adds. The names of Critter are found through the base info passed to
// the builder.
ClassInfo& Beetle::classInfo() {
  static ClassInfo ci = ClassBuilder<Beetle>("test.pkg::Beetle", &Critter::classInfo())
                            .method("fly", &Beetle::fly)
                            .build();
  return ci;
}

// A family's shared code, hidden from reflection, and a member of the family.
class Crawler : public Critter {
  FLASH_CLASS()
  int crawl() { return ++crawls; }
  int crawls = 0;
};

// hidden() takes the class out of the superclass names that scripts see, while its members and its
// place in the chain stay.
ClassInfo& Crawler::classInfo() {
  static ClassInfo ci =
      ClassBuilder<Crawler>("test.pkg::Crawler", &Critter::classInfo()).hidden().method("crawl", &Crawler::crawl).build();
  return ci;
}

// Adds nothing of its own, so whatever a script can call on it comes through the hidden Crawler or
// from further up.
class Ant : public Crawler {
  FLASH_CLASS()
};

ClassInfo& Ant::classInfo() {
  static ClassInfo ci = ClassBuilder<Ant>("test.pkg::Ant", &Crawler::classInfo()).build();
  return ci;
}

// The error type is given by the caller, and an exception of another type passes through and fails
// the test. If nothing is thrown, the text returned matches none of the expected messages.
template <class E>
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(ScriptObjectReflection, PropertiesMethodsAndClassNames) {
  // The typed pointer is kept beside the Value, so that a change made by name can be checked on
  // the C++ object itself.
  auto beetle = std::make_shared<Beetle>();
  Value v = beetle;

  // Registered properties, inherited from the base class.
  v.set("name", "Jo");
  EXPECT_EQ(beetle->name(), "Jo");
  EXPECT_EQ(v.get("name").toString(), "Jo");
  // The string is converted to the type of the field, a double.
  v.set("score", "2.5");
  EXPECT_EQ(beetle->score, 2.5);
  EXPECT_EQ(v.get("legs").toInt(), 6);
  EXPECT_EQ(v.get("child").toString(), "kid");

  // Methods convert their arguments; a missing one reads as undefined.
  EXPECT_EQ(v.callMethod("add", {"2", 3.9}).toInt(), 5);
  // The missing second argument is undefined, which becomes 0 as an int, so 4 + 0 is 4. In the
  // call before, 3.9 is cut to 3.
  EXPECT_EQ(v.callMethod("add", {4}).toInt(), 4);
  EXPECT_EQ(v.callMethod("greet", {"you"}).toString(), "Jo greets you");
  v.callMethod("fly");
  EXPECT_EQ(beetle->flights, 1);
  // A method read as a property stays tied to its object: the call below names no receiver and
  // still greets as "Jo".
  Value bound = v.get("greet");
  ASSERT_TRUE(bound.isFunction());
  EXPECT_EQ(bound.call({"me"}).toString(), "Jo greets me");

  // Registered properties count as the object's own even when a base class declares them, and so
  // do the names lookupExtra answers; methods don't.
  for (const auto& [name, own] : std::vector<std::pair<const char*, bool>>{
           {"name", true}, {"legs", true}, {"child", true}, {"add", false}, {"nope", false}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(v.hasOwnProperty(name), own);
  }

  // Sealed: unknown names and read-only properties cannot be written.
  EXPECT_EQ(messageOf<ReferenceError>([&] { v.set("nope", 1); }),
            "Error #1056: Cannot create property nope on test.pkg.Beetle.");
  // Messages write the class name with a dot before the last part, where getQualifiedClassName
  // writes two colons.
  EXPECT_EQ(messageOf<ReferenceError>([&] { v.set("legs", 8); }),
            "Error #1074: Illegal write to read-only property legs on test.pkg.Beetle.");
  // Calling an unknown name is a TypeError, while writing one on a sealed object is a
  // ReferenceError.
  EXPECT_EQ(messageOf<TypeError>([&] { v.callMethod("nope"); }),
            "Error #1006: nope is not a function.");

  // Dynamic: new names are kept in order, and a stored function can be called.
  Value critter = std::make_shared<Critter>();
  critter.set("z", 1);
  critter.set("hop", Value::function("hop", [](const ValueList& args) {
                // Returns the number of arguments, which shows that the call passes on both of
                // them.
                return Value(args.size());
              }));
  critter.set("a", 2);
  EXPECT_TRUE(critter.hasOwnProperty("z"));
  EXPECT_EQ(critter.callMethod("hop", {1, 2}).toInt(), 2);
  std::vector<std::string> keys;
  for (const auto& kv : critter.asObject()->dynamicProperties()) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "hop", "a"}));

  EXPECT_EQ(getQualifiedClassName(v), "test.pkg::Beetle");
  EXPECT_EQ(v.toString(), "[object Beetle]");
  EXPECT_TRUE(beetle->getClassInfo().isSubclassOf(Critter::classInfo()));
  EXPECT_FALSE(Critter::classInfo().isSubclassOf(Beetle::classInfo()));
  // The conversion gives back the same shared object, not a copy, and null when the value is of
  // another class.
  EXPECT_EQ(v.as<Critter>(), beetle);
  EXPECT_EQ(Value::object().as<Critter>(), nullptr);
}

TEST(ScriptObjectReflection, SuperclassNamesPassOverHiddenClasses) {
  // "null" stands for having no superclass, which covers the plain object as well as null and
  // undefined. Simple values such as an int or a string report "Object".
  struct Case {
    const char* label;
    Value in;
    const char* super;
  } cases[] = {
      {"subclass", Value(std::make_shared<Beetle>()), "test.pkg::Critter"},
      {"registered class on Object", Value(std::make_shared<Critter>()), "Object"},
      {"member of a hidden family", Value(std::make_shared<Ant>()), "test.pkg::Critter"},
      {"plain object", Value::object(), "null"},
      {"int", Value(1), "Object"},
      {"string", Value("s"), "Object"},
      {"array", Value::array({1}), "Object"},
      {"null", Value::null(), "null"},
      {"undefined", Value(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(getQualifiedSuperclassName(c.in), c.super);
  }
  // The hidden class still lends its members, and stays in the inheritance chain.
  auto ant = std::make_shared<Ant>();
  Value v = ant;
  EXPECT_EQ(getQualifiedClassName(v), "test.pkg::Ant");
  EXPECT_EQ(v.callMethod("crawl").toInt(), 1);
  // crawl comes from the hidden class and add from the one above it, so the lookup climbs through
  // both levels.
  EXPECT_EQ(v.callMethod("add", {2, 3}).toInt(), 5);
  // base() is the direct C++ parent, hidden or not; superclass() skips hidden classes and gives
  // the one scripts see.
  EXPECT_EQ(Ant::classInfo().base(), &Crawler::classInfo());
  EXPECT_EQ(Ant::classInfo().superclass(), &Critter::classInfo());
  EXPECT_TRUE(Ant::classInfo().isSubclassOf(Crawler::classInfo()));
}

// Past a few names the properties are found through an index; the order of
// insertion, overwrites, deletions and re-additions must read the same as a
// plain list of them.
TEST(ScriptObjectDynamic, ManyNamesKeepTheirOrderThroughEveryChange) {
  auto object = std::make_shared<ScriptObject>();
  std::vector<std::pair<std::string, int>> expected;
  // Compares the order by position and the values by name, since the list and the index could
  // drift apart and either one alone could still look right.
  auto check = [&](const char* phase) {
    SCOPED_TRACE(phase);
    const auto& actual = object->dynamicProperties();
    // A wrong size ends this check, because the loop below would otherwise read past the end of
    // the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].first, expected[i].first);
      EXPECT_EQ(object->getDynamic(expected[i].first).toInt(), expected[i].second) << expected[i].first;
      EXPECT_TRUE(object->hasDynamic(expected[i].first));
    }
    // Near misses of real names: a prefix, one number past the last, a negative number and another
    // letter case.
    for (const char* missing : {"", "k", "k1000", "k-1", "K1"}) EXPECT_FALSE(object->hasDynamic(missing)) << missing;
  };
  // The name may refer to a string inside expected itself, so it is used for the deletion and the
  // search before the erase moves the entries. It must be present in both lists.
  auto erase = [&](const std::string& name) {
    EXPECT_TRUE(object->deleteProperty(name)) << name;
    expected.erase(std::find_if(expected.begin(), expected.end(), [&](const auto& kv) { return kv.first == name; }));
  };

  for (int i = 0; i < 1000; ++i) {
    object->setDynamic("k" + std::to_string(i), i);
    expected.emplace_back("k" + std::to_string(i), i);
    // After adding number i there are i + 1 names, so the sizes checked are 11, 16, 17 and 101.
    if (i == 10 || i == 15 || i == 16 || i == 100) check("growing");
  }
  check("added");
  for (int i = 0; i < 1000; i += 7) {
    object->setDynamic("k" + std::to_string(i), -i);  // in place, order kept
    expected[static_cast<size_t>(i)].second = -i;
  }
  // Adding refuses a name already there and leaves its value: the check below still expects 3 for
  // "k3", not 99.
  EXPECT_FALSE(object->addDynamic("k3", 99));
  EXPECT_TRUE(object->addDynamic("extra", 5));
  expected.emplace_back("extra", 5);
  check("overwritten");
  // Takes out 500 names spread over the whole list, so the positions of nearly all the others
  // shift. The 500 even ones and "extra" remain.
  for (int i = 1; i < 1000; i += 2) erase("k" + std::to_string(i));
  check("odd names deleted");
  EXPECT_FALSE(object->deleteProperty("k1"));
  while (expected.size() > 5) erase(expected[expected.size() / 2].first);
  // The names went from the middle one by one until five were left, so the lookups must still hold
  // at a size as small as the list had at its start.
  check("shrunk below the index");
  // A deleted name that comes back is a new one: it goes to the end, not to its old place after
  // "k0".
  object->setDynamic("k1", 1);
  expected.emplace_back("k1", 1);
  check("re-added at the end");
}

}  // namespace
