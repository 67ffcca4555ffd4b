/*
 * Builds the clips for two symbols from one class and one constant record per symbol. The
 * constructor attaches a script to the first frame and one to the last; the last one stops the
 * clip and calls the main timeline function named in the record. Each clip keeps a reference to
 * its record, so records must outlive clips, as these file-level constants do.
 */
#include "game/clips/StartScreenClip.h"

#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::ScriptObject;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;

namespace {

const StartScreenDef kLogo1copy_1{Logo1copy_1::kSymbol, 83, "logo_over_fun"};
const StartScreenDef kSymbol4copy5_24{Symbol4copy5_24::kSymbol, 360, "load_over_fun"};

}  // namespace

ClassInfo& StartScreenClip::classInfo() {
  static ClassInfo ci = ClassBuilder<StartScreenClip>("Mossgate_fla::StartScreenClip", &MovieClip::classInfo())
                            .hidden()
                            .method("frame1", &StartScreenClip::frame1)
                            .build();
  return ci;
}

ClassInfo StartScreenClip::describe(const StartScreenDef& def) {
  ClassInfo ci(def.symbol, &StartScreenClip::classInfo());
  // The last frame differs from symbol to symbol, so its method is registered here for each
  // symbol, not in the shared classInfo().
  clips::addFrameMethod(ci, def.lastFrame, [](ScriptObject& o) { static_cast<StartScreenClip&>(o).frameLast(); });
  return ci;
}

StartScreenClip::StartScreenClip(const StartScreenDef& def)
    : MovieClip(SymbolRegistry::instance().timeline(def.symbol)), def_(def) {
  addFrameScript(0, [this] { frame1(); });
  // Script indexes count from 0 and lastFrame from 1: for 83 the script goes on index 82.
  addFrameScript(def.lastFrame - 1, [this] { frameLast(); });
}

void StartScreenClip::frame1() { stop(); }

void StartScreenClip::frameLast() {
  stop();
  clips::callTimeline(*this, def_.timelineFn);
}

MOSSGATE_CLIP_CLASS_IMPL(Logo1copy_1, StartScreenClip, kLogo1copy_1)
MOSSGATE_CLIP_CLASS_IMPL(Symbol4copy5_24, StartScreenClip, kSymbol4copy5_24)

}  // namespace Mossgate_fla
