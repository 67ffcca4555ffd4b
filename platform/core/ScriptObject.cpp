#include "platform/core/ScriptObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flash {

namespace {

// The class name as the runtime prints it in error messages: "flash.display.MovieClip".
std::string dottedName(const ClassInfo& ci) {
  std::string name = ci.qualifiedName();
  size_t pos = name.find("::");
  if (pos != std::string::npos) name.replace(pos, 2, ".");
  return name;
}

}  // namespace

// ---- ClassInfo ----

std::string ClassInfo::shortName() const {
  size_t pos = name_.rfind("::");
  return pos == std::string::npos ? name_ : name_.substr(pos + 2);
}

bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    if (c == &other) return true;
  return false;
}

const ClassInfo* ClassInfo::superclass() const {
  const ClassInfo* c = base_;
  while (c && c->hidden_) c = c->base_;
  return c;
}

const PropertyInfo* ClassInfo::findProperty(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_) {
    auto it = c->props_.find(name);
    if (it != c->props_.end()) return &it->second;
  }
  return nullptr;
}

const MethodFn* ClassInfo::findMethod(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_) {
    auto it = c->methods_.find(name);
    if (it != c->methods_.end()) return &it->second;
  }
  return nullptr;
}

// ---- ScriptObject ----

ClassInfo& ScriptObject::classInfo() {
  static ClassInfo ci("Object", nullptr);
  return ci;
}

Value ScriptObject::getProperty(std::string_view name) {
  const ClassInfo& ci = getClassInfo();
  if (const PropertyInfo* p = ci.findProperty(name)) {
    if (!p->get)
      throw ReferenceError("Error #1077: Illegal read of write-only property " + std::string(name) +
                               " on " + dottedName(ci) + ".",
                           1077);
    return p->get(*this);
  }
  if (const MethodFn* m = ci.findMethod(name)) {
    // A method read as a value is bound to this object; it keeps the object
    // alive as long as the function is held.
    MethodFn method = *m;
    std::shared_ptr<ScriptObject> owner = weak_from_this().lock();
    ScriptObject* self = this;
    return Value::function(std::string(name), [method, owner, self](const ValueList& args) {
      (void)owner;
      return method(*self, args);
    });
  }
  Value extra;
  if (lookupExtra(name, extra)) return extra;
  return getDynamic(name);
}

void ScriptObject::setProperty(std::string_view name, const Value& v) {
  const ClassInfo& ci = getClassInfo();
  if (const PropertyInfo* p = ci.findProperty(name)) {
    if (!p->set)
      throw ReferenceError("Error #1074: Illegal write to read-only property " + std::string(name) +
                               " on " + dottedName(ci) + ".",
                           1074);
    p->set(*this, v);
    return;
  }
  if (ci.findMethod(name))
    throw ReferenceError("Error #1037: Cannot assign to a method " + std::string(name) + " on " +
                             dottedName(ci) + ".",
                         1037);
  if (!isDynamic())
    throw ReferenceError("Error #1056: Cannot create property " + std::string(name) + " on " +
                             dottedName(ci) + ".",
                         1056);
  setDynamic(name, v);
}

bool ScriptObject::hasOwnProperty(std::string_view name) {
  if (getClassInfo().findProperty(name)) return true;
  Value extra;
  if (lookupExtra(name, extra)) return true;
  return hasDynamic(name);
}

bool ScriptObject::deleteProperty(std::string_view name) {
  auto it = std::find_if(dyn_.begin(), dyn_.end(), [&](const auto& kv) { return kv.first == name; });
  if (it == dyn_.end()) return false;
  dyn_.erase(it);
  return true;
}

Value ScriptObject::callMethod(std::string_view name, const ValueList& args) {
  if (const MethodFn* m = getClassInfo().findMethod(name)) return (*m)(*this, args);
  Value f = getProperty(name);
  if (f.isFunction()) return f.call(args);
  // What every object inherits.
  if (f.isUndefined()) {
    if (name == "toString") return Value(toString());
    if (name == "hasOwnProperty")
      return Value(hasOwnProperty(args.empty() ? std::string("undefined") : args[0].toString()));
  }
  throw TypeError("Error #1006: " + std::string(name) + " is not a function.", 1006);
}

Value ScriptObject::getDynamic(std::string_view name) const {
  for (const auto& [key, value] : dyn_)
    if (key == name) return value;
  return Value();
}

void ScriptObject::setDynamic(std::string_view name, const Value& v) {
  for (auto& [key, value] : dyn_) {
    if (key == name) {
      value = v;
      return;
    }
  }
  dyn_.emplace_back(std::string(name), v);
}

bool ScriptObject::hasDynamic(std::string_view name) const {
  return std::any_of(dyn_.begin(), dyn_.end(), [&](const auto& kv) { return kv.first == name; });
}

std::string ScriptObject::toString() {
  // A dynamic object may carry its own toString function.
  Value custom = getDynamic("toString");
  if (custom.isFunction()) return custom.call().toString();
  return "[object " + getClassInfo().shortName() + "]";
}

// ---- Class names ----

std::string getQualifiedClassName(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
      return "void";
    case Value::Type::Null:
      return "null";
    case Value::Type::Boolean:
      return "Boolean";
    case Value::Type::Number: {
      double d = v.asNumber();
      bool isInt = d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
                   d <= std::numeric_limits<int32_t>::max() && !(d == 0 && std::signbit(d));
      return isInt ? "int" : "Number";
    }
    case Value::Type::String:
      return "String";
    case Value::Type::Array:
      return "Array";
    case Value::Type::Function:
      return "Function";
    case Value::Type::Object:
      return v.asObject()->getClassInfo().qualifiedName();
  }
  return "Object";
}

std::string getQualifiedSuperclassName(const Value& v) {
  if (v.isNullish()) return "null";
  if (v.type() != Value::Type::Object) return "Object";
  const ClassInfo* super = v.asObject()->getClassInfo().superclass();
  return super ? super->qualifiedName() : "null";
}

}  // namespace flash
