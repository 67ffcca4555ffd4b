#pragma once
// The two animations of the start screens: the logo of the preloader and the
// title's progress animation. Each waits on frame 1 until the main timeline
// plays it, and hands control back to the timeline from its last frame.

#include "game/clips/ClipSupport.h"

namespace Mossgate_fla {

struct StartScreenDef {
  const char* symbol;
  int lastFrame;
  const char* timelineFn;  // what the last frame calls on the main timeline
};

class StartScreenClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  void frame1();
  void frameLast();

 protected:
  explicit StartScreenClip(const StartScreenDef& def);
  static flash::ClassInfo describe(const StartScreenDef& def);

 private:
  const StartScreenDef& def_;
};

MOSSGATE_CLIP_CLASS(Logo1copy_1, StartScreenClip);
MOSSGATE_CLIP_CLASS(Symbol4copy5_24, StartScreenClip);

}  // namespace Mossgate_fla
