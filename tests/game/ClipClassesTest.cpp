// The class tree of the game's scripted clips as reflection and the shell's
// proxies see it: each clip class derives directly from MovieClip, whatever
// family code it shares.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/clips/CodeLockClip.h"
#include "game/clips/DropTargetClip.h"
#include "game/clips/RevealPropClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "shell/proxy/UIFinder.h"
#include "tests/game/GameFixture.h"

using flash::Value;
using flash::display::Shape;
using flash::display::Sprite;
using flash::display::SymbolRegistry;
using quillhaven::core::UIFinder;

namespace {

class ClipClasses : public mossgate::testing::GameFixture {};

TEST_F(ClipClasses, EveryClipReportsItsOwnClassAndMovieClipAsItsSuperclass) {
  std::set<std::string> families;
  int clips = 0;
  for (const std::string& name : SymbolRegistry::instance().classNames()) {
    if (name.rfind("Mossgate_fla::", 0) != 0) continue;
    SCOPED_TRACE(name);
    auto clip = SymbolRegistry::instance().create(name);
    ASSERT_TRUE(clip);
    const Value v(clip);
    EXPECT_EQ(flash::getQualifiedClassName(v), name);
    EXPECT_EQ(flash::getQualifiedSuperclassName(v), "flash.display::MovieClip");
    families.insert(clip->getClassInfo().base()->qualifiedName());
    ++clips;
  }
  EXPECT_GE(clips, 50);
  // Every family is in the table: locks, their buttons, props, drop targets,
  // start screens, links, inert and stop-frame clips, and the two classes of
  // their own.
  EXPECT_EQ(families,
            (std::set<std::string>{
                "Mossgate_fla::CodeLockClip", "Mossgate_fla::CycleButtonClip", "Mossgate_fla::DropTargetClip",
                "Mossgate_fla::RevealPropClip", "Mossgate_fla::StartScreenClip", "Mossgate_fla::HiddenLinkClip",
                "Mossgate_fla::InertClip", "Mossgate_fla::StopFrameClip", "flash.display::MovieClip"}));
}

TEST_F(ClipClasses, AMovieClipClassStepFindsLocksPropsAndDropTargets) {
  for (const char* symbol : {Mossgate_fla::Symbol43copy_68::kSymbol, Mossgate_fla::Symbol3copy_66::kSymbol,
                             Mossgate_fla::Symbol17_152::kSymbol, Mossgate_fla::Symbol1_166::kSymbol}) {
    SCOPED_TRACE(symbol);
    // Display objects that are no MovieClip come first.
    auto holder = std::make_shared<Sprite>();
    holder->addChild(std::make_shared<Shape>());
    holder->addChild(std::make_shared<Sprite>());
    auto clip = SymbolRegistry::instance().create(symbol);
    holder->addChild(clip);
    const std::string own = symbol;
    struct Case {
      std::string step;
      bool finds;
    } cases[] = {
        {"MovieClip", true},
        {"flash.display.MovieClip", true},
        {"flash.display::MovieClip", true},
        {"/^MovieClip$/", true},
        {own.substr(own.rfind("::") + 2), true},
        {"/^symbol/", true},
        // The family's shared code is no class of the movie.
        {"CodeLockClip", false},
        {"DropTargetClip", false},
        {"RevealPropClip", false},
        {"/^(CodeLock|DropTarget|RevealProp)Clip$/", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.step);
      EXPECT_EQ(UIFinder::findByPath(holder, Value::array({Value(c.step)})), c.finds ? clip : nullptr);
    }
  }
}

}  // namespace
