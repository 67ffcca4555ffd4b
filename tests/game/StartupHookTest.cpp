/*
 * Runs the movie's startup on the real player, with the three ShellStart hooks replaced by lambdas
 * that write their names to a log. The state involved is process-wide, so the fixture resets it
 * around each test and installs the hooks before start() makes a MainTimeline the player's root.
 * Tests then step frames or advance the clock, and read the log, the stage and the visibility of
 * added sprites. The link test needs no root: it works on the MovieClip prototype alone.
 */
#include <gtest/gtest.h>

#include "game/MainTimeline.h"
#include "platform/display/Shape.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/runtime/Player.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/ShellStart.h"

using flash::Value;
using flash::display::MovieClip;
using flash::display::Sprite;
using flash::display::SymbolRegistry;
using flash::display::TimelineDef;
using flash::runtime::Player;
using Mossgate_fla::MainTimeline;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameResourceManager;
using quillhaven::core::ShellStart;

namespace {

// The name is set before the sprite has a parent, because the hiding test expects a listed name to
// take effect at the moment of adding.
std::shared_ptr<Sprite> named(const std::string& name) {
  auto s = std::make_shared<Sprite>();
  s->setName(name);
  return s;
}

class StartupHook : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    // No command method yet, whatever ran before in this process.
    MovieClip::prototype()->deleteProperty("__portwright_api__");
    GameInfo::reset();
    GameConfig::useNoRecord();
    GameResourceManager::reset();
    auto def = std::make_shared<TimelineDef>();
    def->name = MainTimeline::kSymbol;
    // A single blank frame: the root brings no children of its own into the tests.
    def->frames = {{}};
    SymbolRegistry::instance().defineTimeline(MainTimeline::kSymbol, def);
    // The hooks capture this fixture, and their order in the log is the order in which startup
    // called them.
    ShellStart::initSystemManager = [this] { log.push_back("system manager"); };
    ShellStart::createGameManager = [this](MovieClip&) {
      log.push_back("game manager");
      // Not null, so a test can tell from root->gameManager that the result was kept.
      return std::make_shared<flash::ScriptObject>();
    };
    ShellStart::layoutKeys = [this] { log.push_back("layout keys"); };
  }
  void TearDown() override {
    // These statics outlive the fixture whose address the lambdas hold, so they must be cleared
    // before it is destroyed.
    ShellStart::initSystemManager = nullptr;
    ShellStart::createGameManager = nullptr;
    ShellStart::layoutKeys = nullptr;
    // The link test's function refers to a local vector of that test; left on the shared
    // prototype, it would dangle.
    MovieClip::prototype()->deleteProperty("__portwright_api__");
    GameResourceManager::reset();
    GameInfo::reset();
  }
  std::shared_ptr<MainTimeline> start() {
    root = std::make_shared<MainTimeline>();
    Player::instance().setRoot(root);
    return root;
  }
  std::shared_ptr<MainTimeline> root;
  std::vector<std::string> log;
};

TEST_F(StartupHook, FitsTheStageThenStartsTheShellWhenTheLibraryIsIn) {
  start();
  auto stage = Player::instance().stage();
  EXPECT_EQ(stage->scaleMode(), "exactFit");  // no record: the default mode
  EXPECT_EQ(GameInfo::stage, stage);
  EXPECT_TRUE(log.empty());  // the library completes on a later turn
  Player::instance().runFrames(2);
  // The watcher's first frame aligns the stage top-left: the keys follow.
  EXPECT_EQ(log, (std::vector<std::string>{"system manager", "game manager", "layout keys"}));
  EXPECT_TRUE(root->gameManager);
  EXPECT_EQ(stage->align(), "TL");
}

TEST_F(StartupHook, TheWatcherRestoresTheScaleModeForFortySeconds) {
  start();
  auto stage = Player::instance().stage();
  Player::instance().runFrames(2);
  stage->setScaleMode("noScale");
  stage->setAlign("");
  // Mode and alignment are both off, yet one frame mends both with a single layout: the count goes
  // from 1 to 2.
  Player::instance().runFrames(1);
  EXPECT_EQ(stage->scaleMode(), "exactFit");
  EXPECT_EQ(stage->align(), "TL");
  EXPECT_EQ(std::count(log.begin(), log.end(), "layout keys"), 2);
  // The alignment alone changed: the keys are laid out again too; nothing
  // changed: they are not.
  stage->setAlign("B");
  // The first frame restores the alignment and the second finds nothing to do, so the count ends
  // at 3, not 4.
  Player::instance().runFrames(2);
  EXPECT_EQ(stage->align(), "TL");
  EXPECT_EQ(std::count(log.begin(), log.end(), "layout keys"), 3);
  // 41000 ms alone is past the forty seconds, whatever the frames before it added.
  Player::instance().advance(41000);
  stage->setScaleMode("noScale");
  Player::instance().runFrames(2);
  EXPECT_EQ(stage->scaleMode(), "noScale");  // the watcher has gone
}

TEST_F(StartupHook, TheUiHiderHidesListedNamesWhereverTheyAreAdded) {
  start();
  auto stage = Player::instance().stage();
  auto deep = named("holder");
  auto walkthrough = named("walkthrough");
  deep->addChild(named("middle"));
  root->addChild(deep);
  // The sprite lands three levels below the root, under parents already attached; no frame runs
  // before it is found hidden.
  std::static_pointer_cast<Sprite>(deep->getChildAt(0))->addChild(walkthrough);
  EXPECT_FALSE(walkthrough->visible());
  walkthrough->setVisible(true);  // shown again by code: stays shown
  EXPECT_TRUE(walkthrough->visible());

  // A listed name inside an unnamed container that arrives whole is not hidden…
  auto unnamed = named("");
  auto logo = named("logoMc");
  unnamed->addChild(logo);
  root->addChild(unnamed);
  EXPECT_TRUE(logo->visible());
  // …but one added to it once it is below the stage is.
  auto later = named("logoMc");
  unnamed->addChild(later);
  EXPECT_FALSE(later->visible());
  // A name that is not listed stays visible, which shows the hider does not hide everything added.
  auto other = named("faceBtnX");
  root->addChild(other);
  EXPECT_TRUE(other->visible());
}

TEST_F(StartupHook, LinksSendTheMoreGamesCommandAndNeverFail) {
  EXPECT_NO_THROW(flash::net::navigateToURL3(nullptr, "_blank"));  // no command method yet
  std::vector<std::string> commands;
  MovieClip::prototype()->setDynamic("__portwright_api__", Value::function("api", [&](const flash::ValueList& a) {
                                       commands.push_back(a.empty() ? "" : a[0].toString());
                                       // The call is recorded before the throw, so a size of 2
                                       // proves the second command ran and its error was swallowed
                                       // by the link call.
                                       if (commands.size() > 1) throw flash::Error("inside the command");
                                       return Value();
                                     }));
  flash::net::navigateToURL3(nullptr, "_blank");
  EXPECT_EQ(commands, (std::vector<std::string>{"PLUMWICK_MORE_GAME"}));
  EXPECT_NO_THROW(flash::net::navigateToURL3(nullptr, "_self"));
  EXPECT_EQ(commands.size(), 2u);
  // Every clip answers the command method through its prototype.
  auto clip = std::make_shared<MovieClip>();
  EXPECT_TRUE(clip->getProperty("__portwright_api__").isFunction());
  EXPECT_FALSE(clip->hasOwnProperty("__portwright_api__"));
}

}  // namespace
