#pragma once
// Link clips that hide themselves: invisible and transparent from their
// construction on and again on every frame while on the stage, so their link
// (which would go to the portal's home page) is never followed.

#include "game/clips/ClipSupport.h"
#include "platform/events/MouseEvent.h"

namespace Mossgate_fla {

class HiddenLinkClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  static constexpr const char* kPortalHome = "http://www.quillhaven.com/";

  void gotosite(flash::events::MouseEvent& event);
  void frame1();
  void f_checkStage();
  void f_addedToStageHandler(flash::events::Event* event);
  void f_enterFrameHandler(flash::events::Event& event);
  void f_unvisible();
  void startHiding();

 protected:
  explicit HiddenLinkClip(const char* symbol);
  static flash::ClassInfo describe(const char* symbol);
};

MOSSGATE_CLIP_CLASS(Symbol18_111, HiddenLinkClip);
MOSSGATE_CLIP_CLASS(Symbol18copy2_25, HiddenLinkClip);
MOSSGATE_CLIP_CLASS(Symbol18copy_191, HiddenLinkClip);

}  // namespace Mossgate_fla
