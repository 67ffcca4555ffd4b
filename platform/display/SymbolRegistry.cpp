/*
 * Keeps two maps keyed by name, one of timelines and one of class factories, in a single shared
 * registry, and builds display objects from them. A linked class wins over a timeline of the same
 * name. The frame and label lookups of TimelineDef live here too, and they count frames from 1.
 */
#include "platform/display/SymbolRegistry.h"

#include "platform/display/MovieClip.h"

namespace flash::display {

SymbolRegistry& SymbolRegistry::instance() {
  static SymbolRegistry r;
  return r;
}

void SymbolRegistry::defineTimeline(const std::string& name, std::shared_ptr<const TimelineDef> def) {
  timelines_[name] = std::move(def);
}

void SymbolRegistry::defineClass(const std::string& name, Factory factory) { classes_[name] = std::move(factory); }

std::shared_ptr<const TimelineDef> SymbolRegistry::timeline(const std::string& name) const {
  auto it = timelines_.find(name);
  return it == timelines_.end() ? nullptr : it->second;
}

bool SymbolRegistry::has(const std::string& name) const {
  return classes_.count(name) != 0 || timelines_.count(name) != 0;
}

std::vector<std::string> SymbolRegistry::classNames() const {
  std::vector<std::string> names;
  names.reserve(classes_.size());
  for (const auto& [name, factory] : classes_) names.push_back(name);
  return names;
}

DisplayObjectPtr SymbolRegistry::create(const std::string& name, const std::string& instanceName) const {
  // Must stay in scope until the object is built, so that the instance name is pending while its
  // constructor runs.
  DisplayObject::NameForNext pending(instanceName);
  if (auto c = classes_.find(name); c != classes_.end()) return c->second();
  if (auto t = timelines_.find(name); t != timelines_.end()) return std::make_shared<MovieClip>(t->second);
  throw ArgumentError("Error #1065: Variable " + name + " is not defined.", 1065);
}

void SymbolRegistry::clear() {
  timelines_.clear();
  classes_.clear();
}

const std::vector<Placement>& TimelineDef::placements(int frame) const {
  static const std::vector<Placement> none;
  // Frame 1 is frames[0]. Frame 0, negative frames and frames past the end get the shared empty
  // list.
  if (frame < 1 || frame > static_cast<int>(frames.size())) return none;
  return frames[frame - 1];
}

int TimelineDef::frameOfLabel(const std::string& label) const {
  for (auto& l : labels)
    if (l.name == label) return l.frame;
  return 0;
}

std::string TimelineDef::labelAt(int frame) const {
  const FrameLabel* best = nullptr;
  // Labels need not be sorted, and a later entry wins a tie: with a at 1, b at 5 and c at 5, frame
  // 4 gives a and frame 5 gives c.
  for (auto& l : labels)
    if (l.frame <= frame && (!best || l.frame >= best->frame)) best = &l;
  return best ? best->name : std::string();
}

}  // namespace flash::display
