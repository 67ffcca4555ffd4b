/*
 * Resolves, calls and stores the named members of runtime objects. Registered members sit in one
 * ClassInfo per class, linked to its base, and a lookup walks that chain upwards from the object's
 * own class. Reading a name tries registered properties, then methods, then lookupExtra, then the
 * object's dynamic properties. Those are kept in a vector in insertion order; from 16 entries on,
 * a hash index of vector positions stands beside it, and code that adds or removes entries must
 * keep the two in step.
 */
#include "platform/core/ScriptObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flash {

namespace {

// Below this many dynamic properties a scan is as quick as a hash lookup.
constexpr size_t kDynamicIndexFrom = 16;

// Cut to 32 bits so that the hash fits the upper half of an index slot and compares equal to slot
// >> 32.
uint64_t nameHash(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>{}(name)); }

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
  // The walk starts at this class, so a class counts as a subclass of itself. Identity is the
  // address, so a class must have a single ClassInfo.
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
  // The nearest class wins, so a subclass's entry hides one of the same name in a base.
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
  // Built on first use, so a subclass's own static can take its address whatever the order of
  // initialisation. The null base ends the chain walks.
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
    // lock() gives null when no shared_ptr owns the object. The function then holds only the raw
    // pointer, and the object has to outlive it.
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
  // The check for sealed classes is made here, not in setDynamic, which stores whatever name it is
  // given.
  if (!isDynamic())
    throw ReferenceError("Error #1056: Cannot create property " + std::string(name) + " on " +
                             dottedName(ci) + ".",
                         1056);
  setDynamic(name, v);
}

// Inherited registered properties count too, since findProperty walks the bases; registered
// methods do not.
bool ScriptObject::hasOwnProperty(std::string_view name) {
  if (getClassInfo().findProperty(name)) return true;
  Value extra;
  if (lookupExtra(name, extra)) return true;
  return hasDynamic(name);
}

bool ScriptObject::deleteProperty(std::string_view name) {
  const size_t at = findDynamic(name);
  if (at == std::string::npos) return false;
  dyn_.erase(dyn_.begin() + static_cast<std::ptrdiff_t>(at));
  // Erasing moves the later entries down by one, which makes their stored positions stale, so the
  // index is rebuilt. Dropping to 15 entries removes it.
  if (!dynSlots_.empty()) reindexDynamic();
  return true;
}

Value ScriptObject::callMethod(std::string_view name, const ValueList& args) {
  // Called directly, without building the bound function that getProperty would return.
  if (const MethodFn* m = getClassInfo().findMethod(name)) return (*m)(*this, args);
  Value f = getProperty(name);
  if (f.isFunction()) return f.call(args);
  // What every object inherits.
  if (f.isUndefined()) {
    // Reached only when the name reads as undefined; a property holding, say, a number goes
    // straight to the TypeError.
    if (name == "toString") return Value(toString());
    if (name == "hasOwnProperty")
      return Value(hasOwnProperty(args.empty() ? std::string("undefined") : args[0].toString()));
  }
  throw TypeError("Error #1006: " + std::string(name) + " is not a function.", 1006);
}

size_t ScriptObject::findDynamic(std::string_view name) const {
  if (dynSlots_.empty()) {
    for (size_t i = 0; i < dyn_.size(); ++i)
      if (dyn_[i].first == name) return i;
    return std::string::npos;
  }
  const uint64_t hash = nameHash(name);
  const size_t mask = dynSlots_.size() - 1;
  // The slot count is a power of two, so the mask wraps the probe. The index is at most half full,
  // so a free slot ends the search for a missing name.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = dynSlots_[i];
    if (slot == 0) return std::string::npos;
    const size_t at = (slot & 0xFFFFFFFF) - 1;
    // Comparing hashes first spares a string comparison for most slots that belong to other names.
    if ((slot >> 32) == hash && dyn_[at].first == name) return at;
  }
}

size_t ScriptObject::dynamicSlot(std::string_view name, bool& added) {
  added = false;
  if (dynSlots_.empty()) {
    if (const size_t at = findDynamic(name); at != std::string::npos) return at;
    added = true;
    dyn_.emplace_back(std::string(name), Value());
    // The 16th property brings the index into being, with 32 slots.
    if (dyn_.size() >= kDynamicIndexFrom) reindexDynamic();
    return dyn_.size() - 1;
  }
  // One walk along the probe sequence finds the name or the free slot it takes.
  const uint64_t hash = nameHash(name);
  const size_t mask = dynSlots_.size() - 1;
  size_t i = hash & mask;
  for (; dynSlots_[i]; i = (i + 1) & mask) {
    const size_t at = (dynSlots_[i] & 0xFFFFFFFF) - 1;
    if ((dynSlots_[i] >> 32) == hash && dyn_[at].first == name) return at;
  }
  added = true;
  dyn_.emplace_back(std::string(name), Value());
  // The new entry is already counted, so dyn_.size() is its position plus one, just what a slot
  // stores. With 32 slots the 17th entry gives 34 > 32: the index is rebuilt with 64 and the slot
  // found above is dropped.
  if (2 * dyn_.size() > dynSlots_.size())
    reindexDynamic();
  else
    dynSlots_[i] = (hash << 32) | dyn_.size();
  return dyn_.size() - 1;
}

void ScriptObject::reindexDynamic() {
  dynSlots_.clear();
  if (dyn_.size() < kDynamicIndexFrom) {
    dynSlots_.shrink_to_fit();
    return;
  }
  // Doubling from 32 keeps the count a power of two, as the masks need: 20 entries want 40 slots
  // and get 64.
  size_t slots = 2 * kDynamicIndexFrom;
  while (slots < 2 * dyn_.size()) slots *= 2;
  dynSlots_.assign(slots, 0);
  const size_t mask = slots - 1;
  for (size_t at = 0; at < dyn_.size(); ++at) {
    const uint64_t hash = nameHash(dyn_[at].first);
    size_t i = hash & mask;
    while (dynSlots_[i]) i = (i + 1) & mask;
    // An entry at position 4 with hash 0xABCD1234 is stored as 0xABCD123400000005. The plus one
    // keeps position 0 with a zero hash apart from a free slot.
    dynSlots_[i] = (hash << 32) | (at + 1);
  }
}

Value ScriptObject::getDynamic(std::string_view name) const {
  const size_t at = findDynamic(name);
  return at == std::string::npos ? Value() : dyn_[at].second;
}

void ScriptObject::setDynamic(std::string_view name, const Value& v) {
  bool added;
  // Overwriting keeps the property's place in the insertion order.
  dyn_[dynamicSlot(name, added)].second = v;
}

bool ScriptObject::addDynamic(std::string_view name, const Value& v) {
  bool added;
  const size_t at = dynamicSlot(name, added);
  if (added) dyn_[at].second = v;
  return added;
}

bool ScriptObject::hasDynamic(std::string_view name) const { return findDynamic(name) != std::string::npos; }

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
      // NaN fails the comparison with its whole part, infinities fail the range, and negative zero
      // is ruled out by its sign. So 3.0 is "int", while 3000000000 and 0.5 are "Number".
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
