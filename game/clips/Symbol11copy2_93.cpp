/*
 * Turns the child clip logoMc into a link. The script on frame 1 gives it button mode and a mouse
 * listener, and the handler opens kMakerSite in a new window.
 */
#include "game/clips/Symbol11copy2_93.h"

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
using flash::events::Listener;
using flash::events::MouseEvent;

ClassInfo& Symbol11copy2_93::classInfo() {
  // The lambda lets the child field be added to the finished class record before it is stored, and
  // runs once.
  static ClassInfo ci = [] {
    ClassInfo c = ClassBuilder<Symbol11copy2_93>(kSymbol, &MovieClip::classInfo())
                      .rawMethod("gotosite",
                                 clips::listenerMethod(&Symbol11copy2_93::gotosite))
                      .method("frame1", &Symbol11copy2_93::frame1)
                      .build();
    clips::addChildField(c, "logoMc");
    return c;
  }();
  return ci;
}

Symbol11copy2_93::Symbol11copy2_93() : MovieClip(SymbolRegistry::instance().timeline(kSymbol)) {
  addFrameScript(0, [this] { frame1(); });
}

void Symbol11copy2_93::frame1() {
  // The child is used straight away, so the artwork must have a logoMc on frame 1.
  auto logo = child<MovieClip>("logoMc");
  logo->setButtonMode(true);
  logo->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &Symbol11copy2_93::gotosite));
}

void Symbol11copy2_93::gotosite(MouseEvent&) {
  flash::net::navigateToURL3(flash::net::URLRequest::make(kMakerSite), "_blank");
}

}  // namespace Mossgate_fla
