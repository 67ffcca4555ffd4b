#pragma once
// The symbols the runtime can create by name: timeline symbols from the
// libraries and the classes linked to them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Timeline.h"

namespace flash::display {

class SymbolRegistry {
 public:
  using Factory = std::function<DisplayObjectPtr()>;
  static SymbolRegistry& instance();

  // A timeline symbol; created as a plain MovieClip unless a class is linked.
  void defineTimeline(const std::string& name, std::shared_ptr<const TimelineDef> def);
  // A class linked to the symbol of the same name (or a symbol made by code).
  void defineClass(const std::string& name, Factory factory);
  std::shared_ptr<const TimelineDef> timeline(const std::string& name) const;
  bool has(const std::string& name) const;
  // The names that have a linked class, sorted.
  std::vector<std::string> classNames() const;
  // Throws ArgumentError for an unknown name.
  // With an instance name, the object carries it from its constructor on.
  DisplayObjectPtr create(const std::string& name, const std::string& instanceName = "") const;
  void clear();

 private:
  std::map<std::string, std::shared_ptr<const TimelineDef>> timelines_;
  std::map<std::string, Factory> classes_;
};

}  // namespace flash::display
