/*
 * Runs the game's code locks as one family of clips that differ in their table rows. Frame 1 loads
 * the target frames and wires up the buttons; a press turns its button and, once the row's gate
 * allows, compares all buttons with the targets. A match sets the lock's flag in Var and plays the
 * opening, which switches mouse input off and on again through the parent timeline and hands over
 * the reward on the last frame. The flag outlives the clip, so a lock opened earlier goes straight
 * to its end.
 */
#include "game/clips/CodeLockClip.h"

#include <cmath>
#include <limits>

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

// Buttons show the digit of their frame number, frame 10 the digit 0; the
// first lock's buttons show symbols (2 triangle, 7 heart, 1 circle, 4 star).
const CodeLockDef kSymbol43copy_68{Symbol43copy_68::kSymbol, {2, 7, 1, 4},
                                   [] { return Var::symbolSeen; }, &Var::lockOpen1,
                                   nullptr, "paper1", 14, 15};
// Opens with b1 to b4 on frames 8, 3, 7 and 4 once numberSeen is true; nullptr means that no item
// is used up.
const CodeLockDef kSymbol21_159{Symbol21_159::kSymbol, {8, 3, 7, 4},
                                [] { return Var::numberSeen; }, &Var::lockOpen2,
                                nullptr, "hammer", 11, 12};
const CodeLockDef kSymbol23_148{Symbol23_148::kSymbol, {8, 2, 1, 6},
                                [] { return Var::hammerHitted; }, &Var::lockOpen3,
                                nullptr, "paper2", 14, 15};
const CodeLockDef kSymbol28_136{Symbol28_136::kSymbol, {4, 6, 8, 1},
                                [] { return Var::lensHitted; }, &Var::lockOpen4,
                                nullptr, "paper3", 12, 13};
// 3 0 2 9: the film is used up by this lock.
const CodeLockDef kSymbol2_127{Symbol2_127::kSymbol, {3, 10, 2, 9},
                               [] { return Var::filmClick; }, &Var::lockOpen5,
                               "anim3", "paper4", 12, 13};
// Four rows of four: 7063 1127 5083 9945; the papers are used up by this lock.
const CodeLockDef khgjghjhj_46{hgjghjhj_46::kSymbol, {7, 10, 6, 3, 1, 1, 2, 7, 5, 10, 8, 3, 9, 9, 4, 5},
                               [] { return Var::hittedNum1 >= 4; }, &Var::lockOpen6,
                               "anim4", "dia1", 11, 12};
const CodeLockDef kSymbol43copy_169{Symbol43copy_169::kSymbol, {8, 4, 7, 8},
                                    [] { return Var::fourSeen && Var::oneSeen && Var::eightSeen && Var::threeSeen; },
                                    &Var::lockOpen7, nullptr, "dia2", 11, 12};

}  // namespace

ClassInfo& CodeLockClip::classInfo() {
  static ClassInfo ci =
      ClassBuilder<CodeLockClip>("Mossgate_fla::CodeLockClip", &MovieClip::classInfo())
          .hidden()
          .field("arr", &CodeLockClip::arr)
          .field("a", &CodeLockClip::a)
          .field("leng", &CodeLockClip::leng)
          .rawMethod("fun1",
                     clips::listenerMethod(&CodeLockClip::fun1))
          .method("check_fun", &CodeLockClip::check_fun)
          .method("frame1", &CodeLockClip::frame1)
          .method("frame2", &CodeLockClip::frame2)
          .build();
  return ci;
}

// Four targets give the fields b1 to b4, sixteen give b1 to b16. The last two frame methods depend
// on the row's frame numbers, so they cannot sit in the shared classInfo.
ClassInfo CodeLockClip::describe(const CodeLockDef& def) {
  ClassInfo ci(def.symbol, &CodeLockClip::classInfo());
  for (size_t i = 1; i <= def.targets.size(); ++i) clips::addChildField(ci, "b" + std::to_string(i));
  clips::addChildField(ci, def.reward);
  clips::addFrameMethod(ci, def.inputOnFrame, [](ScriptObject& o) { static_cast<CodeLockClip&>(o).frameInputOn(); });
  clips::addFrameMethod(ci, def.lastFrame, [](ScriptObject& o) { static_cast<CodeLockClip&>(o).frameLast(); });
  return ci;
}

CodeLockClip::CodeLockClip(const CodeLockDef& def)
    : MovieClip(SymbolRegistry::instance().timeline(def.symbol)),
      leng(std::numeric_limits<double>::quiet_NaN()),
      def_(def) {
  a = Value();
  addFrameScript(0, [this] { frame1(); });
  addFrameScript(1, [this] { frame2(); });
  // addFrameScript counts frames from 0, the row from 1: 14 becomes index 13, the frame that
  // reflection calls "frame14".
  addFrameScript(def.inputOnFrame - 1, [this] { frameInputOn(); });
  addFrameScript(def.lastFrame - 1, [this] { frameLast(); });
}

void CodeLockClip::frame1() {
  stop();
  // The empty first element lets button i use arr index i: for 8, 3, 7, 4 the array has five
  // elements, leng is 4 and arr[1] is 8.
  ValueList frames{Value("")};
  for (int t : def_.targets) frames.push_back(Value(t));
  arr = Value::array(std::move(frames));
  leng = static_cast<double>(arr.length()) - 1;
  if (*def_.openFlag) {
    gotoAndStop(Value("end"));
    return;
  }
  for (int i = 1; i <= leng; ++i) {
    a = Value(i);
    auto button = child<MovieClip>(buttonName(i));
    button->setButtonMode(true);
    button->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &CodeLockClip::fun1));
  }
  a = Value(static_cast<int>(leng) + 1);
}

void CodeLockClip::fun1(MouseEvent& event) {
  if (*def_.openFlag) return;
  auto button = event.currentTargetAs<MovieClip>();
  if (!button) throw flash::nullReferenceError();
  button->nextFrame();
  // Comes after the turn so that the new frame counts. While the gate is closed the buttons still
  // turn, but a right code has no effect until a press made after the gate opens.
  if (def_.gate()) check_fun();
}

void CodeLockClip::check_fun() {
  for (int i = 1; i <= leng; ++i)
    if (!Value(child<MovieClip>(buttonName(i))->currentFrame()).looseEquals(arr.at(i))) return;
  // The item goes first: if the timeline lacks this operation the call throws and the lock stays
  // closed.
  if (def_.usedUpItem) clips::callTimeline(*this, "remove_inv_item", {Value(def_.usedUpItem)});
  *def_.openFlag = true;
  gotoAndPlay(Value(2));
}

// Mouse input stays off from here until frameInputOn, so the opening has to play through to that
// frame.
void CodeLockClip::frame2() { clips::callTimeline(*this, "mouse_disable_fun"); }

void CodeLockClip::frameInputOn() { clips::callTimeline(*this, "mouse_enable_fun"); }

// The reward must be a child of the clip at this frame, or childValue throws before add_list_fun
// is called.
void CodeLockClip::frameLast() {
  stop();
  clips::callTimeline(*this, "add_list_fun", {clips::childValue(*this, def_.reward)});
}

// Symbol name and frame numbers come from the row, not from the class, so each class must be given
// the row built from its own kSymbol.
MOSSGATE_CLIP_CLASS_IMPL(Symbol43copy_68, CodeLockClip, kSymbol43copy_68)
MOSSGATE_CLIP_CLASS_IMPL(Symbol21_159, CodeLockClip, kSymbol21_159)
MOSSGATE_CLIP_CLASS_IMPL(Symbol23_148, CodeLockClip, kSymbol23_148)
MOSSGATE_CLIP_CLASS_IMPL(Symbol28_136, CodeLockClip, kSymbol28_136)
MOSSGATE_CLIP_CLASS_IMPL(Symbol2_127, CodeLockClip, kSymbol2_127)
MOSSGATE_CLIP_CLASS_IMPL(hgjghjhj_46, CodeLockClip, khgjghjhj_46)
MOSSGATE_CLIP_CLASS_IMPL(Symbol43copy_169, CodeLockClip, kSymbol43copy_169)

}  // namespace Mossgate_fla
