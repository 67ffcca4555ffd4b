/*
 * Fills the symbol registry with a factory for each scripted clip class, grouped by the kind of
 * clip. The registry can then create the right C++ object from a symbol name alone. No clip is
 * built here; construction waits until a factory is called.
 */
#include "game/clips/GameClips.h"

#include <memory>

#include "game/clips/CodeLockClip.h"
#include "game/clips/CycleButtonClip.h"
#include "game/clips/DropTargetClip.h"
#include "game/clips/HiddenLinkClip.h"
#include "game/clips/InertClip.h"
#include "game/clips/RevealPropClip.h"
#include "game/clips/StartScreenClip.h"
#include "game/clips/StopFrameClip.h"
#include "game/clips/Symbol11copy2_93.h"
#include "game/clips/sym300copy2_87.h"
#include "platform/display/SymbolRegistry.h"

namespace Mossgate_fla {

namespace {

// The fold over the comma operator registers the classes from left to right. Each needs a kSymbol
// and a constructor without arguments, and each factory call makes a new shared instance.
template <class... Clips>
void define() {
  auto& registry = flash::display::SymbolRegistry::instance();
  (registry.defineClass(Clips::kSymbol, [] { return std::make_shared<Clips>(); }), ...);
}

}  // namespace

// A new clip class must be added to one of these lists, or this function gives its symbol no
// factory.
void registerGameClips() {
  // Code locks and their buttons.
  define<Symbol43copy_68, Symbol21_159, Symbol23_148, Symbol28_136, Symbol2_127, hgjghjhj_46, Symbol43copy_169>();
  define<Symbol55_70, Symbol55copy12_160, Symbol4copy6_150, Symbol4copy_129, Symbol6_139, Symbol19_48, Symbol4_128,
         Symbol55_170, Symbol55copy2_172, Symbol55copy3_173, Symbol55copy_171>();
  // Item props and drop targets.
  define<Symbol3copy_66, Symbol3copy2_157, Symbol57_146, Symbol60_81, Symbol60copy2_182, Symbol60copy_187,
         Symbol42_183>();
  define<Symbol17_152, sprite3_50, Symbol35_186, Symbol62_83, Symbol65_188, Symbol1_166>();
  // Start screens, links, the navigation slot and static clips.
  define<Logo1copy_1, Symbol4copy5_24, Symbol11copy2_93, Symbol18_111, Symbol18copy2_25, Symbol18copy_191,
         sym300copy2_87>();
  define<mbm186_37, mbm28_105, mbm57_22, mbm62_122, anb321_120>();
  define<DFDFDFF_91, ERTGRTRTRTcopy_108, FGFGG_98, Symbol14copy2_96, Goldlavacopy_13, Loadermancopy_8, Symbol13_88,
         Symbol3_61, Symbol4copy2_92, Symbol4copy6_36>();
}

}  // namespace Mossgate_fla
