/*
 * Handles clips that only need a few settings made on frame 1 and no further logic. Each table
 * entry switches on its own mix of stopping, hiding, transparency and refusing input, and may name
 * one later frame that stops playback.
 */
#include "game/clips/InertClip.h"

#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::ScriptObject;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;

namespace {

// Hidden but not stopped, so its timeline keeps running unseen.
const InertClipDef kmbm186_37{mbm186_37::kSymbol, false, true, false, false, 0, "btn"};
const InertClipDef kmbm28_105{mbm28_105::kSymbol, false, true, false, false, 0, nullptr};
// Stays transparent and keeps playing.
const InertClipDef kmbm57_22{mbm57_22::kSymbol, false, false, true, true, 0, nullptr};
const InertClipDef kmbm62_122{mbm62_122::kSymbol, true, false, false, true, 0, nullptr};
// Stops on frame 1 and again on frame 17, which matters only if something else sets the clip
// playing.
const InertClipDef kanb321_120{anb321_120::kSymbol, true, false, false, true, 17, nullptr};

}  // namespace

ClassInfo& InertClip::classInfo() {
  static ClassInfo ci = ClassBuilder<InertClip>("Mossgate_fla::InertClip", &MovieClip::classInfo())
                            .hidden()
                            .method("frame1", &InertClip::frame1)
                            .build();
  return ci;
}

ClassInfo InertClip::describe(const InertClipDef& def) {
  ClassInfo ci(def.symbol, &InertClip::classInfo());
  if (def.childField) clips::addChildField(ci, def.childField);
  // The same test guards the script in the constructor, where frame 17 becomes index 16.
  if (def.stopFrame) clips::addFrameMethod(ci, def.stopFrame, [](ScriptObject& o) { static_cast<InertClip&>(o).frameStop(); });
  return ci;
}

InertClip::InertClip(const InertClipDef& def) : MovieClip(SymbolRegistry::instance().timeline(def.symbol)), def_(def) {
  addFrameScript(0, [this] { frame1(); });
  if (def.stopFrame) addFrameScript(def.stopFrame - 1, [this] { frameStop(); });
}

void InertClip::frame1() {
  if (def_.stops) stop();
  if (def_.hides) setVisible(false);
  if (def_.transparent) setAlpha(0);
  // Both settings are needed: mouseEnabled covers only the clip itself, and mouseChildren covers
  // the objects inside it.
  if (def_.refusesInput) {
    setMouseEnabled(false);
    setMouseChildren(false);
  }
}

void InertClip::frameStop() { stop(); }

MOSSGATE_CLIP_CLASS_IMPL(mbm186_37, InertClip, kmbm186_37)
MOSSGATE_CLIP_CLASS_IMPL(mbm28_105, InertClip, kmbm28_105)
MOSSGATE_CLIP_CLASS_IMPL(mbm57_22, InertClip, kmbm57_22)
MOSSGATE_CLIP_CLASS_IMPL(mbm62_122, InertClip, kmbm62_122)
MOSSGATE_CLIP_CLASS_IMPL(anb321_120, InertClip, kanb321_120)

}  // namespace Mossgate_fla
