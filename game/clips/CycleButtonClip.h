#pragma once
// The buttons of the code locks: each shows its states on frames 1 … N−1;
// frame N only sends it back to frame 1, so a nextFrame() from the last state
// lands on the first.

#include "game/clips/ClipSupport.h"

namespace Mossgate_fla {

struct CycleButtonDef {
  const char* symbol;
  int wrapFrame;  // N: the frame that returns to frame 1
};

class CycleButtonClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  void frame1();
  void frameWrap();

 protected:
  explicit CycleButtonClip(const CycleButtonDef& def);
  static flash::ClassInfo describe(const CycleButtonDef& def);
};

MOSSGATE_CLIP_CLASS(Symbol55_70, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol55copy12_160, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol4copy6_150, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol4copy_129, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol6_139, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol19_48, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol4_128, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol55_170, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol55copy2_172, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol55copy3_173, CycleButtonClip);
MOSSGATE_CLIP_CLASS(Symbol55copy_171, CycleButtonClip);

}  // namespace Mossgate_fla
