#pragma once
// Static clips whose one script, on frame 1, stops them, gives them the hand
// cursor, or both (one of them has an empty script).

#include "game/clips/ClipSupport.h"

namespace Mossgate_fla {

struct StopFrameDef {
  const char* symbol;
  bool stops;
  bool handCursor;  // buttonMode = true
};

class StopFrameClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  void frame1();

 protected:
  explicit StopFrameClip(const StopFrameDef& def);
  static flash::ClassInfo describe(const StopFrameDef& def);

 private:
  const StopFrameDef& def_;
};

MOSSGATE_CLIP_CLASS(DFDFDFF_91, StopFrameClip);
MOSSGATE_CLIP_CLASS(ERTGRTRTRTcopy_108, StopFrameClip);
MOSSGATE_CLIP_CLASS(FGFGG_98, StopFrameClip);
MOSSGATE_CLIP_CLASS(Symbol14copy2_96, StopFrameClip);
MOSSGATE_CLIP_CLASS(Goldlavacopy_13, StopFrameClip);
MOSSGATE_CLIP_CLASS(Loadermancopy_8, StopFrameClip);
MOSSGATE_CLIP_CLASS(Symbol13_88, StopFrameClip);
MOSSGATE_CLIP_CLASS(Symbol3_61, StopFrameClip);
MOSSGATE_CLIP_CLASS(Symbol4copy2_92, StopFrameClip);
MOSSGATE_CLIP_CLASS(Symbol4copy6_36, StopFrameClip);

}  // namespace Mossgate_fla
