/*
 * Runs props that give up an item when clicked. Frame 1 waits for a click on the child mc, or goes
 * straight to the end if the prop's flag in Var is already set. A click sets the flag and starts
 * the animation, which switches the game's input off and on at the frames its entry names, then
 * stops and offers the item. The flag lives outside the clip, so a newly created clip finds the
 * earlier click.
 */
#include "game/clips/RevealPropClip.h"

#include "game/Var.h"
#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::ScriptObject;
using flash::Value;
using flash::ValueList;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;
using flash::events::Listener;
using flash::events::MouseEvent;

namespace {

// The three numbers are input off, input on and last frame: a click plays from frame 1, input goes
// off on 2 and returns on 10, and the lens is offered on 11.
const RevealPropDef kSymbol3copy_66{Symbol3copy_66::kSymbol, &Var::rockClick1, "lens", 2, 10, 11};
const RevealPropDef kSymbol3copy2_157{Symbol3copy2_157::kSymbol, &Var::rockClick2, "film", 2, 10, 11};
const RevealPropDef kSymbol57_146{Symbol57_146::kSymbol, &Var::stumClick, "dia3", 2, 7, 8};
const RevealPropDef kSymbol60_81{Symbol60_81::kSymbol, &Var::ground1Click, "dia4", 2, 7, 8};
// The two patches that hide the fifth diamond share one flag.
const RevealPropDef kSymbol60copy2_182{Symbol60copy2_182::kSymbol, &Var::ground2Click, "dia5", 2, 7, 8};
// A click on either patch sets the flag for both, so the other one jumps to its end when its frame
// 1 next runs.
const RevealPropDef kSymbol60copy_187{Symbol60copy_187::kSymbol, &Var::ground2Click, "dia5", 2, 7, 8};
// No item and no input frames: a click only moves this one on to frame 2, where it stops.
const RevealPropDef kSymbol42_183{Symbol42_183::kSymbol, &Var::filmClick, nullptr, 0, 0, 2};

}  // namespace

ClassInfo& RevealPropClip::classInfo() {
  static ClassInfo ci = ClassBuilder<RevealPropClip>("Mossgate_fla::RevealPropClip", &MovieClip::classInfo())
                            .hidden()
                            .rawMethod("clickFunc",
                                       clips::listenerMethod(&RevealPropClip::clickFunc))
                            .method("frame1", &RevealPropClip::frame1)
                            .build();
  return ci;
}

ClassInfo RevealPropClip::describe(const RevealPropDef& def) {
  ClassInfo ci(def.symbol, &RevealPropClip::classInfo());
  if (def.item) clips::addChildField(ci, def.item);
  clips::addChildField(ci, "mc");
  // Zero means the entry has no such frame; the constructor makes the same tests, so methods and
  // scripts stay in step.
  if (def.inputOffFrame)
    clips::addFrameMethod(ci, def.inputOffFrame, [](ScriptObject& o) { static_cast<RevealPropClip&>(o).frameInputOff(); });
  if (def.inputOnFrame)
    clips::addFrameMethod(ci, def.inputOnFrame, [](ScriptObject& o) { static_cast<RevealPropClip&>(o).frameInputOn(); });
  clips::addFrameMethod(ci, def.lastFrame, [](ScriptObject& o) { static_cast<RevealPropClip&>(o).frameLast(); });
  return ci;
}

// Table frames count from 1 and script indexes from 0, hence the minus one: last frame 11 is index
// 10.
RevealPropClip::RevealPropClip(const RevealPropDef& def)
    : MovieClip(SymbolRegistry::instance().timeline(def.symbol)), def_(def) {
  addFrameScript(0, [this] { frame1(); });
  if (def.inputOffFrame) addFrameScript(def.inputOffFrame - 1, [this] { frameInputOff(); });
  if (def.inputOnFrame) addFrameScript(def.inputOnFrame - 1, [this] { frameInputOn(); });
  addFrameScript(def.lastFrame - 1, [this] { frameLast(); });
}

void RevealPropClip::frame1() {
  stop();
  // The flag is read only when this frame runs, so setting it elsewhere does not move a clip that
  // is already waiting here.
  if (*def_.flag) gotoAndStop(Value("end"));
  child<MovieClip>("mc")->addEventListener(MouseEvent::CLICK, Listener(this, &RevealPropClip::clickFunc));
}

// The flag is set before the animation starts, not when it ends, so a clip created anew halfway
// through goes to the end instead of asking for a second click.
void RevealPropClip::clickFunc(MouseEvent&) {
  *def_.flag = true;
  play();
}

void RevealPropClip::frameInputOff() { clips::callTimeline(*this, "mouse_disable_fun"); }

void RevealPropClip::frameInputOn() { clips::callTimeline(*this, "mouse_enable_fun"); }

// The stop keeps playback from running on and looping back to frame 1. The item passed on is the
// clip's own child of that name.
void RevealPropClip::frameLast() {
  stop();
  if (def_.item) clips::callTimeline(*this, "add_list_fun", {clips::childValue(*this, def_.item)});
}

MOSSGATE_CLIP_CLASS_IMPL(Symbol3copy_66, RevealPropClip, kSymbol3copy_66)
MOSSGATE_CLIP_CLASS_IMPL(Symbol3copy2_157, RevealPropClip, kSymbol3copy2_157)
MOSSGATE_CLIP_CLASS_IMPL(Symbol57_146, RevealPropClip, kSymbol57_146)
MOSSGATE_CLIP_CLASS_IMPL(Symbol60_81, RevealPropClip, kSymbol60_81)
MOSSGATE_CLIP_CLASS_IMPL(Symbol60copy2_182, RevealPropClip, kSymbol60copy2_182)
MOSSGATE_CLIP_CLASS_IMPL(Symbol60copy_187, RevealPropClip, kSymbol60copy_187)
MOSSGATE_CLIP_CLASS_IMPL(Symbol42_183, RevealPropClip, kSymbol42_183)

}  // namespace Mossgate_fla
