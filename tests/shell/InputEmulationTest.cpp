/*
 * Simulates mouse presses, swipes and accelerometer readings and checks which keyboard events the
 * shell sends for them. The fixture's start sets the tap key and flags, then installs and starts
 * the emulation; the tests drive the Player and read the log, where "+SPACE" is a key going down
 * and "-SPACE" one coming up. Taking the log empties it, so a comparison covers what happened
 * since the last one. Config, stage and emulation are static state, which SetUp and TearDown put
 * back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/runtime/Player.h"
#include "platform/system/Accelerometer.h"
#include "shell/GameConfig.h"
#include "shell/GameExternal.h"
#include "shell/GameInfo.h"
#include "shell/GameSystemManager.h"
#include "shell/ShellWiring.h"
#include "tests/support/KeyEventLog.h"

using flash::display::MovieClip;
using flash::display::Sprite;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::runtime::Player;
using flash::sensors::Accelerometer;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameSystemManager;
using quillhaven::core::ShellHooks;
using Keys = std::vector<std::string>;

namespace {

// A 700 x 480 stage whose game covers x < 600; right of it a press reaches
// only the stage. A swipe needs more than 70 units (a tenth of the width).
class InputEmulation : public ::testing::Test {
 protected:
  // The Player is reset first because the stage is taken from it, and the log comes last because
  // it is built on that stage. Stage and design width are both 700, so the swipe threshold is 70
  // by either measure.
  void SetUp() override {
    Player::instance().reset({700, 480, 30});
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
    auto game = std::make_shared<Sprite>();
    game->setName("game");
    game->graphics().beginFill(0x336699);
    game->graphics().drawRect(0, 0, 600, 480);
    game->graphics().endFill();
    root->addChild(game);
    GameInfo::reset();
    GameInfo::stage = Player::instance().stage();
    GameInfo::designWidth = 700;
    GameConfig::useEmbeddedRecord();
    Accelerometer::setSupported(true);
    Accelerometer::setReading(0, 0, 0);
    keys = std::make_unique<testsupport::KeyEventLog>(GameInfo::stage);
  }
  void TearDown() override {
    keys.reset();
    quillhaven::core::resetInputEmulation();
    GameSystemManager::reset();
    ShellHooks::reset();
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
  }
  // Both settings are written before the emulation starts. An empty tapKey asks for no tap key; in
  // flags, 0x10 asks for swipes and 0x20 for tilt.
  void start(const char* tapKey, int flags) {
    auto& config = GameConfig::instance();
    config.tapKeyMap = tapKey;
    config.inputFlags = flags;
    quillhaven::core::installInputEmulation();
    ShellHooks::startInputEmulation();
  }
  static void swipe(double x1, double y1, double x2, double y2) {
    Player::instance().mouseDown(x1, y1);
    Player::instance().mouseMove((x1 + x2) / 2, (y1 + y2) / 2);
    Player::instance().mouseUp(x2, y2);
  }
  std::shared_ptr<MovieClip> root;
  std::unique_ptr<testsupport::KeyEventLog> keys;
};

TEST_F(InputEmulation, TapKeyGoesDownAndUpWithEveryPressAheadOfTheGame) {
  start("SPACE", 0);
  // The game's own press listener, in the capture phase on the stage too.
  Keys order;
  // Added after the emulation has started and with a high priority, so the expected order holds
  // only if the emulation's listener still runs earlier. Draining the log in the callback shows
  // what was sent before the game heard the press.
  GameInfo::stage->addEventListener(MouseEvent::MOUSE_DOWN, Listener::withToken(this, [&](Event&) {
                                      for (auto& k : keys->take()) order.push_back(k);
                                      order.push_back("game");
                                    }),
                                    true, 1000);
  Player::instance().mouseDown(100, 100);
  EXPECT_EQ(order, (Keys{"+SPACE", "game"}));
  Player::instance().mouseUp(100, 100);
  EXPECT_EQ(keys->take(), (Keys{"-SPACE"}));
  // Left in place, this listener would drain the log during the presses below, and the table would
  // see "-SPACE" without its "+SPACE".
  GameInfo::stage->removeEventListener(MouseEvent::MOUSE_DOWN, Listener::withToken(this, nullptr), true);

  struct Case {
    const char* name;
    double pressX, releaseX;
    Keys expected;
  } cases[] = {
      {"on the game", 100, 300, {"+SPACE", "-SPACE"}},
      // Only the stage itself under the finger: no capture phase, no key.
      {"on the stage", 650, 680, {}},
      // Let go over nothing: the key still comes up.
      {"let go off the game", 100, 650, {"+SPACE", "-SPACE"}},
      // No key went down, so none comes up.
      {"pressed off the game", 650, 100, {}},
  };
  for (const auto& c : cases) {
    Player::instance().mouseDown(c.pressX, 100);
    Player::instance().mouseUp(c.releaseX, 100);
    EXPECT_EQ(keys->take(), c.expected) << c.name;
  }
}

// Case matters in the key name: "space" names no key, yet both events are still sent.
TEST_F(InputEmulation, TapKeyThatIsNoKeyboardConstantSendsCodeZero) {
  start("space", 0);
  Player::instance().mouseDown(100, 100);
  Player::instance().mouseUp(100, 100);
  EXPECT_EQ(keys->take(), (Keys{"+#0", "-#0"}));
}

TEST_F(InputEmulation, SwipePressesAndReleasesTheArrowPastATenthOfTheWidth) {
  start("", 0x10);
  struct Case {
    double x2, y2;
    Keys expected;
  } cases[] = {
      {170, 100, {}},                  // exactly the threshold
      {171, 100, {"+RIGHT", "-RIGHT"}},  // one more
      {29, 100, {"+LEFT", "-LEFT"}},
      {100, 171, {"+DOWN", "-DOWN"}},
      {100, 29, {"+UP", "-UP"}},
      {180, 180, {"+DOWN", "-DOWN"}},  // |dx| = |dy| counts as vertical
      {180, 179, {"+RIGHT", "-RIGHT"}},
      {140, 150, {}},
  };
  // The longer axis picks the arrow and its sign the direction. From (100, 100) to (180, 179) is
  // 80 across and 79 down, so RIGHT; to (29, 100) is -71 across, so LEFT.
  for (const auto& c : cases) {
    swipe(100, 100, c.x2, c.y2);
    EXPECT_EQ(keys->take(), c.expected) << c.x2 << "," << c.y2;
  }
  // A swipe that starts where only the stage is under the finger starts
  // there, not at the last press on the game.
  swipe(650, 100, 550, 100);
  // From 650 to 550 is -100, so LEFT. Measured from the earlier presses at x = 100 it would be
  // +450 and give RIGHT.
  EXPECT_EQ(keys->take(), (Keys{"+LEFT", "-LEFT"}));
}

TEST_F(InputEmulation, TapKeyAndSwipeTogether) {
  start("SPACE", 0x10);
  Player::instance().mouseDown(100, 100);
  EXPECT_EQ(keys->take(), (Keys{"+SPACE"}));
  Player::instance().mouseUp(300, 100);
  // The tap key comes up before the arrow goes down, so the two are not held together.
  EXPECT_EQ(keys->take(), (Keys{"-SPACE", "+RIGHT", "-RIGHT"}));
  // Let go over nothing: the same order.
  swipe(500, 100, 650, 100);
  EXPECT_EQ(keys->take(), (Keys{"+SPACE", "-SPACE", "+RIGHT", "-RIGHT"}));
}

TEST_F(InputEmulation, TiltHoldsArrowKeysOncePerHolding) {
  start("", 0x20);
  struct Step {
    double x, y;
    Keys expected;
  } steps[] = {
      {0.5, 0, {"+LEFT"}},
      {0.6, 0.1, {}},  // still held: nothing
      {0.2, 0, {"-LEFT"}},  // exactly 0.2 is level
      {-0.5, 0, {"+RIGHT"}},
      {0.5, 0, {"-RIGHT", "+LEFT"}},  // straight over: up before down
      {0, 0.3, {"-LEFT", "+DOWN"}},
      {0, -0.3, {"-DOWN", "+UP"}},
      {0, -0.2, {"-UP"}},
      {-0.3, 0.3, {"+RIGHT", "+DOWN"}},
      {0, 0, {"-RIGHT", "-DOWN"}},
  };
  // The steps build on one another, since a held arrow sends nothing until the reading leaves its
  // side. The axes hold their keys independently: (-0.3, 0.3) presses RIGHT and DOWN together.
  for (const auto& s : steps) {
    Accelerometer::setReading(s.x, s.y, -1);
    Player::instance().advance(20);
    EXPECT_EQ(keys->take(), s.expected) << s.x << "," << s.y;
  }
  // Taps and swipes are not asked for.
  swipe(100, 100, 300, 100);
  EXPECT_TRUE(keys->take().empty());
}

TEST_F(InputEmulation, NoAccelerometerNoTilt) {
  // A reading of 0.9 on both axes is far past the 0.2 limit, so silence here cannot come from a
  // level device.
  Accelerometer::setSupported(false);
  start("", 0x20);
  Accelerometer::setReading(0.9, 0.9, 0);
  Player::instance().advance(100);
  EXPECT_TRUE(keys->take().empty());
}

TEST_F(InputEmulation, TheSystemManagerStartsItWhenConfigured) {
  struct Case {
    const char* tapKey;
    int flags;
    bool started;
  } cases[] = {{"", 0, false}, {"SPACE", 0, true}, {"", 0x20, true}, {"", 0x40, true}};
  for (const auto& c : cases) {
    // Cleared for each case, so a non-null result comes from this init and not from the case
    // before.
    quillhaven::core::resetInputEmulation();
    GameSystemManager::reset();
    auto& config = GameConfig::instance();
    config.adStartDate = std::make_shared<flash::Date>(0);
    config.tapKeyMap = c.tapKey;
    config.inputFlags = c.flags;
    quillhaven::core::installInputEmulation();
    GameSystemManager::init();
    EXPECT_EQ(quillhaven::core::currentInputEmulation() != nullptr, c.started) << c.tapKey << " " << c.flags;
  }
}

}  // namespace
