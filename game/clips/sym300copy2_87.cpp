/*
 * Holds the clip on frame 1 until other code moves it, and takes the text nested two levels down
 * out of mouse handling.
 */
#include "game/clips/sym300copy2_87.h"

#include "platform/display/InteractiveObject.h"
#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::display::InteractiveObject;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;

ClassInfo& sym300copy2_87::classInfo() {
  static ClassInfo ci = [] {
    ClassInfo c = ClassBuilder<sym300copy2_87>(kSymbol, &MovieClip::classInfo())
                      .method("frame1", &sym300copy2_87::frame1)
                      .build();
    clips::addChildFields(c, {"mc", "tmc"});
    return c;
  }();
  return ci;
}

sym300copy2_87::sym300copy2_87() : MovieClip(SymbolRegistry::instance().timeline(kSymbol)) {
  addFrameScript(0, [this] { frame1(); });
}

void sym300copy2_87::frame1() {
  stop();
  // The lookup goes through tmc because txt is its child, not this clip's. InteractiveObject is
  // the type that carries the mouse switch.
  child<MovieClip>("tmc")->child<InteractiveObject>("txt")->setMouseEnabled(false);
}

}  // namespace Mossgate_fla
