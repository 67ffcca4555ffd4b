/*
 * Drives a GameSystemManager on the simulated player and checks what it does about startup events,
 * sound, the back key, stage layering and hiding the game. The state under test is global: config,
 * hooks, toast, mixer and application singletons, so the fixture resets them around every run. A
 * test sets its hooks or config first, calls start() to run init, then feeds keys, application
 * events, time or frames through the player and reads the results back from the stage and the
 * singletons. Tests with several scenarios call TearDown() and SetUp() by hand between them.
 */
#include <gtest/gtest.h>

#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/media/SoundMixer.h"
#include "platform/runtime/Player.h"
#include "platform/system/Capabilities.h"
#include "platform/system/NativeApplication.h"
#include "platform/text/TextField.h"
#include "platform/ui/Keyboard.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameSystemManager.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/ui/NotificationLabel.h"
#include "shell/vorn/TextDebug.h"

using flash::desktop::NativeApplication;
using flash::display::MovieClip;
using flash::display::Sprite;
using flash::events::Event;
using flash::runtime::Player;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameSystemManager;
using quillhaven::core::NotificationLabel;
using quillhaven::core::ShellHooks;
using quillhaven::core::TimerUtil;

namespace {

// References returned by start() belong to one SetUp/TearDown round. After a manual round, start
// again and use the new reference.
class SystemManager : public ::testing::Test {
 protected:
  // Has to work when run twice in a row, since the sound test calls it again right after the
  // framework did. The same fixture object is then reused, which is why events is cleared here.
  // The stage is published to GameInfo only after the player has been reset and given its root.
  // Each recorded event is its name plus its targets, for example "Game_Init game shell" when both
  // flags are set.
  void SetUp() override {
    Player::instance().reset();
    NativeApplication::nativeApplication()->reset();
    flash::media::SoundMixer::reset();
    TimerUtil::reset();
    NotificationLabel::reset();
    ShellHooks::reset();
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    events.clear();
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
    GameInfo::stage = Player::instance().stage();
    ShellHooks::sendEvent = [this](const std::string& name, const flash::Value& data, bool game, bool shell) {
      events.push_back(name + (game ? " game" : "") + (shell ? " shell" : ""));
      lastData = data;
    };
  }
  // May also run twice in a row. The sendEvent hook captures this fixture, so the hooks are reset
  // before the fixture is destroyed.
  void TearDown() override {
    vorn::debug::TextDebug::reset();
    GameSystemManager::reset();
    NotificationLabel::reset();
    ShellHooks::reset();
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    NativeApplication::nativeApplication()->reset();
  }
  // Both settings are written before init() so that the manager starts under them. The tests
  // distinguish only a null from a non-null ad start date; Date(0) is just a non-null one.
  GameSystemManager& start(bool adDate = true, bool tv = false) {
    auto& config = GameConfig::instance();
    config.adStartDate = adDate ? std::make_shared<flash::Date>(0) : nullptr;
    config.isTV = tv;
    GameSystemManager::init();
    return *GameSystemManager::instance();
  }
  static double volume() { return flash::media::SoundMixer::soundTransform()->volume; }
  static void app(const char* type) {
    NativeApplication::nativeApplication()->dispatchEvent(std::make_shared<Event>(type));
  }
  static void back() {
    Player::instance().keyDown(flash::ui::Keyboard::BACK);
    Player::instance().keyUp(flash::ui::Keyboard::BACK);
  }
  // Empty means that no exit was requested. An exit with code 0 still holds a value, so
  // EXPECT_FALSE(exited()) does not confuse the two.
  static std::optional<int> exited() { return NativeApplication::nativeApplication()->exitRequested(); }
  std::shared_ptr<MovieClip> root;
  std::vector<std::string> events;
  flash::Value lastData;
};

// The comparison is on the whole list, so it also fixes the order: device info goes to the game
// before the init event goes to both targets.
TEST_F(SystemManager, StartsContainerAndAnalyticsOnlyWithAnAdStartDate) {
  auto& sys = start();
  ASSERT_TRUE(sys.uiContainer);
  EXPECT_EQ(GameInfo::stage->getChildByName("uiContainer"), sys.uiContainer);
  EXPECT_EQ((std::vector<std::string>{"Game_DeviceInfo game", "Game_Init game shell"}), events);
  EXPECT_EQ(lastData.get("version").toString(), GameInfo::VERSION);
  EXPECT_EQ(GameInfo::deviceInfo().get("os").toString(), flash::system::Capabilities::os());

  TearDown();
  SetUp();
  auto& bare = start(false);
  EXPECT_FALSE(bare.uiContainer);
  EXPECT_TRUE(events.empty());
  back();
  EXPECT_TRUE(NotificationLabel::instance().value().isNull()) << "no back key handling without the container";
}

// Started without an ad start date, so the error handling must not depend on the container.
TEST_F(SystemManager, SwallowsUncaughtErrors) {
  start(false);
  Player::instance().reportUncaught(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_TRUE(Player::instance().uncaughtLog().empty());
}

// Muting and inactivity silence the sound independently: volume is 1 only when the manager is
// active and not muted. With wait, deactivate, unmute it stays 0, because the application is still
// inactive; a following activate brings it to 1.
TEST_F(SystemManager, SoundFollowsActivationAndMuteRequests) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // mute, unmute, deactivate, activate, wait
    double volume;
    bool active;
  } cases[] = {
      {"deactivation in the first second is ignored", {"deactivate"}, 1, true},
      {"deactivation later silences", {"wait", "deactivate"}, 0, false},
      {"activation keeps a pending mute", {"wait", "mute", "deactivate", "activate"}, 0, true},
      {"then unmute", {"wait", "mute", "deactivate", "activate", "unmute"}, 1, true},
      {"unmute while inactive stays silent", {"wait", "deactivate", "unmute"}, 0, false},
      {"until activation", {"wait", "deactivate", "unmute", "activate"}, 1, true},
  };
  // Every case gets a fresh manager, as the first-second rule counts from its start. A "wait" of
  // 1200 ms is enough to pass that second.
  for (const auto& c : cases) {
    SetUp();
    auto& sys = start();
    for (const auto& s : c.steps) {
      if (s == "mute") sys.muteSound();
      if (s == "unmute") sys.unmuteSound();
      if (s == "deactivate") app(Event::DEACTIVATE);
      if (s == "activate") app(Event::ACTIVATE);
      if (s == "wait") Player::instance().advance(1200);
    }
    EXPECT_EQ(volume(), c.volume) << c.name;
    EXPECT_EQ(sys.isActive(), c.active) << c.name;
    TearDown();
  }
}

// A press exits only while the prompt from an earlier press is still showing. The first prompt is
// gone after 3100 ms, so the second press shows it anew; the third comes 2000 ms later, finds it
// still up and exits with code 0.
TEST_F(SystemManager, BackKeyToastsThenExits) {
  start();
  const std::string prompt = "Press Again To Exit Game";
  EXPECT_EQ(GameSystemManager::EXIT_PROMPT(), prompt);
  back();
  EXPECT_EQ(NotificationLabel::instance().value().toString(), prompt);
  EXPECT_FALSE(exited());
  Player::instance().advance(3100);
  EXPECT_TRUE(NotificationLabel::instance().value().isNull());
  back();  // the toast has gone: shown again, no exit
  EXPECT_FALSE(exited());
  Player::instance().advance(2000);
  back();
  EXPECT_EQ(exited(), 0);
}

// Some toast being visible is not enough to exit: "Saved" is replaced by the prompt, and that
// press counts as the first.
TEST_F(SystemManager, BackKeyReplacesOtherToastAndIgnoresOtherKeys) {
  start();
  NotificationLabel::instance().show(flash::Value("Saved"));
  Player::instance().keyDown(flash::ui::Keyboard::ESCAPE);
  EXPECT_EQ(NotificationLabel::instance().value().toString(), "Saved");
  back();
  EXPECT_EQ(NotificationLabel::instance().value().toString(), GameSystemManager::EXIT_PROMPT());
  EXPECT_FALSE(exited());
}

// The language flag is set after start(), so the prompt has to be chosen when the key is pressed,
// not during init.
TEST_F(SystemManager, ChineseSystemsGetTheChinesePrompt) {
  start();
  GameInfo::isChineseLanguage = true;
  back();
  EXPECT_EQ(NotificationLabel::instance().value().toString(), "再次按下退出游戏");
}

// With an ad ready, both presses go to the ad, so neither a toast nor an exit follows. The second
// half runs with the hooks reset, which leaves the TV setting alone to explain why two presses do
// nothing.
TEST_F(SystemManager, ReadyExitAdTakesPrecedenceAndTvIgnoresTheKey) {
  int adsShown = 0;
  ShellHooks::exitAdReady = [] { return true; };
  ShellHooks::showExitAd = [&] { ++adsShown; };
  start();
  back();
  back();
  EXPECT_EQ(adsShown, 2);
  EXPECT_FALSE(exited());
  EXPECT_TRUE(NotificationLabel::instance().value().isNull());

  TearDown();
  SetUp();
  start(true, true);
  back();
  back();
  EXPECT_TRUE(NotificationLabel::instance().value().isNull());
  EXPECT_FALSE(exited());
}

TEST_F(SystemManager, ContainerStaysOnTopAndUnderTheToast) {
  auto& sys = start();
  auto stray = std::make_shared<Sprite>();
  GameInfo::stage->addChild(stray);
  EXPECT_EQ(GameInfo::stage->getChildIndex(stray), GameInfo::stage->numChildren() - 1);
  // The order is corrected on a frame, not at the moment of adding: the stray sprite is on top
  // until this frame runs.
  Player::instance().runFrames(1);
  EXPECT_EQ(GameInfo::stage->getChildIndex(sys.uiContainer), GameInfo::stage->numChildren() - 1);

  // The exit toast stays visible above the container and a hidden game.
  sys.setGameVisible(false);
  back();
  Player::instance().runFrames(2);
  auto toast = GameInfo::stage->getChildByName(NotificationLabel::STAGE_NAME);
  ASSERT_TRUE(toast);
  EXPECT_TRUE(toast->visible());
  EXPECT_EQ(GameInfo::stage->getChildIndex(toast), GameInfo::stage->numChildren() - 1);
  EXPECT_FALSE(root->visible());
}

TEST_F(SystemManager, TheDebugPanelStaysAboveTheContainerAndTheToast) {
  auto stage = GameInfo::stage;
  vorn::debug::TextDebug::attachTo(stage, 300, 100);
  auto& sys = start();
  auto panel = vorn::debug::TextDebug::debugField();
  stage->addChild(std::make_shared<Sprite>());
  back();  // the exit toast
  Player::instance().runFrames(1);
  auto toast = stage->getChildByName(NotificationLabel::STAGE_NAME);
  ASSERT_TRUE(toast);
  // Taken after the toast has been added and a frame has run, since the toast changes the child
  // count. From the top down the order is panel, toast, container.
  const int top = stage->numChildren() - 1;
  EXPECT_EQ(stage->getChildIndex(panel), top);
  EXPECT_EQ(stage->getChildIndex(toast), top - 1);
  EXPECT_EQ(stage->getChildIndex(sys.uiContainer), top - 2);
  // Settled: later frames move nothing.
  std::vector<flash::display::DisplayObjectPtr> order;
  // Comparing the whole order after three more frames would expose layers that keep swapping
  // places to reach the top.
  for (int i = 0; i <= top; ++i) order.push_back(stage->getChildAt(i));
  Player::instance().runFrames(3);
  for (int i = 0; i <= top; ++i) EXPECT_EQ(stage->getChildAt(i), order[static_cast<size_t>(i)]) << i;
  // Without the panel the container is on top again.
  vorn::debug::TextDebug::reset();
  Player::instance().runFrames(1);
  EXPECT_EQ(stage->getChildIndex(toast), stage->numChildren() - 1);
  EXPECT_EQ(stage->getChildIndex(sys.uiContainer), stage->numChildren() - 2);
}

// Two hides are undone by a single show. While hidden, a sprite added to the stage later is hidden
// on the next frame, and the show restores it too.
TEST_F(SystemManager, HidingTheGameIsNotCounted) {
  auto& sys = start();
  sys.setGameVisible(false);
  sys.setGameVisible(false);
  EXPECT_FALSE(root->visible());
  EXPECT_TRUE(sys.uiContainer->visible());
  auto late = std::make_shared<Sprite>();
  GameInfo::stage->addChild(late);
  Player::instance().runFrames(1);
  EXPECT_FALSE(late->visible());
  sys.setGameVisible(true);
  EXPECT_TRUE(root->visible());
  EXPECT_TRUE(late->visible());
  // Hidden directly, not through the manager: the frames that follow must not turn it visible
  // again.
  root->setVisible(false);
  Player::instance().runFrames(2);
  EXPECT_FALSE(root->visible()) << "no hiding after setGameVisible(true)";
}

TEST_F(SystemManager, ContainerOperations) {
  auto& sys = start();
  auto inside = std::make_shared<Sprite>();
  auto outside = std::make_shared<Sprite>();
  root->addChild(outside);
  sys.addChild(inside);
  EXPECT_TRUE(sys.uiContainer->contains(inside));
  // Removing a child that sits under another parent, or null, must leave everything as it was.
  sys.removeChild(outside);
  sys.removeChild(nullptr);
  EXPECT_TRUE(outside->parent() == root);
  sys.removeChild(inside);
  EXPECT_FALSE(sys.uiContainer->contains(inside));

  // Without an ad start date the container is made on first use.
  TearDown();
  SetUp();
  auto& bare = start(false);
  auto screen = std::make_shared<Sprite>();
  bare.addChild(screen);
  ASSERT_TRUE(bare.uiContainer);
  // A non-null stage shows that the container made on demand was attached to the stage, not merely
  // created.
  EXPECT_EQ(screen->stage(), GameInfo::stage);
  bare.setGameVisible(false);
  EXPECT_TRUE(screen->visible());
  EXPECT_FALSE(root->visible());
}

}  // namespace
