#pragma once
// The seven code locks. Each press on a button moves that button one state
// on; once the lock's clue is known every press also tests the combination.
// A lock that opens records it in Var, plays its opening with the game's
// input off and then offers its reward item; shown again, it starts open.

#include <vector>

#include "game/clips/ClipSupport.h"
#include "platform/events/MouseEvent.h"

namespace Mossgate_fla {

// One lock of the table.
struct CodeLockDef {
  const char* symbol;
  std::vector<int> targets;     // the frame each button b1, b2, … must stand on
  bool (*gate)();               // the clue has been found: presses test the combination
  bool* openFlag;               // Var's record that the lock is open
  const char* usedUpItem;       // inventory item removed on opening, or nullptr
  const char* reward;           // the item instance offered at the end
  int inputOnFrame;             // the frame before the last: input back on
  int lastFrame;                // stops and offers the reward
};

class CodeLockClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  flash::Value arr;  // "" followed by the target frames, so that arr[i] belongs to b<i>
  flash::Value a;
  double leng;       // the number of buttons; NaN until frame 1 has run

  void fun1(flash::events::MouseEvent& event);
  void check_fun();
  void frame1();
  void frame2();
  void frameInputOn();
  void frameLast();

 protected:
  explicit CodeLockClip(const CodeLockDef& def);
  static flash::ClassInfo describe(const CodeLockDef& def);

 private:
  std::string buttonName(int i) const { return "b" + std::to_string(i); }
  const CodeLockDef& def_;
};

MOSSGATE_CLIP_CLASS(Symbol43copy_68, CodeLockClip);
MOSSGATE_CLIP_CLASS(Symbol21_159, CodeLockClip);
MOSSGATE_CLIP_CLASS(Symbol23_148, CodeLockClip);
MOSSGATE_CLIP_CLASS(Symbol28_136, CodeLockClip);
MOSSGATE_CLIP_CLASS(Symbol2_127, CodeLockClip);
MOSSGATE_CLIP_CLASS(hgjghjhj_46, CodeLockClip);
MOSSGATE_CLIP_CLASS(Symbol43copy_169, CodeLockClip);

}  // namespace Mossgate_fla
