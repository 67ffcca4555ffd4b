/*
 * Runs the clips that react when an inventory item is used on them, driven by one table entry per
 * symbol. Frame 1 brings the clip into line with the flags and counters in Var. The played part
 * then switches the game's input off on frame 2, may switch it on again and hand over an item, and
 * stops on its last frame, where it may offer another. Zero or null in an entry leaves the
 * matching step out, both in the constructor's frame scripts and in describe()'s class
 * information, so the two must test the same fields. The exit door derives from this class and
 * replaces the steps on frame 2 and the last frame.
 */
#include "game/clips/DropTargetClip.h"

#include <string>

#include "game/Var.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/utils/Timers.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::ScriptObject;
using flash::Value;
using flash::display::DisplayObject;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;

namespace {

// The stick knocks the bag down.
const DropTargetDef kSymbol17_152{Symbol17_152::kSymbol, {"bag", "hitmc"}, &Var::stickHitted, nullptr, nullptr, 0,
                                  nullptr, 22, 23, "bag", nullptr, nullptr};
// The hammer breaks the panel that hides a code.
const DropTargetDef ksprite3_50{sprite3_50::kSymbol, {"hitmc"}, &Var::hammerHitted, nullptr, nullptr, 0,
                                nullptr, 93, 94, nullptr, nullptr, nullptr};
// The paper board: it never plays, each placed paper is shown by the drop rule.
const DropTargetDef kSymbol35_186{Symbol35_186::kSymbol, {"hitmc", "p1", "p2", "p3", "p4"}, nullptr, "p", "paper", 4,
                                  nullptr, 0, 0, nullptr, nullptr, nullptr};
// The diamond stand: opens with the fifth diamond and shows the knife.
const DropTargetDef kSymbol62_83{Symbol62_83::kSymbol, {"d1", "d2", "d3", "d4", "d5", "hitmc", "knife"}, nullptr,
                                 "d", "dia", 5, &Var::hittedNum2, 10, 11, "knife", nullptr, nullptr};
// The bag: the knife cuts it open and the key flies into the inventory.
const DropTargetDef kSymbol65_188{Symbol65_188::kSymbol, {"hitmc", "key"}, &Var::knifeHitted, nullptr, nullptr, 0,
                                  nullptr, 21, 22, nullptr, "key", &Var::keyTaken};
// The exit door: input stays off until the game-over sequence.
const DropTargetDef kSymbol1_166{Symbol1_166::kSymbol, {"hitmc"}, &Var::keyHitted, nullptr, nullptr, 0,
                                 nullptr, 0, 25, nullptr, nullptr, nullptr};

// The cast is unchecked, so it may only be used in accessors registered by describe(), whose
// objects are DropTargetClips.
DropTargetClip& target(ScriptObject& o) { return static_cast<DropTargetClip&>(o); }

}  // namespace

ClassInfo& DropTargetClip::classInfo() {
  static ClassInfo ci = ClassBuilder<DropTargetClip>("Mossgate_fla::DropTargetClip", &MovieClip::classInfo())
                            .hidden()
                            .method("frame1", &DropTargetClip::frame1)
                            .build();
  return ci;
}

ClassInfo DropTargetClip::describe(const DropTargetDef& def) {
  ClassInfo ci(def.symbol, &DropTargetClip::classInfo());
  for (const char* name : def.childFields) clips::addChildField(ci, name);
  // The loop counter is published as a property only for clips that place pieces; in the other
  // clips frame 1 leaves it unset.
  if (def.pieces) {
    flash::PropertyInfo p;
    p.get = [](ScriptObject& o) { return target(o).a; };
    p.set = [](ScriptObject& o, const Value& v) { target(o).a = v; };
    ci.addProperty("a", std::move(p));
  }
  // A last frame of 0 drops the whole played part, frame 2 included, as with the paper board.
  if (def.lastFrame) {
    clips::addFrameMethod(ci, 2, [](ScriptObject& o) { target(o).frame2(); });
    if (def.inputOnFrame)
      clips::addFrameMethod(ci, def.inputOnFrame, [](ScriptObject& o) { target(o).frameInputOn(); });
    clips::addFrameMethod(ci, def.lastFrame, [](ScriptObject& o) { target(o).frameLast(); });
  }
  return ci;
}

DropTargetClip::DropTargetClip(const DropTargetDef& def)
    : MovieClip(SymbolRegistry::instance().timeline(def.symbol)), def_(def) {
  a = Value();
  addFrameScript(0, [this] { frame1(); });
  if (def.lastFrame) {
    // frame2() and frameLast() are virtual and run only when playback reaches them, after
    // construction, so these scripts reach the exit door's overrides.
    addFrameScript(1, [this] { frame2(); });
    if (def.inputOnFrame) addFrameScript(def.inputOnFrame - 1, [this] { frameInputOn(); });
    addFrameScript(def.lastFrame - 1, [this] { frameLast(); });
  }
}

void DropTargetClip::frame1() {
  stop();
  // There is no return after this jump; the entries that have a doneFlag have no pieces, so the
  // rest of the method does nothing for them.
  if (def_.doneFlag && *def_.doneFlag) gotoAndStop(Value("end"));
  // For the diamond stand a count of 5 is enough to go to the end and skip the loop. The paper
  // board has no counter and always goes through its pieces.
  if (def_.placedCount && *def_.placedCount >= def_.pieces) {
    gotoAndStop(Value("end"));
    stop();
    return;
  }
  // With i = 2 the diamond stand reads dia2Hitted from Var and hides child d2 if it is not set.
  // The loop only hides: a piece whose flag is set keeps the visibility it already has.
  for (int i = 1; i <= def_.pieces; ++i) {
    a = Value(i);
    if (!Var::get(def_.pieceFlag + std::to_string(i) + "Hitted").toBoolean())
      child<DisplayObject>(def_.pieceChild + std::to_string(i))->setVisible(false);
  }
  // Leaves the counter as a finished loop would, one past the last piece: 5 for the paper board's
  // four.
  if (def_.pieces) a = Value(def_.pieces + 1);
}

void DropTargetClip::frame2() { clips::callTimeline(*this, "mouse_disable_fun"); }

// An entry that names a handed item must also give a handedFlag, since the flag is written without
// a null test.
void DropTargetClip::frameInputOn() {
  clips::callTimeline(*this, "mouse_enable_fun");
  if (def_.handed) {
    clips::callTimeline(*this, "inv_fun", {clips::childValue(*this, def_.handed)});
    *def_.handedFlag = true;
  }
}

void DropTargetClip::frameLast() {
  stop();
  if (def_.offered) clips::callTimeline(*this, "add_list_fun", {clips::childValue(*this, def_.offered)});
}

MOSSGATE_CLIP_CLASS_IMPL(Symbol17_152, DropTargetClip, kSymbol17_152)
MOSSGATE_CLIP_CLASS_IMPL(sprite3_50, DropTargetClip, ksprite3_50)
MOSSGATE_CLIP_CLASS_IMPL(Symbol35_186, DropTargetClip, kSymbol35_186)
MOSSGATE_CLIP_CLASS_IMPL(Symbol62_83, DropTargetClip, kSymbol62_83)
MOSSGATE_CLIP_CLASS_IMPL(Symbol65_188, DropTargetClip, kSymbol65_188)

// ---- The exit door ----

ClassInfo& Symbol1_166::classInfo() {
  // Starts from the shared description and adds the door's own two methods, once, on the first
  // call.
  static ClassInfo ci = [] {
    ClassInfo c = DropTargetClip::describe(kSymbol1_166);
    clips::addFrameMethod(c, 24, [](ScriptObject& o) { static_cast<Symbol1_166&>(o).frame24(); });
    c.addMethod("gggg", [](ScriptObject& o, const flash::ValueList&) {
      static_cast<Symbol1_166&>(o).gggg();
      return Value();
    });
    return c;
  }();
  return ci;
}

Symbol1_166::Symbol1_166() : DropTargetClip(kSymbol1_166) { addFrameScript(23, [this] { frame24(); }); }

void Symbol1_166::frame2() {
  DropTargetClip::frame2();
  clips::parentTimeline(*this)->getProperty("back_btn").set("visible", Value(false));
}

// The empty body lets playback run on through frame 24 to the last frame, 25.
void Symbol1_166::frame24() {}

// Replaces the base version without calling it; nothing is lost, because the door's entry offers
// no item.
void Symbol1_166::frameLast() {
  stop();
  // Like a method closure, the pending call keeps the clip alive.
  auto self = sharedAs<Symbol1_166>();
  flash::utils::setTimeout([self] { self->gggg(); }, kGameOverDelayMs);
}

void Symbol1_166::gggg() { clips::callTimeline(*this, "gover_fun"); }

}  // namespace Mossgate_fla
