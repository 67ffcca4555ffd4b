/*
 * Keeps a clickable link clip out of sight. The constructor hides the clip at once and then either
 * starts the per-frame hiding directly or waits for the clip to reach the stage. From then on an
 * enter-frame listener hides it again and again. Frame 1 separately sets up the link itself, whose
 * handler opens the portal's home page in a new window.
 */
#include "game/clips/HiddenLinkClip.h"

#include "game/MainTimeline.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/net/URLRequest.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::Value;
using flash::ValueList;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;

ClassInfo& HiddenLinkClip::classInfo() {
  static ClassInfo ci =
      ClassBuilder<HiddenLinkClip>("Mossgate_fla::HiddenLinkClip", &MovieClip::classInfo())
          .hidden()
          .rawMethod("gotosite",
                     clips::listenerMethod(&HiddenLinkClip::gotosite))
          .method("frame1", &HiddenLinkClip::frame1)
          .method("f_checkStage", &HiddenLinkClip::f_checkStage)
          .rawMethod("f_addedToStageHandler",
                     [](HiddenLinkClip& c, const ValueList& args) {
                       // Without an argument the handler receives null, just as it does from
                       // f_checkStage(); it does not read the event.
                       auto event = args.empty() ? nullptr : args[0].as<Event>();
                       c.f_addedToStageHandler(event.get());
                       return Value();
                     })
          .rawMethod("f_enterFrameHandler",
                     clips::listenerMethod(&HiddenLinkClip::f_enterFrameHandler))
          .method("f_unvisible", &HiddenLinkClip::f_unvisible)
          .method("startHiding", &HiddenLinkClip::startHiding)
          .build();
  return ci;
}

ClassInfo HiddenLinkClip::describe(const char* symbol) { return ClassInfo(symbol, &HiddenLinkClip::classInfo()); }

HiddenLinkClip::HiddenLinkClip(const char* symbol) : MovieClip(SymbolRegistry::instance().timeline(symbol)) {
  // Hiding starts here rather than in frame 1, so the clip is already invisible before its first
  // frame script runs.
  startHiding();
  addFrameScript(0, [this] { frame1(); });
}

void HiddenLinkClip::startHiding() { f_checkStage(); }

void HiddenLinkClip::f_checkStage() {
  f_unvisible();
  // A clip that is already on the stage gets no further added-to-stage event for that placement,
  // so the handler is called directly.
  if (stage())
    f_addedToStageHandler(nullptr);
  else
    addEventListener(Event::ADDED_TO_STAGE, Listener(this, &HiddenLinkClip::f_addedToStageHandler));
}

void HiddenLinkClip::f_addedToStageHandler(Event*) {
  // Removing the listener makes this a one-time step; after the direct call there is none to
  // remove.
  removeEventListener(Event::ADDED_TO_STAGE, Listener(this, &HiddenLinkClip::f_addedToStageHandler));
  f_unvisible();
  addEventListener(Event::ENTER_FRAME, Listener(this, &HiddenLinkClip::f_enterFrameHandler));
}

void HiddenLinkClip::f_enterFrameHandler(Event&) { f_unvisible(); }

// Invisible objects receive no mouse events, whereas alpha 0 alone would leave the clip clickable.
void HiddenLinkClip::f_unvisible() {
  setVisible(false);
  setAlpha(0);
}

void HiddenLinkClip::frame1() {
  setButtonMode(true);
  addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &HiddenLinkClip::gotosite));
}

void HiddenLinkClip::gotosite(MouseEvent&) {
  flash::net::navigateToURL3(flash::net::URLRequest::make(kPortalHome), "_blank");
}

MOSSGATE_CLIP_CLASS_IMPL(Symbol18_111, HiddenLinkClip, kSymbol)
MOSSGATE_CLIP_CLASS_IMPL(Symbol18copy2_25, HiddenLinkClip, kSymbol)
MOSSGATE_CLIP_CLASS_IMPL(Symbol18copy_191, HiddenLinkClip, kSymbol)

}  // namespace Mossgate_fla
