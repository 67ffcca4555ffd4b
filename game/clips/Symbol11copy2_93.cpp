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
  static ClassInfo ci = [] {
    ClassInfo c = ClassBuilder<Symbol11copy2_93>(kSymbol, &MovieClip::classInfo())
                      .rawMethod("gotosite",
                                 [](Symbol11copy2_93& clip, const ValueList& args) {
                                   auto event = args.empty() ? nullptr : args[0].as<MouseEvent>();
                                   if (!event) throw flash::nullReferenceError();
                                   clip.gotosite(*event);
                                   return Value();
                                 })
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
  auto logo = child<MovieClip>("logoMc");
  logo->setButtonMode(true);
  logo->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &Symbol11copy2_93::gotosite));
}

void Symbol11copy2_93::gotosite(MouseEvent&) {
  flash::net::navigateToURL3(flash::net::URLRequest::make(kMakerSite), "_blank");
}

}  // namespace Mossgate_fla
