/*
 * Runs one shared script on frame 1 for a group of symbols and lets two flags in each symbol's
 * constant record decide what it does. The macro lines at the end tie each symbol class to its
 * record, and the constructor uses that record both to find the timeline and to keep the flags for
 * frame1(). A new symbol needs its class line in the header, a record here and a macro line.
 */
#include "game/clips/StopFrameClip.h"

#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;

namespace {

// The hand cursor only; these keep playing.
const StopFrameDef kDFDFDFF_91{DFDFDFF_91::kSymbol, false, true};
const StopFrameDef kERTGRTRTRTcopy_108{ERTGRTRTRTcopy_108::kSymbol, false, true};
const StopFrameDef kFGFGG_98{FGFGG_98::kSymbol, false, true};
const StopFrameDef kSymbol14copy2_96{Symbol14copy2_96::kSymbol, false, true};
// Stopped.
const StopFrameDef kGoldlavacopy_13{Goldlavacopy_13::kSymbol, true, false};
const StopFrameDef kLoadermancopy_8{Loadermancopy_8::kSymbol, true, false};
const StopFrameDef kSymbol13_88{Symbol13_88::kSymbol, true, false};
const StopFrameDef kSymbol3_61{Symbol3_61::kSymbol, true, false};
// Stopped, with the hand cursor.
const StopFrameDef kSymbol4copy2_92{Symbol4copy2_92::kSymbol, true, true};
// An empty script.
const StopFrameDef kSymbol4copy6_36{Symbol4copy6_36::kSymbol, false, false};

}  // namespace

ClassInfo& StopFrameClip::classInfo() {
  static ClassInfo ci = ClassBuilder<StopFrameClip>("Mossgate_fla::StopFrameClip", &MovieClip::classInfo())
                            .hidden()
                            .method("frame1", &StopFrameClip::frame1)
                            .build();
  return ci;
}

// Each symbol gets a class record under its own name with the shared class as its parent, so
// frame1 is registered once, in classInfo().
ClassInfo StopFrameClip::describe(const StopFrameDef& def) { return ClassInfo(def.symbol, &StopFrameClip::classInfo()); }

StopFrameClip::StopFrameClip(const StopFrameDef& def)
    : MovieClip(SymbolRegistry::instance().timeline(def.symbol)), def_(def) {
  // Index 0 is frame 1.
  addFrameScript(0, [this] { frame1(); });
}

void StopFrameClip::frame1() {
  // The flags are independent: kSymbol4copy2_92 takes both steps, kSymbol4copy6_36 neither. A clip
  // that keeps playing may come round to frame 1 again, which does no harm because it sets button
  // mode to the same value.
  if (def_.stops) stop();
  if (def_.handCursor) setButtonMode(true);
}

MOSSGATE_CLIP_CLASS_IMPL(DFDFDFF_91, StopFrameClip, kDFDFDFF_91)
MOSSGATE_CLIP_CLASS_IMPL(ERTGRTRTRTcopy_108, StopFrameClip, kERTGRTRTRTcopy_108)
MOSSGATE_CLIP_CLASS_IMPL(FGFGG_98, StopFrameClip, kFGFGG_98)
MOSSGATE_CLIP_CLASS_IMPL(Symbol14copy2_96, StopFrameClip, kSymbol14copy2_96)
MOSSGATE_CLIP_CLASS_IMPL(Goldlavacopy_13, StopFrameClip, kGoldlavacopy_13)
MOSSGATE_CLIP_CLASS_IMPL(Loadermancopy_8, StopFrameClip, kLoadermancopy_8)
MOSSGATE_CLIP_CLASS_IMPL(Symbol13_88, StopFrameClip, kSymbol13_88)
MOSSGATE_CLIP_CLASS_IMPL(Symbol3_61, StopFrameClip, kSymbol3_61)
MOSSGATE_CLIP_CLASS_IMPL(Symbol4copy2_92, StopFrameClip, kSymbol4copy2_92)
MOSSGATE_CLIP_CLASS_IMPL(Symbol4copy6_36, StopFrameClip, kSymbol4copy6_36)

}  // namespace Mossgate_fla
