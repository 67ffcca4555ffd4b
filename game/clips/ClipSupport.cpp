/*
 * Gives scripted clips their route to the parent timeline and builds the reflection entries
 * through which their children and frame scripts are reached by name.
 */
#include "game/clips/ClipSupport.h"

#include "platform/core/Error.h"

namespace Mossgate_fla::clips {

using flash::ClassInfo;
using flash::PropertyInfo;
using flash::ScriptObject;
using flash::Value;
using flash::ValueList;
using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;
using flash::display::MovieClip;

std::shared_ptr<MovieClip> parentTimeline(const DisplayObject& clip) {
  auto parent = clip.parent();
  if (!parent) throw flash::nullReferenceError();
  // The cast shares ownership with the parent, so the returned timeline stays alive while the
  // caller holds it.
  auto timeline = std::dynamic_pointer_cast<MovieClip>(parent);
  if (!timeline)
    throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + parent->toString() +
                               " to flash.display.MovieClip.",
                           1034);
  return timeline;
}

Value callTimeline(const DisplayObject& clip, std::string_view fn, const ValueList& args) {
  return parentTimeline(clip)->callMethod(fn, args);
}

Value childValue(const DisplayObjectContainer& clip, const std::string& name) {
  return Value(clip.child<DisplayObject>(name));
}

void addChildField(ClassInfo& ci, const std::string& name) {
  PropertyInfo p;
  // The name is captured by value because the getter outlives this call. The static_cast is
  // unchecked, so ci must describe a class derived from DisplayObjectContainer.
  p.get = [name](ScriptObject& o) {
    auto c = static_cast<DisplayObjectContainer&>(o).getChildByName(name);
    return c ? Value(c) : Value::null();
  };
  ci.addProperty(name, std::move(p));
}

void addChildFields(ClassInfo& ci, std::initializer_list<const char*> names) {
  for (const char* n : names) addChildField(ci, n);
}

void addFrameMethod(ClassInfo& ci, int frame, std::function<void(ScriptObject&)> script) {
  // Frame 14 becomes the method "frame14", and a caller by name gets undefined back.
  ci.addMethod("frame" + std::to_string(frame), [script](ScriptObject& o, const ValueList&) {
    script(o);
    return Value();
  });
}

}  // namespace Mossgate_fla::clips
