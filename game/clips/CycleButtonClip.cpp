/*
 * Builds small multi-state buttons that stand still until something outside moves them, and that
 * return to their first state after the last. A table entry per symbol gives the symbol name and
 * the wrap frame. The constructor takes the symbol's timeline and hangs the frame scripts on it,
 * while describe() adds the wrap frame's method to the class information. The macro lines at the
 * end tie each symbol class to its entry.
 */
#include "game/clips/CycleButtonClip.h"

#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::ScriptObject;
using flash::Value;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;

namespace {

// The number is one more than the count of states: 6 means states on frames 1 to 5, with frame 6
// as the wrap frame.
const CycleButtonDef kSymbol55_70{Symbol55_70::kSymbol, 6};
const CycleButtonDef kSymbol55copy12_160{Symbol55copy12_160::kSymbol, 6};
const CycleButtonDef kSymbol4copy6_150{Symbol4copy6_150::kSymbol, 7};
const CycleButtonDef kSymbol4copy_129{Symbol4copy_129::kSymbol, 8};
const CycleButtonDef kSymbol6_139{Symbol6_139::kSymbol, 10};
const CycleButtonDef kSymbol19_48{Symbol19_48::kSymbol, 10};
const CycleButtonDef kSymbol4_128{Symbol4_128::kSymbol, 11};
const CycleButtonDef kSymbol55_170{Symbol55_170::kSymbol, 11};
const CycleButtonDef kSymbol55copy2_172{Symbol55copy2_172::kSymbol, 11};
const CycleButtonDef kSymbol55copy3_173{Symbol55copy3_173::kSymbol, 11};
const CycleButtonDef kSymbol55copy_171{Symbol55copy_171::kSymbol, 11};

}  // namespace

ClassInfo& CycleButtonClip::classInfo() {
  static ClassInfo ci = ClassBuilder<CycleButtonClip>("Mossgate_fla::CycleButtonClip", &MovieClip::classInfo())
                            .hidden()
                            .method("frame1", &CycleButtonClip::frame1)
                            .build();
  return ci;
}

ClassInfo CycleButtonClip::describe(const CycleButtonDef& def) {
  ClassInfo ci(def.symbol, &CycleButtonClip::classInfo());
  // The frame number is passed as it stands here, but less one in the constructor, because
  // addFrameScript counts frames from zero: wrap frame 6 is script index 5.
  clips::addFrameMethod(ci, def.wrapFrame, [](ScriptObject& o) { static_cast<CycleButtonClip&>(o).frameWrap(); });
  return ci;
}

CycleButtonClip::CycleButtonClip(const CycleButtonDef& def)
    : MovieClip(SymbolRegistry::instance().timeline(def.symbol)) {
  addFrameScript(0, [this] { frame1(); });
  addFrameScript(def.wrapFrame - 1, [this] { frameWrap(); });
}

void CycleButtonClip::frame1() { stop(); }

// In a button with wrap frame 6, a step on from frame 5 lands on 6, and this script at once shows
// frame 1 again, so the button does not rest on the wrap frame.
void CycleButtonClip::frameWrap() {
  stop();
  gotoAndStop(Value(1));
}

MOSSGATE_CLIP_CLASS_IMPL(Symbol55_70, CycleButtonClip, kSymbol55_70)
MOSSGATE_CLIP_CLASS_IMPL(Symbol55copy12_160, CycleButtonClip, kSymbol55copy12_160)
MOSSGATE_CLIP_CLASS_IMPL(Symbol4copy6_150, CycleButtonClip, kSymbol4copy6_150)
MOSSGATE_CLIP_CLASS_IMPL(Symbol4copy_129, CycleButtonClip, kSymbol4copy_129)
MOSSGATE_CLIP_CLASS_IMPL(Symbol6_139, CycleButtonClip, kSymbol6_139)
MOSSGATE_CLIP_CLASS_IMPL(Symbol19_48, CycleButtonClip, kSymbol19_48)
MOSSGATE_CLIP_CLASS_IMPL(Symbol4_128, CycleButtonClip, kSymbol4_128)
MOSSGATE_CLIP_CLASS_IMPL(Symbol55_170, CycleButtonClip, kSymbol55_170)
MOSSGATE_CLIP_CLASS_IMPL(Symbol55copy2_172, CycleButtonClip, kSymbol55copy2_172)
MOSSGATE_CLIP_CLASS_IMPL(Symbol55copy3_173, CycleButtonClip, kSymbol55copy3_173)
MOSSGATE_CLIP_CLASS_IMPL(Symbol55copy_171, CycleButtonClip, kSymbol55copy_171)

}  // namespace Mossgate_fla
