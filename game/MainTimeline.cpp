#include "game/MainTimeline.h"

#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;

ClassInfo& MainTimeline::classInfo() {
  static ClassInfo ci = ClassBuilder<MainTimeline>("Mossgate_fla::MainTimeline", &MovieClip::classInfo())
                            .field("addHolder_holderValue", &MainTimeline::addHolder_holderValue)
                            .field("addHolder_holderMap", &MainTimeline::addHolder_holderMap)
                            .prop("gameManager", &MainTimeline::gameManagerValue)
                            .build();
  return ci;
}

MainTimeline::MainTimeline()
    : MovieClip(flash::display::SymbolRegistry::instance().timeline(kSymbol), Deferred{}) {}

void MainTimeline::rootConstruct() {
  // The porting members run first, on the stage, before frame 1 exists.
  initShellHook();
  initUiHider();
  constructTimeline();
  addFrameScript(0, [this] { frame1(); });
}

void MainTimeline::frame1() { stop(); }

}  // namespace Mossgate_fla
