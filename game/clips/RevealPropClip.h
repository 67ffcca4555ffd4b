#pragma once
// Scenery tapped once: the tap records it in Var and plays a short reveal
// with the game's input off, which ends by offering the item it hid. Shown
// again after the tap, the prop starts revealed. The film prop only turns
// to its second frame (held to the light) and offers nothing.

#include "game/clips/ClipSupport.h"
#include "platform/events/MouseEvent.h"

namespace Mossgate_fla {

struct RevealPropDef {
  const char* symbol;
  bool* flag;           // set by the tap
  const char* item;     // the hidden item instance, or nullptr
  int inputOffFrame;    // 0: input stays on
  int inputOnFrame;     // 0: input stays on
  int lastFrame;        // stops, then offers the item
};

class RevealPropClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  void clickFunc(flash::events::MouseEvent& event);
  void frame1();
  void frameInputOff();
  void frameInputOn();
  void frameLast();

 protected:
  explicit RevealPropClip(const RevealPropDef& def);
  static flash::ClassInfo describe(const RevealPropDef& def);

 private:
  const RevealPropDef& def_;
};

MOSSGATE_CLIP_CLASS(Symbol3copy_66, RevealPropClip);
MOSSGATE_CLIP_CLASS(Symbol3copy2_157, RevealPropClip);
MOSSGATE_CLIP_CLASS(Symbol57_146, RevealPropClip);
MOSSGATE_CLIP_CLASS(Symbol60_81, RevealPropClip);
MOSSGATE_CLIP_CLASS(Symbol60copy2_182, RevealPropClip);
MOSSGATE_CLIP_CLASS(Symbol60copy_187, RevealPropClip);
MOSSGATE_CLIP_CLASS(Symbol42_183, RevealPropClip);

}  // namespace Mossgate_fla
