#pragma once
// The dynamic value of the script language: what untyped code passes around
// (event data, command parameters, JSON, AMF, properties read by name).

#include <cstdint>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace flash {

class ScriptObject;
class Value;

using ValueList = std::vector<Value>;

// A script array: a dense list of values.
struct Array {
  ValueList items;
  Array() = default;
  explicit Array(ValueList v);  // defined below, once Value is complete
};

// A callable value. `fn` receives the arguments; a missing argument reads as undefined.
struct Function {
  std::string name;
  std::function<Value(const ValueList&)> fn;
};

struct Undefined {
  bool operator==(const Undefined&) const { return true; }
};
struct Null {
  bool operator==(const Null&) const { return true; }
};

class Value {
 public:
  enum class Type { Undefined, Null, Boolean, Number, String, Object, Array, Function };

  Value() : v_(Undefined{}) {}
  Value(Undefined) : v_(Undefined{}) {}
  Value(Null) : v_(Null{}) {}
  Value(std::nullptr_t) : v_(Null{}) {}
  Value(bool b) : v_(b) {}
  Value(int n) : v_(static_cast<double>(n)) {}
  Value(unsigned n) : v_(static_cast<double>(n)) {}
  Value(long n) : v_(static_cast<double>(n)) {}
  Value(long long n) : v_(static_cast<double>(n)) {}
  Value(unsigned long n) : v_(static_cast<double>(n)) {}
  Value(unsigned long long n) : v_(static_cast<double>(n)) {}
  Value(double n) : v_(n) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::shared_ptr<ScriptObject> o);
  template <class T, class = std::enable_if_t<std::is_base_of_v<ScriptObject, T>>>
  Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<ScriptObject>(std::move(o))) {}
  Value(std::shared_ptr<Array> a);
  Value(std::shared_ptr<Function> f);

  // Builders.
  static Value undefined() { return Value(); }
  static Value null() { return Value(Null{}); }
  static Value array(ValueList items = {});
  // A plain anonymous object ({}), keys kept in insertion order.
  static Value object(std::initializer_list<std::pair<std::string, Value>> props = {});
  static Value function(std::string name, std::function<Value(const ValueList&)> fn);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isUndefined() const { return type() == Type::Undefined; }
  bool isNull() const { return type() == Type::Null; }
  bool isNullish() const { return isUndefined() || isNull(); }
  bool isBool() const { return type() == Type::Boolean; }
  bool isNumber() const { return type() == Type::Number; }
  bool isString() const { return type() == Type::String; }
  bool isObject() const { return type() == Type::Object; }
  bool isArray() const { return type() == Type::Array; }
  bool isFunction() const { return type() == Type::Function; }

  // Raw access; throws TypeError when the value is of another type.
  bool asBool() const;
  double asNumber() const;
  const std::string& asString() const;
  const std::shared_ptr<ScriptObject>& asObject() const;
  const std::shared_ptr<Array>& asArray() const;
  const std::shared_ptr<Function>& asFunction() const;
  template <class T>
  std::shared_ptr<T> as() const {  // object of class T, or null
    if (!isObject()) return nullptr;
    return std::dynamic_pointer_cast<T>(asObject());
  }

  // The language's conversions.
  bool toBoolean() const;            // Boolean(v)
  double toNumber() const;           // Number(v)
  std::string toString() const;      // String(v)
  int32_t toInt() const;             // int(v)
  uint32_t toUint() const;           // uint(v)
  bool looseEquals(const Value& other) const;   // ==
  bool strictEquals(const Value& other) const;  // ===
  std::string typeOf() const;        // typeof v

  // Properties by name: objects (reflection and dynamic properties), arrays
  // ("length" and indexes), strings ("length"). Reading from null or undefined
  // throws TypeError; anything else missing reads as undefined.
  Value get(std::string_view name) const;
  void set(std::string_view name, const Value& v) const;
  bool hasOwnProperty(std::string_view name) const;
  // Calls a function value, or a method by name on an object.
  Value call(const ValueList& args = {}) const;
  Value callMethod(std::string_view name, const ValueList& args = {}) const;

  // Array helpers; operator[] on arrays reads an index (undefined past the end).
  size_t length() const;
  Value at(size_t i) const;
  Value operator[](size_t i) const { return at(i); }
  void push(const Value& v) const;

  // A value is "present" when it is a non-empty text, a number other than 0,
  // true, or an object (array and function included).
  bool present() const;

 private:
  std::variant<Undefined, Null, bool, double, std::string, std::shared_ptr<ScriptObject>,
               std::shared_ptr<Array>, std::shared_ptr<Function>>
      v_;
};

inline Array::Array(ValueList v) : items(std::move(v)) {}

// Number formatting and parsing as the language does it.
std::string numberToString(double d);
double stringToNumber(std::string_view s);  // Number("...") rules
// `s` without the language's white space and line terminators at either end.
std::string_view trimScriptSpace(std::string_view s);
int32_t doubleToInt32(double d);
uint32_t doubleToUint32(double d);

}  // namespace flash
