#pragma once
// Finds a display object by a path of steps from a root object:
//
//   int                a child index:            root.getChildAt(2)
//   "name"             a child's name, else an own property of the container
//                      that holds a display object ("stage", "parent"), else
//                      the first child whose name, class name or superclass
//                      name equals the text; class names count in three
//                      forms: "pkg.sub::Cls", "pkg.sub.Cls" and "Cls"; the
//                      superclass is the one reflection reports (a hidden
//                      family class does not count: ClassInfo::superclass)
//   "/pattern/"        as a name, and failing that the first child one of
//                      whose seven names above the pattern finds a match in,
//                      ignoring case
//   {member: value}    the first child that matches every member: "clazz"
//                      (the class name, "pkg::Cls" or "pkg.Cls"),
//                      "childIndex" (its index), or any other property of the
//                      child (compared as int when the value is an int,
//                      otherwise with ==); {} matches the first child
//
// Any other step matches nothing. A path is read once into a Path, which
// compiles its patterns then; look-ups reuse them. A look-up never throws:
// any fault (an index out of range, a step below an object that is not a
// container, a property that is not a display object) gives null, and so does
// a path that does not resolve to its last step.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/RegExp.h"
#include "platform/core/Value.h"
#include "platform/display/DisplayObject.h"

namespace quillhaven::core {

class UIFinder {
 public:
  struct Step {
    enum class Kind { Index, Name, Filter, Nothing };
    Kind kind = Kind::Nothing;
    int index = 0;                                   // Index
    std::string name;                                // Name
    std::shared_ptr<flash::RegExp> pattern;          // Name written between slashes (null when the engine rejects it)
    std::vector<std::pair<std::string, flash::Value>> members;  // Filter
  };

  class Path {
   public:
    Path() = default;  // the empty path: the root itself, when it is a container
    // Reads the steps of an array; any other value is a path that never resolves.
    explicit Path(const flash::Value& path);
    bool valid() const { return valid_; }
    size_t size() const { return steps_.size(); }
    const std::vector<Step>& steps() const { return steps_; }

   private:
    bool valid_ = true;
    std::vector<Step> steps_;
  };

  // The object at `path` below `root`, or null.
  static flash::display::DisplayObjectPtr find(const flash::display::DisplayObjectPtr& root, const Path& path);
  // The same for a path given as a value (read, and its patterns compiled, for this call).
  static flash::display::DisplayObjectPtr findByPath(const flash::display::DisplayObjectPtr& root,
                                                     const flash::Value& path);

  // How many patterns have been compiled since the start of the run (a test
  // checks that look-ups reuse them).
  static uint64_t patternsCompiled() { return patternsCompiled_; }

  // True for a text that is a pattern step: a slash, at least one character
  // other than a line terminator, a slash.
  static bool isPatternText(const std::string& text);

 private:
  static inline uint64_t patternsCompiled_ = 0;
};

}  // namespace quillhaven::core
