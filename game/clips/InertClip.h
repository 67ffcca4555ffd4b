#pragma once
// Clips that take no part in the game: they hide themselves, or stay on the
// screen but let every press through to what lies below.

#include "game/clips/ClipSupport.h"

namespace Mossgate_fla {

struct InertClipDef {
  const char* symbol;
  bool stops;            // frame 1 stops the clip
  bool hides;            // frame 1: visible = false
  bool transparent;      // frame 1: alpha = 0
  bool refusesInput;     // frame 1: mouseEnabled = mouseChildren = false
  int stopFrame;         // a later frame that only stops, or 0
  const char* childField;  // a declared child, or nullptr
};

class InertClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  void frame1();
  void frameStop();

 protected:
  explicit InertClip(const InertClipDef& def);
  static flash::ClassInfo describe(const InertClipDef& def);

 private:
  const InertClipDef& def_;
};

MOSSGATE_CLIP_CLASS(mbm186_37, InertClip);
MOSSGATE_CLIP_CLASS(mbm28_105, InertClip);
MOSSGATE_CLIP_CLASS(mbm57_22, InertClip);
MOSSGATE_CLIP_CLASS(mbm62_122, InertClip);
MOSSGATE_CLIP_CLASS(anb321_120, InertClip);

}  // namespace Mossgate_fla
