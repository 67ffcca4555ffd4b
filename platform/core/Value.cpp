#include "platform/core/Value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"

namespace flash {

namespace {

constexpr double kTwo32 = 4294967296.0;

// ---- Text helpers ----

// Decodes the UTF-8 code point starting at s[i]; sets len to its byte count.
// Malformed bytes decode as themselves, one byte long.
char32_t decodeAt(std::string_view s, size_t i, size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + static_cast<size_t>(extra) >= s.size()) {
    len = 1;
    return b;
  }
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      len = 1;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  len = static_cast<size_t>(extra) + 1;
  return cp;
}

// The language's white space and line terminators.
bool isSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// String length in UTF-16 code units, as the language counts it.
size_t utf16Units(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;  // outside the BMP: a surrogate pair
  }
  return n;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A canonical array index ("0", "17"; not "01", "-1" or "1.0").
bool parseIndex(std::string_view s, size_t& out) {
  if (s.empty() || s.size() > 10) return false;
  if (s.size() > 1 && s[0] == '0') return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v >= 4294967295ULL) return false;
  out = static_cast<size_t>(v);
  return true;
}

[[noreturn]] void coercionFailed(const Value& v, const char* to) {
  throw TypeError("Error #1034: Type Coercion failed: cannot convert " + v.toString() + " to " +
                      to + ".",
                  1034);
}

[[noreturn]] void notAFunction(std::string_view name) {
  throw TypeError("Error #1006: " + std::string(name) + " is not a function.", 1006);
}

// Arrays being joined on this thread, so a cycle joins as empty instead of
// recursing forever.
thread_local std::unordered_set<const Array*> tJoining;

std::string joinArray(const Array& a, std::string_view sep) {
  if (!tJoining.insert(&a).second) return std::string();
  std::string out;
  try {
    for (size_t i = 0; i < a.items.size(); ++i) {
      if (i) out += sep;
      const Value& e = a.items[i];
      if (!e.isNullish()) out += e.toString();
    }
  } catch (...) {
    tJoining.erase(&a);
    throw;
  }
  tJoining.erase(&a);
  return out;
}

// The object's primitive value for comparison with a primitive.
Value toPrimitive(const Value& v) {
  if (v.isObject() || v.isArray() || v.isFunction()) return Value(v.toString());
  return v;
}

}  // namespace

std::string_view trimScriptSpace(std::string_view s) {
  size_t len = 0;
  while (!s.empty() && isSpace(decodeAt(s, 0, len))) s.remove_prefix(len);
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!isSpace(decodeAt(s, start, len)) || start + len != s.size()) break;
    s.remove_suffix(len);
  }
  return s;
}


// ---- Free helpers ----

std::string numberToString(double d) {
  if (std::isnan(d)) return "NaN";
  if (d == 0) return "0";  // both zeros
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";

  std::string out;
  if (d < 0) {
    out += '-';
    d = -d;
  }
  // Shortest round-trip digits in scientific form: "d.ddde+XX".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText[0] == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exp10);

  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;  // position of the decimal point relative to the digits
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<size_t>(n));
    out += '.';
    out += digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

double stringToNumber(std::string_view text) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::string_view s = trimScriptSpace(text);
  if (s.empty()) return 0;

  // Hexadecimal integer (unsigned).
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    double v = 0;
    for (char c : s.substr(2)) {
      int h = hexDigit(c);
      if (h < 0) return kNaN;
      v = v * 16 + h;
    }
    return v;
  }

  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "Infinity") return negative ? -kInf : kInf;

  // digits [. digits] [e [sign] digits], with at least one mantissa digit.
  size_t i = 0;
  size_t intStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::string_view intPart = s.substr(intStart, i - intStart);
  std::string_view fracPart;
  if (i < s.size() && s[i] == '.') {
    size_t fracStart = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    fracPart = s.substr(fracStart, i - fracStart);
  }
  if (intPart.empty() && fracPart.empty()) return kNaN;
  std::string_view expPart;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t expStart = ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digitsStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == digitsStart) return kNaN;
    expPart = s.substr(expStart, i - expStart);
  }
  if (i != s.size()) return kNaN;

  std::string norm(intPart.empty() ? std::string_view("0") : intPart);
  if (!fracPart.empty()) {
    norm += '.';
    norm += fracPart;
  }
  if (!expPart.empty()) {
    norm += 'e';
    norm += expPart;
  }
  double v = 0;
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the decimal magnitude.
    long magnitude = 0;
    size_t firstNonZero = intPart.find_first_not_of('0');
    if (firstNonZero != std::string_view::npos) {
      magnitude = static_cast<long>(intPart.size() - firstNonZero);
    } else {
      size_t f = fracPart.find_first_not_of('0');
      magnitude = f == std::string_view::npos ? std::numeric_limits<long>::min() / 2
                                              : -static_cast<long>(f);
    }
    long e = 0;
    if (!expPart.empty()) {
      std::string_view ed = expPart;
      bool eneg = ed[0] == '-';
      if (ed[0] == '+' || ed[0] == '-') ed.remove_prefix(1);
      for (char c : ed) {
        e = e * 10 + (c - '0');
        if (e > 100000000) break;  // far past either limit
      }
      if (eneg) e = -e;
    }
    v = magnitude + e > 0 ? kInf : 0.0;
  } else if (res.ec != std::errc()) {
    return kNaN;
  }
  return negative ? -v : v;
}

uint32_t doubleToUint32(double d) {
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), kTwo32);
  if (m < 0) m += kTwo32;
  return static_cast<uint32_t>(m);
}

int32_t doubleToInt32(double d) { return static_cast<int32_t>(doubleToUint32(d)); }

// ---- Construction ----

Value::Value(std::shared_ptr<ScriptObject> o) {
  if (o)
    v_ = std::move(o);
  else
    v_ = Null{};
}

Value::Value(std::shared_ptr<Array> a) {
  if (a)
    v_ = std::move(a);
  else
    v_ = Null{};
}

Value::Value(std::shared_ptr<Function> f) {
  if (f)
    v_ = std::move(f);
  else
    v_ = Null{};
}

Value Value::array(ValueList items) { return Value(std::make_shared<Array>(std::move(items))); }

Value Value::object(std::initializer_list<std::pair<std::string, Value>> props) {
  auto o = std::make_shared<ScriptObject>();
  for (const auto& [name, value] : props) o->setDynamic(name, value);
  return Value(std::move(o));
}

Value Value::function(std::string name, std::function<Value(const ValueList&)> fn) {
  auto f = std::make_shared<Function>();
  f->name = std::move(name);
  f->fn = std::move(fn);
  return Value(std::move(f));
}

// ---- Raw access ----

bool Value::asBool() const {
  if (!isBool()) coercionFailed(*this, "Boolean");
  return std::get<bool>(v_);
}

double Value::asNumber() const {
  if (!isNumber()) coercionFailed(*this, "Number");
  return std::get<double>(v_);
}

const std::string& Value::asString() const {
  if (!isString()) coercionFailed(*this, "String");
  return std::get<std::string>(v_);
}

const std::shared_ptr<ScriptObject>& Value::asObject() const {
  if (!isObject()) coercionFailed(*this, "Object");
  return std::get<std::shared_ptr<ScriptObject>>(v_);
}

const std::shared_ptr<Array>& Value::asArray() const {
  if (!isArray()) coercionFailed(*this, "Array");
  return std::get<std::shared_ptr<Array>>(v_);
}

const std::shared_ptr<Function>& Value::asFunction() const {
  if (!isFunction()) coercionFailed(*this, "Function");
  return std::get<std::shared_ptr<Function>>(v_);
}

// ---- Conversions ----

bool Value::toBoolean() const {
  switch (type()) {
    case Type::Undefined:
    case Type::Null:
      return false;
    case Type::Boolean:
      return std::get<bool>(v_);
    case Type::Number: {
      double d = std::get<double>(v_);
      return d != 0 && !std::isnan(d);
    }
    case Type::String:
      return !std::get<std::string>(v_).empty();
    case Type::Object:
    case Type::Array:
    case Type::Function:
      return true;
  }
  return false;
}

double Value::toNumber() const {
  switch (type()) {
    case Type::Undefined:
      return std::numeric_limits<double>::quiet_NaN();
    case Type::Null:
      return 0;
    case Type::Boolean:
      return std::get<bool>(v_) ? 1 : 0;
    case Type::Number:
      return std::get<double>(v_);
    case Type::String:
      return stringToNumber(std::get<std::string>(v_));
    case Type::Object:
    case Type::Array:
      return stringToNumber(toString());
    case Type::Function:
      return std::numeric_limits<double>::quiet_NaN();
  }
  return std::numeric_limits<double>::quiet_NaN();
}

std::string Value::toString() const {
  switch (type()) {
    case Type::Undefined:
      return "undefined";
    case Type::Null:
      return "null";
    case Type::Boolean:
      return std::get<bool>(v_) ? "true" : "false";
    case Type::Number:
      return numberToString(std::get<double>(v_));
    case Type::String:
      return std::get<std::string>(v_);
    case Type::Object:
      return std::get<std::shared_ptr<ScriptObject>>(v_)->toString();
    case Type::Array:
      return joinArray(*std::get<std::shared_ptr<Array>>(v_), ",");
    case Type::Function:
      return "function Function() {}";
  }
  return std::string();
}

int32_t Value::toInt() const {
  if (isNumber()) return doubleToInt32(std::get<double>(v_));
  return doubleToInt32(toNumber());
}

uint32_t Value::toUint() const { return doubleToUint32(toNumber()); }

bool Value::looseEquals(const Value& other) const {
  const Type a = type();
  const Type b = other.type();
  if (a == b) return strictEquals(other);
  if (isNullish() && other.isNullish()) return true;
  if (isNullish() || other.isNullish()) return false;
  if (a == Type::Number && b == Type::String) return asNumber() == other.toNumber();
  if (a == Type::String && b == Type::Number) return toNumber() == other.asNumber();
  if (a == Type::Boolean) return Value(toNumber()).looseEquals(other);
  if (b == Type::Boolean) return looseEquals(Value(other.toNumber()));
  const bool aPrim = a == Type::Number || a == Type::String;
  const bool bPrim = b == Type::Number || b == Type::String;
  if (aPrim && !bPrim) return looseEquals(toPrimitive(other));
  if (bPrim && !aPrim) return toPrimitive(*this).looseEquals(other);
  return false;  // different kinds of object
}

bool Value::strictEquals(const Value& other) const {
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Undefined:
    case Type::Null:
      return true;
    case Type::Boolean:
      return std::get<bool>(v_) == std::get<bool>(other.v_);
    case Type::Number:
      return std::get<double>(v_) == std::get<double>(other.v_);
    case Type::String:
      return std::get<std::string>(v_) == std::get<std::string>(other.v_);
    case Type::Object:
      return asObject() == other.asObject();
    case Type::Array:
      return asArray() == other.asArray();
    case Type::Function:
      return asFunction() == other.asFunction();
  }
  return false;
}

std::string Value::typeOf() const {
  switch (type()) {
    case Type::Undefined:
      return "undefined";
    case Type::Boolean:
      return "boolean";
    case Type::Number:
      return "number";
    case Type::String:
      return "string";
    case Type::Function:
      return "function";
    case Type::Null:
    case Type::Object:
    case Type::Array:
      return "object";
  }
  return "object";
}

// ---- Properties ----

Value Value::get(std::string_view name) const {
  switch (type()) {
    case Type::Undefined:
    case Type::Null:
      throw nullReferenceError();
    case Type::Object:
      return asObject()->getProperty(name);
    case Type::Array: {
      const auto& items = asArray()->items;
      if (name == "length") return Value(items.size());
      size_t i = 0;
      if (parseIndex(name, i) && i < items.size()) return items[i];
      return Value();
    }
    case Type::String:
      if (name == "length") return Value(utf16Units(std::get<std::string>(v_)));
      return Value();
    default:
      return Value();
  }
}

void Value::set(std::string_view name, const Value& v) const {
  switch (type()) {
    case Type::Undefined:
    case Type::Null:
      throw nullReferenceError();
    case Type::Object:
      asObject()->setProperty(name, v);
      return;
    case Type::Array: {
      auto& items = asArray()->items;
      if (name == "length") {
        double n = v.toNumber();
        if (!(n >= 0) || n != std::trunc(n) || n >= kTwo32)
          throw RangeError("Error #1005: Array index is not a positive integer (" +
                               numberToString(n) + ").",
                           1005);
        items.resize(static_cast<size_t>(n));
        return;
      }
      size_t i = 0;
      if (!parseIndex(name, i)) return;
      if (i >= items.size()) items.resize(i + 1);
      items[i] = v;
      return;
    }
    default:
      return;  // primitives take no properties
  }
}

bool Value::hasOwnProperty(std::string_view name) const {
  switch (type()) {
    case Type::Undefined:
    case Type::Null:
      throw nullReferenceError();
    case Type::Object:
      return asObject()->hasOwnProperty(name);
    case Type::Array: {
      if (name == "length") return true;
      size_t i = 0;
      return parseIndex(name, i) && i < asArray()->items.size();
    }
    case Type::String:
      return name == "length";
    default:
      return false;
  }
}

Value Value::call(const ValueList& args) const {
  if (!isFunction()) notAFunction("value");
  const auto& f = asFunction();
  if (!f->fn) return Value();
  return f->fn(args);
}

Value Value::callMethod(std::string_view name, const ValueList& args) const {
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : Value(); };
  switch (type()) {
    case Type::Undefined:
    case Type::Null:
      throw nullReferenceError();
    case Type::Object:
      return asObject()->callMethod(name, args);
    case Type::Array: {
      auto& items = asArray()->items;
      if (name == "push") {
        items.insert(items.end(), args.begin(), args.end());
        return Value(items.size());
      }
      if (name == "pop") {
        if (items.empty()) return Value();
        Value last = items.back();
        items.pop_back();
        return last;
      }
      if (name == "join") {
        Value sep = arg(0);
        return Value(joinArray(*asArray(), sep.isUndefined() ? std::string(",") : sep.toString()));
      }
      if (name == "indexOf") {
        Value needle = arg(0);
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i].strictEquals(needle)) return Value(static_cast<int>(i));
        return Value(-1);
      }
      break;
    }
    case Type::Function:
      if (name == "call") {
        ValueList rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
        return call(rest);
      }
      break;
    default:
      break;
  }
  if (name == "toString") return Value(toString());
  if (name == "hasOwnProperty") return Value(hasOwnProperty(arg(0).toString()));
  notAFunction(name);
}

// ---- Array helpers ----

size_t Value::length() const {
  if (isArray()) return asArray()->items.size();
  if (isString()) return utf16Units(std::get<std::string>(v_));
  return 0;
}

Value Value::at(size_t i) const {
  if (!isArray()) return Value();
  const auto& items = asArray()->items;
  return i < items.size() ? items[i] : Value();
}

void Value::push(const Value& v) const {
  if (!isArray()) coercionFailed(*this, "Array");
  asArray()->items.push_back(v);
}

bool Value::present() const { return toBoolean(); }

}  // namespace flash
