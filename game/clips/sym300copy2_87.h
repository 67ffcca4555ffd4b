#pragma once
// A slot of the navigation bar (bgs1 … bgs5): frame 1 available, frame 3
// unavailable; `mc` shows the room, `tmc.txt` the slot's number. The number
// ignores the mouse, so a press on it is a press on the slot.

#include "game/clips/ClipSupport.h"

namespace Mossgate_fla {

class sym300copy2_87 final : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  static constexpr const char* kSymbol = "Mossgate_fla::sym300copy2_87";
  sym300copy2_87();

  void frame1();
};

}  // namespace Mossgate_fla
