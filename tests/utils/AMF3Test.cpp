/*
 * Checks the AMF3 reader and writer in both directions and against broken input. Values are
 * encoded to bytes and compared with hex text, or decoded and compared as text made by describe(),
 * since two decoded objects are never the same object. Hand-written byte streams cover forms that
 * the writer does not produce and input that must be refused, where both the kind of error and the
 * unmoved read position count. The last tests cover limits on nesting and on expansion, and
 * reading through ByteArray.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"
#include "platform/utils/AMF3.h"
#include "platform/utils/ByteArray.h"

using namespace flash;
using flash::utils::ByteArray;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads bytes written as hex pairs with spaces between; an empty text gives no bytes, as the
// "empty input" case needs.
Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// The reverse of hex(), in capitals and without a space at the end, so that the result can be
// compared with the literals directly.
std::string toHex(const Bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t c : b) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Writes an integer with 7 bits to a byte, highest first; the top bit says that another byte
// follows. 128 becomes 81 00 and 16384 becomes 81 80 00. It stops at three bytes, so v must be
// below 0x200000, which the tests here keep to.
void appendU29(Bytes& out, uint32_t v) {
  if (v < 0x80) {
    out.push_back(static_cast<uint8_t>(v));
  } else if (v < 0x4000) {
    out.push_back(static_cast<uint8_t>(v >> 7 | 0x80));
    out.push_back(static_cast<uint8_t>(v & 0x7F));
  } else {
    out.push_back(static_cast<uint8_t>(v >> 14 | 0x80));
    out.push_back(static_cast<uint8_t>((v >> 7 & 0x7F) | 0x80));
    out.push_back(static_cast<uint8_t>(v & 0x7F));
  }
}

Bytes encode(const Value& v) {
  Bytes out;
  amf3::encode(v, out);
  return out;
}

// Also checks that the reader stopped exactly at the end of the input, so b must hold one value
// and nothing more.
Value decode(const Bytes& b) {
  size_t pos = 0;
  Value v = amf3::decode(b.data(), b.size(), pos);
  EXPECT_EQ(pos, b.size());
  return v;
}

// A canonical text form of an acyclic value, for comparing structures.
std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
      return "undefined";
    case Value::Type::Null:
      return "null";
    case Value::Type::Boolean:
      return v.asBool() ? "true" : "false";
    case Value::Type::Number:
      // Minus zero gets a text of its own because it compares equal to 0 yet is encoded as a
      // double. NaN, which does not equal itself, can be compared as text.
      return v.asNumber() == 0 && std::signbit(v.asNumber()) ? "-0" : numberToString(v.asNumber());
    case Value::Type::String:
      return "\"" + v.asString() + "\"";
    case Value::Type::Function:
      return "function";
    case Value::Type::Array: {
      std::string out = "[";
      for (const Value& item : v.asArray()->items) out += (out.size() > 1 ? "," : "") + describe(item);
      return out + "]";
    }
    case Value::Type::Object:
      break;
  }
  // Dates and byte arrays are objects too, so they are tried before the general form that lists
  // properties.
  if (auto date = v.as<Date>()) return "Date(" + numberToString(date->getTime()) + ")";
  if (auto bytes = v.as<ByteArray>()) return "Bytes(" + toHex(bytes->bytes()) + ")";
  std::string out = "{";
  // Properties appear in the order the object gives them, so a changed order counts as a
  // difference.
  for (const auto& [key, value] : v.asObject()->dynamicProperties())
    out += (out.size() > 1 ? "," : "") + key + ":" + describe(value);
  return out + "}";
}

Value byteArray(Bytes b) { return Value(std::make_shared<ByteArray>(std::move(b))); }
Value date(double ms) { return Value(std::make_shared<Date>(ms)); }

// ---- Round trips and encodings ----

TEST(AMF3Test, EveryTypeRoundTrips) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The numbers lie on both sides of the integer range, -0x10000000 to 0x0FFFFFFF, beyond which
  // doubles are used. The long strings need longer headers: length 200 gives 401, two bytes, and
  // 20000 gives 40001, three bytes.
  const std::vector<Value> values = {
      Value(), Value::null(), Value(false), Value(true),
      Value(0), Value(1), Value(-1), Value(0x0FFFFFFF), Value(-0x10000000), Value(0x10000000),
      Value(-0x10000001), Value(0x3FFFFFFF), Value(1.5), Value(-0.0), Value(1e300),
      Value(std::numeric_limits<double>::infinity()), Value(nan),
      Value(""), Value("a"), Value("caf\xC3\xA9 \xE2\x9C\x93"), Value(std::string(200, 'x')),
      Value(std::string(20000, 'y')),
      Value::array(), Value::array({"", "ab", "", "ab"}), Value::array({1, "x", Value::null(), Value(), true, Value::array({2.5})}),
      Value::object(),
      Value::object({{"z", 1}, {"a", "x"}, {"list", Value::array({1, 2})},
                     {"inner", Value::object({{"e", Value::null()}})}}),
      date(1234567890123), date(nan), byteArray({0, 1, 255}), byteArray({}),
      Value::object({{"when", date(5)}, {"data", byteArray({7})}}),
      Value::array(ValueList(200, Value(70000))),  // a two-byte count
  };
  for (const Value& v : values) {
    SCOPED_TRACE(describe(v));
    EXPECT_EQ(describe(decode(encode(v))), describe(v));
  }
}

TEST(AMF3Test, KnownEncodings) {
  // Lengths and counts are shifted left by one with the low bit set, which marks data that follows
  // in place: "a" is 06 03 61. In an array the 01 after the count is the empty key that ends the
  // named part. In an object 0B means dynamic without sealed members, the next 01 is the empty
  // class name and the last 01 ends the properties. A function is written as undefined.
  const std::vector<std::pair<Value, const char*>> cases = {
      {Value(), "00"},
      {Value::null(), "01"},
      {Value(false), "02"},
      {Value(true), "03"},
      {Value(0), "04 00"},
      {Value(1), "04 01"},
      {Value(127), "04 7F"},
      {Value(128), "04 81 00"},
      {Value(16383), "04 FF 7F"},
      {Value(16384), "04 81 80 00"},
      {Value(0x200000), "04 80 C0 80 00"},
      {Value(-1), "04 FF FF FF FF"},
      {Value(0x0FFFFFFF), "04 BF FF FF FF"},   // the largest integer
      {Value(-0x10000000), "04 C0 80 80 00"},  // the smallest integer
      {Value(0x10000000), "05 41 B0 00 00 00 00 00 00"},
      {Value(-0x10000001), "05 C1 B0 00 00 01 00 00 00"},
      {Value(0x3FFFFFFF), "05 41 CF FF FF FF 80 00 00"},
      {Value(1.5), "05 3F F8 00 00 00 00 00 00"},
      {Value(-0.0), "05 80 00 00 00 00 00 00 00"},
      {Value(""), "06 01"},
      {Value("a"), "06 03 61"},
      {Value::array(), "09 01 01"},
      {Value::array({1}), "09 03 01 04 01"},
      {Value::object({{"a", 1}}), "0A 0B 01 03 61 04 01 01"},
      {Value::object({{"a", "a"}}), "0A 0B 01 03 61 06 00 01"},  // the value reuses the key
      {date(0), "08 01 00 00 00 00 00 00 00 00"},
      {byteArray({1, 2}), "0C 05 01 02"},
      {Value::function("f", [](const ValueList&) { return Value(); }), "00"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(toHex(encode(value)), expected);
  }
}

TEST(AMF3Test, RepeatedStringsAndObjectsGoAsReferences) {
  Value o = Value::object({{"a", 1}});
  // References have the low bit clear. In the second case the array has index 0 and o index 1, so
  // o's second appearance is 0A 02. In the third, 0A 01 is a new object with traits number 0, and
  // its key 00 is string number 0.
  const std::vector<std::pair<Value, const char*>> cases = {
      // The empty string is never put in the table.
      {Value::array({"ab", "ab", "", ""}), "09 09 01 06 05 61 62 06 00 06 01 06 01"},
      {Value::array({o, o}), "09 05 01 0A 0B 01 03 61 04 01 01 0A 02"},
      // A second anonymous object reuses the traits and the key.
      {Value::array({o, Value::object({{"a", 2}})}),
       "09 05 01 0A 0B 01 03 61 04 01 01 0A 01 00 04 02 01"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(toHex(encode(value)), expected);
  }

  Value shared = decode(encode(Value::array({o, o, date(3), Value::array({})})));
  // Compares the objects themselves: one object written twice must come back as one, not as two
  // equal ones.
  EXPECT_EQ(shared[0].asObject(), shared[1].asObject());

  // Tables start over with every value written.
  ByteArray ba;
  ba.writeObject("ab");
  ba.writeObject("ab");
  // The second "ab" is spelled out again instead of being a reference to the first.
  EXPECT_EQ(toHex(ba.bytes()), "06 05 61 62 06 05 61 62");
}

TEST(AMF3Test, ReadsWhatOtherWritersProduce) {
  // Class names are read past and leave no mark in the result. 0x23 holds two sealed members in
  // its upper four bits, 0x1B one member and the dynamic flag. XML comes back as a string and the
  // vectors as arrays; the same FF FF FF FF is -1 in a signed vector and 4294967295 in an unsigned
  // one.
  const std::vector<std::pair<const char*, const char*>> cases = {
      // An array with an associative part becomes an object: keys, then the dense values.
      {"09 05 03 6B 04 07 01 04 01 04 02", "{k:7,0:1,1:2}"},
      // A typed object with sealed members, then one with the same traits by reference.
      {"09 05 01 0A 23 07 46 6F 6F 03 78 03 79 04 01 04 02 0A 01 04 03 04 04",
       "[{x:1,y:2},{x:3,y:4}]"},
      // A typed dynamic object: sealed members first.
      {"0A 1B 07 46 6F 6F 03 78 04 01 03 7A 04 03 01", "{x:1,z:3}"},
      // Objects, dates and arrays share one reference table.
      {"0B 07 3C 61 3E", "\"<a>\""},
      {"0D 05 00 FF FF FF FF 00 00 00 02", "[-1,2]"},
      {"0E 03 00 FF FF FF FF", "[4294967295]"},
      {"0F 03 00 3F F8 00 00 00 00 00 00", "[1.5]"},
      {"10 05 00 01 06 03 61 01", "[\"a\",null]"},
      {"04 FF FF FF FF", "-1"},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(describe(decode(hex(bytes))), expected);
  }
}

TEST(AMF3Test, CyclesSurviveARoundTripAndCanBeReleased) {
  // An object whose "self" is a reference to itself.
  Value read = decode(hex("0A 0B 01 09 73 65 6C 66 0A 00 01"));
  // The reference 0A 00 points to the object still being read, so an object has to enter the table
  // before its members are read.
  EXPECT_EQ(read.get("self").asObject(), read.asObject());
  // Objects that own one another in a ring would keep each other alive for good; releaseGraph cuts
  // the links, so self is gone afterwards.
  amf3::releaseGraph(read);
  EXPECT_TRUE(read.get("self").isUndefined());

  // Objects, dates and arrays share one table: [date, date again, the array itself].
  Value arr = decode(hex("09 07 01 08 01 00 00 00 00 00 00 00 00 08 02 09 00"));
  EXPECT_NE(arr[0].as<Date>(), nullptr);
  EXPECT_EQ(arr[0].asObject(), arr[1].asObject());
  EXPECT_EQ(arr[2].asArray(), arr.asArray());
  amf3::releaseGraph(arr);
  // Arrays are emptied, as objects lose their properties.
  EXPECT_EQ(arr.length(), 0u);

  Value o = Value::object();
  Value list = Value::array({o});
  o.set("self", o);
  o.set("list", list);
  // Here the ring also runs through an array: o holds list, and list holds o.
  Value back = decode(encode(o));
  EXPECT_EQ(back.get("self").asObject(), back.asObject());
  EXPECT_EQ(back.get("list")[0].asObject(), back.asObject());
  // The decoded graph is a separate copy, so both rings have to be released.
  amf3::releaseGraph(back);
  amf3::releaseGraph(o);
}

// ---- Hostile input ----

void expectRejected(const Bytes& b, const char* kind) {
  size_t pos = 0;
  try {
    Value v = amf3::decode(b.data(), b.size(), pos);
    ADD_FAILURE() << "accepted, read " << describe(v);
  } catch (const EOFError&) {
    EXPECT_STREQ(kind, "eof");
  } catch (const RangeError&) {
    EXPECT_STREQ(kind, "range");
  } catch (const Error&) {
    EXPECT_STREQ(kind, "error");
  }
  EXPECT_EQ(pos, 0u);
}

TEST(AMF3Test, EveryTruncationOfARealEncodingIsAnEndOfFile) {
  // Mixes strings, numbers of several sizes, a date, a byte array and nested objects. "name" and
  // "mossgate" occur twice, so references are cut off too.
  Value rich = Value::object({{"name", "mossgate"},
                              {"list", Value::array({1, 1.5, "mossgate", Value::null(), 300000})},
                              {"when", date(86400000)},
                              {"bytes", byteArray({1, 2, 3})},
                              {"inner", Value::object({{"name", true}})}});
  Bytes full = encode(rich);
  // Takes every proper beginning of the bytes, the empty one included. None may pass as a complete
  // value or be mistaken for a bad reference.
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    expectRejected(Bytes(full.begin(), full.begin() + static_cast<long>(n)), "eof");
  }
  EXPECT_EQ(describe(decode(full)), describe(rich));
}

TEST(AMF3Test, MalformedInputIsAnError) {
  // FF FF FF FF as a header announces 0x0FFFFFFF bytes or items, far more than follow, and must be
  // reported as an end of file. References to an index not yet in the table are range errors;
  // markers and forms the reader does not support are plain errors.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"string reference into an empty table", "06 02", "range"},
      {"object reference into an empty table", "0A 00", "range"},
      {"array reference to a later object", "09 05 01 09 04 01", "range"},
      {"traits reference into an empty table", "0A 01", "range"},
      {"date reference", "08 00", "range"},
      {"string longer than the input", "06 FF FF FF FF", "eof"},
      {"array count beyond the input", "09 FF FF FF FF 01", "eof"},
      {"array count beyond the input, associative", "09 FF FF FF FF 03 61 01 01", "eof"},
      {"byte array longer than the input", "0C FF FF FF FF", "eof"},
      {"vector count beyond the input", "0F FF FF FF FF 00", "eof"},
      {"object vector count beyond the input", "10 FF FF FF FF 00 01", "eof"},
      {"sealed member count beyond the input", "0A FF FF FF F3 01", "eof"},
      {"integer cut short", "04 FF FF", "eof"},
      {"double cut short", "05 3F F8", "eof"},
      {"unknown marker", "12", "error"},
      {"unknown marker FF", "FF", "error"},
      {"dictionary", "11 01 00", "error"},
      {"externalizable object", "0A 07 07 46 6F 6F", "error"},
      {"empty input", "", "eof"},
  };
  for (const auto& [name, bytes, kind] : cases) {
    SCOPED_TRACE(name);
    expectRejected(hex(bytes), kind);
  }
}

// Gives depth arrays inside one another around a null, three bytes to a level: the array marker, a
// count of one and the end of the named part.
Bytes nestedArrays(int depth) {
  Bytes b;
  for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x09, 0x03, 0x01});
  b.push_back(0x01);
  return b;
}

// [a1, ..., an] where a1 = [null] and each later a(i) = [a(i-1)]: shallow in
// the stream, a chain of n owners in memory.
Bytes referenceChain(uint32_t n) {
  Bytes b{0x09};
  appendU29(b, n << 1 | 1);
  b.insert(b.end(), {0x01, 0x09, 0x03, 0x01, 0x01});
  for (uint32_t i = 2; i <= n; ++i) {
    // The outer array has index 0 in the reference table and a1 has index 1, so a(i-1) is found at
    // index i-1.
    b.insert(b.end(), {0x09, 0x03, 0x01, 0x09});
    appendU29(b, (i - 1) << 1);
  }
  return b;
}

TEST(AMF3Test, NestingIsBoundedInTheStreamAndThroughReferences) {
  // The limit itself is still accepted and one level more is not.
  EXPECT_EQ(decode(nestedArrays(amf3::kMaxDepth)).length(), 1u);
  expectRejected(nestedArrays(amf3::kMaxDepth + 1), "error");
  expectRejected(nestedArrays(100000), "error");

  EXPECT_EQ(decode(referenceChain(100)).length(), 100u);
  // The stream nests only two arrays deep here, so the limit must also count the depth reached
  // through references.
  expectRejected(referenceChain(5000), "error");

  // Writing refuses what could not be read back, and leaves the output alone.
  Value deep = Value::null();
  // Runs kMaxDepth + 1 times, one array more than can be read back.
  for (int i = 0; i <= amf3::kMaxDepth; ++i) deep = Value::array({deep});
  // The byte already there shows that a failed encode removes what it wrote but keeps what was in
  // the output before.
  Bytes out{0xAB};
  EXPECT_THROW(amf3::encode(deep, out), Error);
  EXPECT_EQ(out, Bytes{0xAB});
}

TEST(AMF3Test, ReferencesCannotExpandIntoHugeOutput) {
  // One 1000-byte string, then 100000 references to it: 200 KB of input
  // asking for 100 MB of text.
  const uint32_t count = 100000;
  Bytes b{0x09};
  appendU29(b, count << 1 | 1);
  b.insert(b.end(), {0x01, 0x06});
  appendU29(b, 1000 << 1 | 1);
  b.insert(b.end(), 1000, 'x');
  // Starts at 1 because the string itself is the first item. Each 06 00 refers to string number 0
  // in two bytes.
  for (uint32_t i = 1; i < count; ++i) b.insert(b.end(), {0x06, 0x00});
  expectRejected(b, "error");

  // A fair amount of repetition is fine.
  Value repeated = Value::array(ValueList(1000, Value(std::string(100, 'r'))));
  // 1000 items of 100 bytes make 100 KB of text from about 2 KB of input, which stays within the
  // limit.
  EXPECT_EQ(decode(encode(repeated)).length(), 1000u);
}

TEST(AMF3Test, ByteArrayReadObjectMovesThePositionOnlyOnSuccess) {
  ByteArray ba;
  ba.writeInt(7);
  ba.writeObject(Value::object({{"k", Value::array({1, "two"})}}));
  // Where the object ends and the unknown marker written next will stand.
  uint32_t end = ba.position();
  ba.writeByte(0x12);  // an unknown marker
  // Skips the four bytes of the integer, to where the object begins.
  ba.setPosition(4);
  EXPECT_EQ(describe(ba.readObject()), "{k:[1,\"two\"]}");
  EXPECT_EQ(ba.position(), end);
  EXPECT_THROW(ba.readObject(), Error);
  // The failed read stays on the bad marker instead of stepping over it.
  EXPECT_EQ(ba.position(), end);
  // Only one byte follows the object, so this position lies past the end of the data.
  ba.setPosition(end + 5);
  EXPECT_THROW(ba.readObject(), EOFError);
}

}  // namespace
