/*
 * Builds the on-screen keyboard on simulated device screens, drives it with scripted touches and
 * checks the key events, layout and legibility that result. useDevice has to run first: it resets
 * the Player and the shell's static managers, loads the symbol library and starts a fresh key log.
 * build then adds an overlay and runs the frames its layout needs, after which step plays one
 * script line at the centre of a named key. The static state outlives a test, so TearDown restores
 * the defaults.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/Multitouch.h"
#include "platform/text/TextField.h"
#include "platform/utils/Scheduler.h"
#include "shell/CallLater.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellStart.h"
#include "shell/ShellWiring.h"
#include "shell/keyboard/GameKeyboard.h"
#include "shell/keyboard/KeyItem.h"
#include "shell/keyboard/KeyUpDelayManager.h"
#include "shell/ui/UIBase.h"
#include "tests/support/KeyEventLog.h"

using flash::display::DisplayObject;
using flash::display::MovieClip;
using flash::runtime::Player;
using flash::system::DeviceProfile;
using quillhaven::core::CallLater;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameResourceManager;
using quillhaven::core::GameSystemManager;
using quillhaven::core::GameUtils;
using quillhaven::core::ShellHooks;
using quillhaven::core::ShellStart;
using quillhaven::core::keyboard::GameKeyboard;
using quillhaven::core::keyboard::KeyItem;
using quillhaven::core::keyboard::KeyUpDelayManager;
using Keys = std::vector<std::string>;

namespace {

// The game's 700 x 480 stage shown at a device's screen (show all), with
// the shell's symbol library loaded.
class KeyOverlay : public ::testing::Test {
 protected:
  void SetUp() override { useDevice("iphone5"); }
  // useDevice leaves an empty resource configuration and no game record behind, hence the return
  // to the defaults. The desktop profile keeps a phone's settings from reaching the next test.
  void TearDown() override {
    keys.reset();
    keyboard.reset();
    KeyUpDelayManager::reset();
    CallLater::reset();
    GameSystemManager::reset();
    ShellHooks::reset();
    ShellStart::layoutKeys = nullptr;
    GameResourceManager::reset();
    GameResourceManager::setConfig(GameResourceManager::defaultConfig());
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    DeviceProfile::named("desktop").apply();
  }
  // Also called in the middle of a test, to start over with no finger down and no release pending.
  // The Player must be reset before GameInfo::init and the log, since both are given the new
  // stage.
  void useDevice(const std::string& name) {
    keys.reset();
    keyboard.reset();
    GameInfo::reset();
    GameConfig::useNoRecord();
    profile = DeviceProfile::named(name);
    profile.apply();
    Player::instance().reset({700, 480, 30, profile.screenWidth, profile.screenHeight});
    Player::instance().setRoot(std::make_shared<MovieClip>());
    GameInfo::init(stage(), "landscape", "showAll");
    CallLater::reset();
    KeyUpDelayManager::reset();
    GameResourceManager::reset();
    GameResourceManager::setConfig({});
    // Creates the manager with the configuration just set. The load finishes in the scheduler turn
    // that follows; before that, keys cannot be set up.
    GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_TRUE(GameResourceManager::instance().isLoaded());
    keys = std::make_unique<testsupport::KeyEventLog>(stage());
  }
  static std::shared_ptr<flash::display::Stage> stage() { return Player::instance().stage(); }
  // An overlay on the stage, laid out (the layout comes a frame after the
  // keys, the pictures' sizes a frame after that).
  GameKeyboard& build(const Keys& left, const Keys& right, bool delayed = true) {
    keyboard = std::make_shared<GameKeyboard>(delayed);
    for (auto& k : left) keyboard->addLeftKey(k);
    for (auto& k : right) keyboard->addRightKey(k);
    stage()->addChild(keyboard);
    Player::instance().runFrames(3);
    return *keyboard;
  }
  // Left keys are searched first and the first match wins, so a name used twice gives the earlier
  // key. A missing name records a failure and gives null, which centre would dereference, so
  // scripts must name keys passed to build.
  std::shared_ptr<KeyItem> key(const std::string& name) const {
    for (auto* block : {&keyboard->leftKeys(), &keyboard->rightKeys()})
      for (auto& k : *block)
        if (k->key() == name) return k;
    ADD_FAILURE() << "no key " << name;
    return nullptr;
  }
  flash::geom::Point centre(const std::string& name) const {
    auto b = key(name)->getBounds(stage().get());
    return {b.x + b.width / 2, b.y + b.height / 2};
  }
  // Runs "down ID KEY", "up ID KEY|off", "move ID KEY|off", "wait MS".
  void step(const std::string& line) {
    std::istringstream in(line);
    std::string verb, where;
    int id = 0;
    in >> verb;
    if (verb == "wait") {
      double ms = 0;
      in >> ms;
      Player::instance().advance(ms);
      return;
    }
    in >> id >> where;
    // "off" is a point clear of the keys in these scripts: on the iphone5 screen (350, 100) falls
    // at about pixel (568, 133), while the left keys end at x = 342 and the right ones begin at
    // 825.
    flash::geom::Point p = where == "off" ? flash::geom::Point{350, 100} : centre(where);
    auto& player = Player::instance();
    if (verb == "down") player.touchBegin(id, p.x, p.y);
    if (verb == "up") player.touchEnd(id, p.x, p.y);
    if (verb == "move") player.touchMove(id, p.x, p.y);
  }

  DeviceProfile profile;
  std::shared_ptr<GameKeyboard> keyboard;
  std::unique_ptr<testsupport::KeyEventLog> keys;
};

TEST_F(KeyOverlay, KeysSendTheirEventsWithTheDelayedReleaseOfTheSteeringKeys) {
  struct Step {
    const char* action;
    Keys expected;
  };
  struct Case {
    const char* name;
    bool delayed;
    std::vector<Step> steps;
  };
  // Times add up over the steps. Where A is tapped during LEFT's wait, 100 + 599 + 1 still makes
  // 700 ms, so the tap does not restart it. Where A's own release is delayed, A is lifted 550 ms
  // into LEFT's wait and LEFT's release goes out 150 ms early: one release is pending at a time.
  // The waits of 1000 ms after a cancelled release show that its timer does not fire later.
  const Case cases[] = {
      {"a tap of 400 ms is released at once", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}}, {"wait 400", {}}, {"up 0 LEFT", {"-LEFT@LEFT"}}}},
      {"held 401 ms: released 700 ms after the lift", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"wait 401", {}},
        {"up 0 LEFT", {}},
        {"wait 699", {}},
        {"wait 1", {"-LEFT@LEFT"}}}},
      {"the opposite key sends the release at once, before it goes down", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"wait 500", {}},
        {"up 0 LEFT", {}},
        {"wait 300", {}},
        {"down 0 RIGHT", {"-LEFT@LEFT", "+RIGHT@RIGHT"}},
        {"up 0 RIGHT", {"-RIGHT@RIGHT"}},
        {"wait 1000", {}}}},
      {"the same key again drops the release", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"wait 500", {}},
        {"up 0 LEFT", {}},
        {"wait 300", {}},
        {"down 0 LEFT", {"+LEFT@LEFT"}},
        {"wait 1000", {}},
        {"up 0 LEFT", {}},
        {"wait 700", {"-LEFT@LEFT"}}}},
      {"A is not LEFT's opposite: LEFT's release stays pending", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"wait 500", {}},
        {"up 0 LEFT", {}},
        {"wait 100", {}},
        {"down 1 A", {"+A@A"}},
        {"up 1 A", {"-A@A"}},
        {"wait 599", {}},
        {"wait 1", {"-LEFT@LEFT"}}}},
      {"a second delayed release sends the first one's at once", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"wait 500", {}},
        {"up 0 LEFT", {}},
        {"wait 100", {}},
        {"down 1 A", {"+A@A"}},
        {"wait 450", {}},
        {"up 1 A", {"-LEFT@LEFT"}},
        {"wait 699", {}},
        {"wait 1", {"-A@A"}}}},
      {"UP has no delayed release", true,
       {{"down 0 UP", {"+UP@UP"}}, {"wait 1000", {}}, {"up 0 UP", {"-UP@UP"}}}},
      {"nor has any key with the delay switched off", false,
       {{"down 0 LEFT", {"+LEFT@LEFT"}}, {"wait 1000", {}}, {"up 0 LEFT", {"-LEFT@LEFT"}}}},
      {"a finger sliding off lifts the key", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}}, {"move 0 off", {"-LEFT@LEFT"}}, {"up 0 off", {}}}},
      {"two keys held at once both stay down", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"down 1 D", {"+D@D"}},
        {"wait 100", {}},
        {"up 1 D", {"-D@D"}},
        {"wait 100", {}},
        {"up 0 LEFT", {"-LEFT@LEFT"}}}},
      {"a finger that came from elsewhere does not lift a held key", true,
       {{"down 0 LEFT", {"+LEFT@LEFT"}},
        {"down 1 off", {}},
        {"move 1 LEFT", {}},
        {"up 1 LEFT", {}},
        {"up 0 LEFT", {"-LEFT@LEFT"}}}},
      {"two fingers on one key: up with the last", true,
       {{"down 0 SPACE", {"+SPACE@SPACE"}},
        {"down 1 SPACE", {"+SPACE@SPACE"}},
        {"up 0 SPACE", {}},
        {"up 1 SPACE", {"-SPACE@SPACE"}}}},
  };
  for (const auto& c : cases) {
    useDevice("iphone5");
    build({"LEFT", "RIGHT", "A", "UP"}, {"D", "SPACE"}, c.delayed);
    for (const auto& s : c.steps) {
      step(s.action);
      EXPECT_EQ(keys->take(), s.expected) << c.name << ": " << s.action;
    }
    EXPECT_FALSE(KeyUpDelayManager::pendingKey()) << c.name;
  }
}

// Fingers are told apart by touch-point events, so an overlay has to switch the input mode. The
// check before build shows that the mode was not set already.
TEST_F(KeyOverlay, TouchesArriveAsTouchPointsOnceThereIsAnOverlay) {
  EXPECT_EQ(flash::ui::Multitouch::inputMode(), flash::ui::MultitouchInputMode::GESTURE);
  build({"LEFT"}, {});
  EXPECT_EQ(flash::ui::Multitouch::inputMode(), flash::ui::MultitouchInputMode::TOUCH_POINT);
}

TEST_F(KeyOverlay, RowsOfThreeFromTheBottomWithAnIncompleteRowCentred) {
  // iphone5: 1136 x 640 pixels, density 2, ui scale 0.7: keys of
  // int(0.7 x 75) x 2 = 104 px, margins and gaps of 10 px.
  auto& kb = build({"LEFT", "RIGHT", "A", "UP"}, {"D", "SPACE"});
  // Left keys step by 104 + 10 = 114, giving x = 10, 124 and 238 and an upper row at 516 - 114 =
  // 402. Right keys are 104 x 1.1 = 114.4 wide and step by 124.4. Three of them would span 762.8
  // to 1126, and the pair is centred there, starting at 825. Both blocks share a bottom edge at
  // 620, hence y = 505.6 on the right.
  struct Expect {
    const char* key;
    double x, y, size;
  } expected[] = {
      {"LEFT", 10, 516, 104},     {"RIGHT", 124, 516, 104},   {"A", 238, 516, 104},
      {"UP", 124, 402, 104},      // the fourth, centred above the middle one
      {"D", 949.4, 505.6, 114.4},  // two right keys: 10 % larger, the pair centred
      {"SPACE", 825, 505.6, 114.4},
  };
  for (const auto& e : expected) {
    auto k = key(e.key);
    EXPECT_NEAR(k->screenX(), e.x, 1e-9) << e.key;
    EXPECT_NEAR(k->screenY(), e.y, 1e-9) << e.key;
    EXPECT_NEAR(k->screenWidth(), e.size, 1e-9) << e.key;
    EXPECT_NEAR(k->screenHeight(), e.size, 1e-9) << e.key;
    // The picture covers the key's box on the stage.
    auto b = k->getBounds(stage().get());
    EXPECT_NEAR(b.x, GameUtils::screenToStageX(e.x), 0.01) << e.key;
    EXPECT_NEAR(b.y, GameUtils::screenToStageY(e.y), 0.01) << e.key;
    EXPECT_NEAR(b.width, GameUtils::screenToStageWidth(e.size), 0.01) << e.key;
    EXPECT_NEAR(b.height, GameUtils::screenToStageHeight(e.size), 0.01) << e.key;
  }
  EXPECT_EQ(kb.screenX(), 0);
  EXPECT_EQ(kb.screenY(), 0);

  // Three or more right keys keep the common size.
  useDevice("iphone5");
  build({}, {"D", "SPACE", "X"});
  // The right block fills from the edge inwards: D, added first, is outermost at 1022, and X, the
  // third, lands at 794.
  EXPECT_NEAR(key("D")->screenX(), 1136 - 10 - 104, 1e-9);
  EXPECT_NEAR(key("X")->screenX(), 1136 - 10 - 2 * 114 - 104, 1e-9);
  EXPECT_NEAR(key("X")->screenWidth(), 104, 1e-9);
}

// Every key the library draws, on every device: on the screen, and its
// label at least as large as the device's smallest comfortable text.
TEST_F(KeyOverlay, EveryKeyIsOnTheScreenAndLegibleOnEveryDevice) {
  const Keys left = {"LEFT", "RIGHT", "UP", "DOWN", "SPACE", "ENTER"};
  const Keys right = {"A", "D", "W", "S", "X", "Z"};
  for (const auto& device : DeviceProfile::names()) {
    useDevice(device);
    build(left, right);
    // Vertical scale from stage units to screen pixels, 640 / 480 = 1.33 on the iphone5.
    const double pixelsPerUnit = stage()->screenMatrix().d;
    int labels = 0;
    for (auto* block : {&keyboard->leftKeys(), &keyboard->rightKeys()})
      for (auto& k : *block) {
        SCOPED_TRACE(device + " " + k->key());
        EXPECT_GE(k->screenX(), 0);
        EXPECT_LE(k->screenX() + k->screenWidth(), GameInfo::screenWidth());
        EXPECT_LE(k->screenY() + k->screenHeight(), GameInfo::screenHeight());
        // A key's first child is a UIBase that holds the library's picture. The cast gives null
        // when there is none, and the ASSERT then ends the test before the picture is used.
        auto picture = std::dynamic_pointer_cast<MovieClip>(std::static_pointer_cast<quillhaven::core::UIBase>(
                                                                 k->getChildAt(0))->ui());
        ASSERT_TRUE(picture) << "no picture";
        for (int i = 0; i < picture->numChildren(); ++i) {
          auto label = std::dynamic_pointer_cast<flash::text::TextField>(picture->getChildAt(i));
          if (!label) continue;
          ++labels;
          // Maps two points one unit apart to the stage, so the scaling between label and stage is
          // included. A 12-point label in a key drawn at half size would come to 12 x 0.5 x 1.33 =
          // 8 pixels.
          const double unitsPerPoint = label->localToGlobal({0, 1}).y - label->localToGlobal({0, 0}).y;
          const double pixels = *label->defaultTextFormat()->size() * unitsPerPoint * pixelsPerUnit;
          EXPECT_GE(pixels, profile.legibleTextPixels()) << label->text();
        }
      }
    // The four arrow keys carry no text, so twelve keys give eight labels. Without this count the
    // test would pass even if no label were found.
    EXPECT_EQ(labels, 8) << device << ": SPACE, ENTER and six letters";
  }
}

TEST_F(KeyOverlay, GameManagersOverlaySitsInTheContainerAndIsLaidOutAgainOnRequest) {
  // The overlay is made through a hook and placed in the manager's uiContainer, so installKeyboard
  // and init both come before createKeyboard.
  quillhaven::core::keyboard::installKeyboard();
  GameConfig::instance().adStartDate = std::make_shared<flash::Date>(0);
  GameSystemManager::init();
  auto overlay = ShellHooks::createKeyboard({"LEFT", "LEFT"}, {"SPACE"}, true);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->parent(), GameSystemManager::instance()->uiContainer);
  EXPECT_EQ(overlay->name(), GameKeyboard::NAME);
  keyboard = std::dynamic_pointer_cast<GameKeyboard>(overlay);
  Player::instance().runFrames(3);
  // A key named twice is drawn twice.
  auto& lefts = keyboard->leftKeys();
  ASSERT_EQ(lefts.size(), 2u);
  // A width above 1 shows that both keys have a drawn picture; the differing x below shows that
  // they do not cover each other.
  for (auto& k : lefts) {
    auto ui = std::static_pointer_cast<quillhaven::core::UIBase>(k->getChildAt(0))->ui();
    ASSERT_TRUE(ui);
    EXPECT_GT(k->getBounds(stage().get()).width, 1);
  }
  EXPECT_NE(lefts[0]->getBounds(stage().get()).x, lefts[1]->getBounds(stage().get()).x);

  // Moved away, put back by the start-up hook's request.
  lefts[0]->setScreenX(500);
  ASSERT_TRUE(ShellStart::layoutKeys);
  ShellStart::layoutKeys();
  // No frame has run since the request, so the key's position is set during the call itself: 10 +
  // 57 = 67. The drawn bounds are checked further down, after more frames.
  EXPECT_EQ(lefts[0]->screenX(), 10 + 114 * 0.5);  // two keys: centred on the three-key block

  // The stage aligned top-left, as the start-up hook does: the letterbox is
  // all on the right, and the keys laid out again stay at the screen's edges.
  stage()->setAlign("TL");
  ShellStart::layoutKeys();
  Player::instance().runFrames(2);
  // Read after the alignment changed, so it includes the shift. The stage is 700 x 1.33 = 933.3
  // pixels wide, leaving 202.7 at the right. Screen pixel 67 is now stage x 50.25, where a centred
  // stage would have it at -25.75.
  const auto m = stage()->screenMatrix();
  auto left = lefts[0]->getBounds(stage().get());
  EXPECT_NEAR(m.transform({left.x, 0}).x, 67, 0.01);
  // The single key takes the middle place of three, leaving 114.4 + 10 = 124.4 pixels free beside
  // it.
  auto space = key("SPACE")->getBounds(stage().get());
  // One right key: 10 % larger, centred on the block, which ends 10 px from the edge.
  EXPECT_NEAR(m.transform({space.x + space.width, 0}).x, 1136 - 10 - 124.4, 0.01);
}

TEST_F(KeyOverlay, KeysThatCannotBeSetUp) {
  // Not a Keyboard constant: code 0, and the library has no picture for it.
  build({"JUMP", "F1"}, {});
  // F1 has a code but no picture, JUMP has neither. JUMP staying visible shows that code 0 alone
  // does not hide a key.
  auto jump = key("JUMP"), f1 = key("F1");
  EXPECT_EQ(jump->code(), 0);
  EXPECT_EQ(f1->code(), 112);
  EXPECT_TRUE(jump->visible());
  EXPECT_FALSE(std::static_pointer_cast<quillhaven::core::UIBase>(f1->getChildAt(0))->ui());
  // Before the library is in, a key cannot be set up: invisible, code 0.
  GameResourceManager::reset();
  // LEFT is a known name, so code 0 comes from the absent library here, not from the name.
  KeyItem early("LEFT");
  EXPECT_FALSE(early.visible());
  EXPECT_EQ(early.code(), 0);
}

}  // namespace
