#pragma once
// The maker's logo as a link. The shell keeps every clip named "logoMc"
// invisible, so the link is never followed.

#include "game/clips/ClipSupport.h"
#include "platform/events/MouseEvent.h"

namespace Mossgate_fla {

class Symbol11copy2_93 final : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  static constexpr const char* kSymbol = "Mossgate_fla::Symbol11copy2_93";
  static constexpr const char* kMakerSite = "http://www.quillhaven.com/";
  Symbol11copy2_93();

  void gotosite(flash::events::MouseEvent& event);
  void frame1();
};

}  // namespace Mossgate_fla
