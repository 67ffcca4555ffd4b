#pragma once
// What the game's scripted symbol clips have in common: the way to the main
// timeline (their parent, called by name), their declared child fields and
// frame scripts as seen by reflection, and the declaration of a clip class
// that takes its code from a family and its data from the family's table.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"
#include "platform/display/MovieClip.h"

namespace Mossgate_fla::clips {

// The clip's parent taken as a MovieClip: the main timeline for every clip
// placed directly in a scene. No parent is a null reference (#1009), a
// parent of another kind a failed coercion (#1034).
std::shared_ptr<flash::display::MovieClip> parentTimeline(const flash::display::DisplayObject& clip);

// Calls the timeline operation `fn` by name; a missing one throws #1006.
flash::Value callTimeline(const flash::display::DisplayObject& clip, std::string_view fn,
                          const flash::ValueList& args = {});

// The named child of `clip` as a script value (throws #1009 when it is missing).
flash::Value childValue(const flash::display::DisplayObjectContainer& clip, const std::string& name);

// Declared child fields: read by name, null while the child is absent.
void addChildFields(flash::ClassInfo& ci, std::initializer_list<const char*> names);
void addChildField(flash::ClassInfo& ci, const std::string& name);

// A listener member exposed by name: called with its event, whose absence is
// a null reference (#1009).
template <class C, class E>
std::function<flash::Value(C&, const flash::ValueList&)> listenerMethod(void (C::*fn)(E&)) {
  return [fn](C& self, const flash::ValueList& args) {
    auto event = args.empty() ? nullptr : args[0].template as<E>();
    if (!event) throw flash::nullReferenceError();
    (self.*fn)(*event);
    return flash::Value();
  };
}

// A frame script under the name "frameN".
void addFrameMethod(flash::ClassInfo& ci, int frame, std::function<void(flash::ScriptObject&)> script);

}  // namespace Mossgate_fla::clips

// A clip class of a family: the family's code, its own symbol and reflection
// entry, built from its row of the family's table by Family::describe. The
// family's class is hidden from reflection: the clip reports MovieClip as its
// superclass.
#define MOSSGATE_CLIP_CLASS(Name, Family)                              \
  class Name final : public Family {                                   \
    FLASH_CLASS()                                                      \
   public:                                                             \
    static constexpr const char* kSymbol = "Mossgate_fla::" #Name;     \
    Name();                                                            \
  }

#define MOSSGATE_CLIP_CLASS_IMPL(Name, Family, row)                    \
  Name::Name() : Family(row) {}                                        \
  ::flash::ClassInfo& Name::classInfo() {                              \
    static ::flash::ClassInfo ci = Family::describe(row);              \
    return ci;                                                         \
  }
