#pragma once
// The root of every runtime object, with reflection: each class registers its
// properties and methods by name so that code can get, set and call them by
// name; dynamic classes also carry properties added at run time.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

namespace flash {

struct PropertyInfo {
  std::function<Value(ScriptObject&)> get;
  std::function<void(ScriptObject&, const Value&)> set;  // empty: read-only
};
using MethodFn = std::function<Value(ScriptObject&, const ValueList&)>;

class ClassInfo {
 public:
  ClassInfo(std::string qualifiedName, const ClassInfo* base)
      : name_(std::move(qualifiedName)), base_(base) {}
  // "flash.display::MovieClip"
  const std::string& qualifiedName() const { return name_; }
  // "MovieClip"
  std::string shortName() const;
  // The class whose properties and methods this one inherits.
  const ClassInfo* base() const { return base_; }
  bool isSubclassOf(const ClassInfo& other) const;
  // A hidden class (the shared code of a family of classes) lends its
  // members to its subclasses but is not part of the class tree that
  // reflection reports: the superclass of a family member is the hidden
  // class's own superclass, as if the member derived from that directly.
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // The nearest base that is not hidden, or null.
  const ClassInfo* superclass() const;

  const PropertyInfo* findProperty(std::string_view name) const;
  const MethodFn* findMethod(std::string_view name) const;
  void addProperty(std::string name, PropertyInfo p) { props_[std::move(name)] = std::move(p); }
  void addMethod(std::string name, MethodFn m) { methods_[std::move(name)] = std::move(m); }

 private:
  std::string name_;
  const ClassInfo* base_;
  bool hidden_ = false;
  std::map<std::string, PropertyInfo, std::less<>> props_;
  std::map<std::string, MethodFn, std::less<>> methods_;
};

// Declares a class's reflection entry; put it in the public part of the class.
#define FLASH_CLASS()                                   \
 public:                                                \
  static ::flash::ClassInfo& classInfo();               \
  const ::flash::ClassInfo& getClassInfo() const override { return classInfo(); }

class ScriptObject : public std::enable_shared_from_this<ScriptObject> {
 public:
  ScriptObject() = default;
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;
  virtual ~ScriptObject() = default;

  static ClassInfo& classInfo();
  virtual const ClassInfo& getClassInfo() const { return classInfo(); }

  // Dynamic classes accept properties that are not registered (plain objects,
  // MovieClip and the authoring tool's timeline classes). Sealed ones throw
  // ReferenceError on writing an unknown name.
  virtual bool isDynamic() const { return true; }

  // Reads a registered property, then what the class adds (named children),
  // then a dynamic property; undefined when none matches.
  virtual Value getProperty(std::string_view name);
  virtual void setProperty(std::string_view name, const Value& v);
  virtual bool hasOwnProperty(std::string_view name);
  bool deleteProperty(std::string_view name);
  // Calls a registered method, or a function stored in a property. Throws
  // TypeError when there is no such method.
  virtual Value callMethod(std::string_view name, const ValueList& args);

  // Dynamic properties in insertion order.
  const std::vector<std::pair<std::string, Value>>& dynamicProperties() const { return dyn_; }
  Value getDynamic(std::string_view name) const;
  void setDynamic(std::string_view name, const Value& v);
  // Adds the property unless it is there; returns whether it did.
  bool addDynamic(std::string_view name, const Value& v);
  bool hasDynamic(std::string_view name) const;

  virtual std::string toString();

  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }

 protected:
  // Lets a class answer names beyond its registered properties (a container's
  // named children). Returns true when it did.
  virtual bool lookupExtra(std::string_view /*name*/, Value& /*out*/) { return false; }

 private:
  // Finds a name among a few properties by scanning them, among more through
  // the index; npos when it is not there.
  size_t findDynamic(std::string_view name) const;
  // The position of `name` in dyn_, appended (undefined) when it is missing.
  size_t dynamicSlot(std::string_view name, bool& added);
  void reindexDynamic();

  // The dynamic properties in insertion order. Once there are more than a
  // few, dynSlots_ is an open-addressed hash index of them, at most half
  // full: a slot holds the name's 32-bit hash above its position in dyn_
  // plus one, or 0 when free.
  std::vector<std::pair<std::string, Value>> dyn_;
  std::vector<uint64_t> dynSlots_;
};

// "flash.display::MovieClip", "Mossgate_fla::MainTimeline", "int", "String", "null".
std::string getQualifiedClassName(const Value& v);
// The reported superclass of the value's class (ClassInfo::superclass):
// "flash.display::Sprite" for a MovieClip, "Object" for a number, a string,
// an array or a function, "null" for a plain Object, undefined and null.
std::string getQualifiedSuperclassName(const Value& v);

// ---- Conversions between C++ types and Value, used by the class builder ----

template <class T, class = void>
struct ValueTraits;

template <>
struct ValueTraits<Value> {
  static Value from(const Value& v) { return v; }
  static Value to(const Value& v) { return v; }
};
template <>
struct ValueTraits<double> {
  static double from(const Value& v) { return v.toNumber(); }
  static Value to(double d) { return Value(d); }
};
template <>
struct ValueTraits<int> {
  static int from(const Value& v) { return v.toInt(); }
  static Value to(int d) { return Value(d); }
};
template <>
struct ValueTraits<unsigned> {
  static unsigned from(const Value& v) { return v.toUint(); }
  static Value to(unsigned d) { return Value(d); }
};
template <>
struct ValueTraits<bool> {
  static bool from(const Value& v) { return v.toBoolean(); }
  static Value to(bool b) { return Value(b); }
};
template <>
struct ValueTraits<std::string> {
  static std::string from(const Value& v) { return v.isNullish() ? std::string() : v.toString(); }
  static Value to(const std::string& s) { return Value(s); }
};
template <class U>
struct ValueTraits<std::shared_ptr<U>, std::enable_if_t<std::is_base_of_v<ScriptObject, U>>> {
  static std::shared_ptr<U> from(const Value& v) {
    if (v.isNullish()) return nullptr;
    auto p = v.as<U>();
    if (!p) throw TypeError("Error #1034: Type Coercion failed: cannot convert " + v.toString(), 1034);
    return p;
  }
  static Value to(const std::shared_ptr<U>& p) {
    if (!p) return Value::null();
    return Value(std::static_pointer_cast<ScriptObject>(p));
  }
};

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// Registers a class's properties and methods.
//   ClassInfo& Foo::classInfo() {
//     static ClassInfo ci = ClassBuilder<Foo>("pkg::Foo", &Base::classInfo())
//         .prop("x", &Foo::x, &Foo::setX).method("stop", &Foo::stop).build();
//     return ci;
//   }
template <class C>
class ClassBuilder {
 public:
  ClassBuilder(std::string name, const ClassInfo* base) : ci_(std::move(name), base) {}

  template <class R, class A>
  ClassBuilder& prop(const std::string& name, R (C::*getter)() const, void (C::*setter)(A)) {
    PropertyInfo p;
    p.get = [getter](ScriptObject& o) { return ValueTraits<Bare<R>>::to((self(o).*getter)()); };
    p.set = [setter](ScriptObject& o, const Value& v) { (self(o).*setter)(ValueTraits<Bare<A>>::from(v)); };
    ci_.addProperty(name, std::move(p));
    return *this;
  }
  template <class R>
  ClassBuilder& prop(const std::string& name, R (C::*getter)() const) {
    PropertyInfo p;
    p.get = [getter](ScriptObject& o) { return ValueTraits<Bare<R>>::to((self(o).*getter)()); };
    ci_.addProperty(name, std::move(p));
    return *this;
  }
  // A plain member variable exposed by name.
  template <class F>
  ClassBuilder& field(const std::string& name, F C::*member) {
    PropertyInfo p;
    p.get = [member](ScriptObject& o) { return ValueTraits<F>::to(self(o).*member); };
    p.set = [member](ScriptObject& o, const Value& v) { self(o).*member = ValueTraits<F>::from(v); };
    ci_.addProperty(name, std::move(p));
    return *this;
  }
  ClassBuilder& property(const std::string& name, PropertyInfo p) {
    ci_.addProperty(name, std::move(p));
    return *this;
  }
  // A method taking and returning converted values.
  template <class R, class... Args>
  ClassBuilder& method(const std::string& name, R (C::*fn)(Args...)) {
    ci_.addMethod(name, [fn](ScriptObject& o, const ValueList& args) -> Value {
      return invoke(self(o), fn, args, std::index_sequence_for<Args...>{});
    });
    return *this;
  }
  template <class R, class... Args>
  ClassBuilder& method(const std::string& name, R (C::*fn)(Args...) const) {
    ci_.addMethod(name, [fn](ScriptObject& o, const ValueList& args) -> Value {
      return invoke(self(o), fn, args, std::index_sequence_for<Args...>{});
    });
    return *this;
  }
  // A method given as a function of (object, arguments).
  ClassBuilder& rawMethod(const std::string& name, std::function<Value(C&, const ValueList&)> fn) {
    ci_.addMethod(name, [fn](ScriptObject& o, const ValueList& args) { return fn(self(o), args); });
    return *this;
  }
  // See ClassInfo::hidden().
  ClassBuilder& hidden() {
    ci_.setHidden(true);
    return *this;
  }
  ClassInfo build() { return std::move(ci_); }

 private:
  static C& self(ScriptObject& o) { return static_cast<C&>(o); }
  static Value arg(const ValueList& args, size_t i) { return i < args.size() ? args[i] : Value(); }
  template <class Obj, class Fn, size_t... I>
  static Value invoke(Obj& o, Fn fn, const ValueList& args, std::index_sequence<I...>) {
    using R = decltype((o.*fn)(std::declval<typename ArgType<Fn, I>::type>()...));
    if constexpr (std::is_void_v<R>) {
      (o.*fn)(ValueTraits<Bare<typename ArgType<Fn, I>::type>>::from(arg(args, I))...);
      return Value();
    } else {
      return ValueTraits<Bare<R>>::to(
          (o.*fn)(ValueTraits<Bare<typename ArgType<Fn, I>::type>>::from(arg(args, I))...));
    }
  }
  template <class Fn, size_t I>
  struct ArgType;
  template <class R, class... Args, size_t I>
  struct ArgType<R (C::*)(Args...), I> {
    using type = std::tuple_element_t<I, std::tuple<Args...>>;
  };
  template <class R, class... Args, size_t I>
  struct ArgType<R (C::*)(Args...) const, I> {
    using type = std::tuple_element_t<I, std::tuple<Args...>>;
  };

  ClassInfo ci_;
};

}  // namespace flash
