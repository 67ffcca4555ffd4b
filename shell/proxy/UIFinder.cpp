/*
 * Resolves a path of steps to a display object, one container level per step. Path reads the
 * script array once into typed steps and compiles the patterns; find then walks from the root, and
 * childFor picks the child for each step by index, name or filter. Faults inside a step are thrown
 * as exceptions, and find turns them into null, so the helpers must be called from within it.
 */
#include "shell/proxy/UIFinder.h"


#include "platform/display/DisplayObjectContainer.h"

namespace quillhaven::core {

using flash::Value;
using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;
using flash::display::DisplayObjectPtr;

namespace {

// Tells an int from other numbers by its reflected class, which decides how matchesFilter compares
// it.
bool isInt(const Value& v) { return flash::getQualifiedClassName(v) == "int"; }

// "pkg::Cls" with its first "::" as ".".
std::string dotted(std::string q) {
  if (size_t at = q.find("::"); at != std::string::npos) q.replace(at, 2, ".");
  return q;
}

// The last "::"-separated piece.
std::string lastPiece(const std::string& q) {
  size_t at = q.rfind("::");
  return at == std::string::npos ? q : q.substr(at + 2);
}

// The seven names a child answers to (fewer when it has no superclass).
std::vector<std::string> namesOf(const DisplayObject& child) {
  // The object's own name comes first, then three forms for the class and three for its
  // superclass: 1 + 2 * 3 = 7. A class outside any package gives the same text three times, which
  // does no harm.
  std::vector<std::string> names;
  names.reserve(7);
  names.push_back(child.name());
  const flash::ClassInfo& ci = child.getClassInfo();
  for (const flash::ClassInfo* c : {&ci, ci.superclass()}) {
    if (!c) continue;
    const std::string& q = c->qualifiedName();
    names.push_back(q);
    names.push_back(dotted(q));
    names.push_back(lastPiece(q));
  }
  return names;
}

bool matchesName(const DisplayObject& child, const UIFinder::Step& step) {
  const std::vector<std::string> names = namesOf(child);
  for (const auto& n : names)
    if (n == step.name) return true;
  if (step.pattern)
    for (const auto& n : names)
      if (step.pattern->test(n)) return true;
  return false;
}

// All members must match, so an empty list accepts any child. "clazz" and "childIndex" are
// reserved: a child's own property of either name is not consulted.
bool matchesFilter(DisplayObject& child, int index, const UIFinder::Step& step) {
  const std::string q = child.getClassInfo().qualifiedName();
  for (const auto& [name, value] : step.members) {
    if (name == "clazz") {
      if (!Value(q).looseEquals(value) && !Value(dotted(q)).looseEquals(value)) return false;
    } else if (name == "childIndex") {
      if (!Value(index).looseEquals(value)) return false;
    } else {
      if (!child.hasOwnProperty(name)) return false;
      Value own = child.getProperty(name);
      // With an int both sides are cut to int, so a filter value of 3 accepts a property of 3.7.
      // Other values use loose equality.
      if (isInt(value) ? value.toInt() != own.toInt() : !own.looseEquals(value)) return false;
    }
  }
  return true;
}

DisplayObjectPtr childFor(DisplayObjectContainer& current, const UIFinder::Step& step) {
  using Kind = UIFinder::Step::Kind;
  switch (step.kind) {
    case Kind::Index:
      return current.getChildAt(step.index);  // RangeError when out of range
    case Kind::Name: {
      // The order decides between candidates: a child's instance name wins over a property of the
      // container, and that wins over class names. A null property falls through to the children,
      // but one that holds something other than a display object throws and ends the whole
      // look-up.
      if (auto c = current.getChildByName(step.name)) return c;
      if (current.hasOwnProperty(step.name)) {
        Value v = current.getProperty(step.name);
        if (!v.isNullish()) {
          auto d = v.as<DisplayObject>();
          if (!d)
            throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + v.toString() +
                                       " to flash.display.DisplayObject.",
                                   1034);
          return d;
        }
      }
      // The children may change under a pattern's or a property's code: walk a copy.
      const std::vector<DisplayObjectPtr> children = current.children();
      for (const auto& c : children)
        if (matchesName(*c, step)) return c;
      return nullptr;
    }
    case Kind::Filter: {
      const std::vector<DisplayObjectPtr> children = current.children();
      for (size_t j = 0; j < children.size(); ++j)
        if (matchesFilter(*children[j], static_cast<int>(j), step)) return children[j];
      return nullptr;
    }
    case Kind::Nothing:
      break;
  }
  return nullptr;
}

}  // namespace

bool UIFinder::isPatternText(const std::string& text) {
  // The length test comes first, which keeps front() and back() off an empty text and rejects
  // "//", whose two slashes enclose nothing.
  if (text.size() < 3 || text.front() != '/' || text.back() != '/') return false;
  const std::string inner = text.substr(1, text.size() - 2);
  if (inner.find_first_of("\n\r") != std::string::npos) return false;
  // U+2028 and U+2029 end lines too.
  return inner.find("\xE2\x80\xA8") == std::string::npos && inner.find("\xE2\x80\xA9") == std::string::npos;
}

UIFinder::Path::Path(const Value& path) {
  if (!path.isArray()) {
    valid_ = false;
    return;
  }
  const size_t n = path.length();
  steps_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Value e = path.at(i);
    Step step;
    const std::string cls = flash::getQualifiedClassName(e);
    if (cls == "int") {
      step.kind = Step::Kind::Index;
      step.index = e.toInt();
    } else if (e.isString()) {
      step.kind = Step::Kind::Name;
      step.name = e.asString();
      if (isPatternText(step.name)) {
        try {
          // The slashes are cut off for the expression only: "/btn/" compiles "btn", while
          // step.name keeps the full text for the comparison by equal names.
          step.pattern = std::make_shared<flash::RegExp>(step.name.substr(1, step.name.size() - 2), "i");
          ++patternsCompiled_;
        } catch (const flash::Error&) {
          // A pattern the engine rejects finds nothing; the step still matches by equal names.
        }
      }
    } else if (e.isObject() && cls == "Object") {
      step.kind = Step::Kind::Filter;
      // The members are copied, so a member added to or removed from the script object later does
      // not change this path.
      step.members = e.asObject()->dynamicProperties();
    }
    // An element of an unsupported kind is still stored, as Nothing, so the path fails at that
    // step instead of skipping it.
    steps_.push_back(std::move(step));
  }
}

DisplayObjectPtr UIFinder::find(const DisplayObjectPtr& root, const Path& path) {
  if (!path.valid()) return nullptr;
  try {
    // The root has to be a container even for an empty path; otherwise current starts as null and
    // is the result.
    DisplayObjectPtr current = std::dynamic_pointer_cast<DisplayObjectContainer>(root) ? root : nullptr;
    for (const Step& step : path.steps()) {
      auto* container = dynamic_cast<DisplayObjectContainer*>(current.get());
      if (!container) return nullptr;  // below an object that holds no children
      DisplayObjectPtr c = childFor(*container, step);
      if (!c) return nullptr;
      // Replaced only after the search, because current keeps the container alive while childFor
      // may run script code. The last object found need not be a container.
      current = std::move(c);
    }
    return current;
  } catch (...) {
    return nullptr;
  }
}

DisplayObjectPtr UIFinder::findByPath(const DisplayObjectPtr& root, const Value& path) {
  return find(root, Path(path));
}

}  // namespace quillhaven::core
