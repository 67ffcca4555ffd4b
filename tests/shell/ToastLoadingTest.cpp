/*
 * Checks the toast label and the loading indicator: when they show and hide, what lies on top,
 * whether taps get through, and where they sit in screen pixels. The fixture fixes the stage, the
 * screen and both scales, so that expected positions can be worked out by hand; a second fixture
 * adds the loaded library and a button to tap. The tests move the clock with advance and let
 * frames run before measuring stretched pictures. Both widgets are single shared instances, so
 * they are hidden and their settings restored after each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/ui/Loading.h"
#include "shell/ui/NotificationLabel.h"
#include "shell/ui/TextBase.h"
#include "shell/ui/UIBase.h"

using flash::Value;
using flash::display::Sprite;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::runtime::Player;
using flash::system::DeviceProfile;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameResourceManager;
using quillhaven::core::Loading;
using quillhaven::core::NotificationLabel;
using quillhaven::core::UIBase;

namespace {

// A 480 x 320 design stretched over a 960 x 640 screen (factor 2).
class ShellUi : public ::testing::Test {
 protected:
  // The profile is applied before the player and GameInfo are set up. The two scales are set after
  // init, so they hold whatever init worked out; their product is 1, which makes a design size of
  // 30 come out as 30 screen pixels.
  void SetUp() override {
    GameInfo::reset();
    GameConfig::useNoRecord();
    auto p = DeviceProfile::named("iphone5");
    p.os = "iPhone OS 9.0";
    p.screenWidth = 960;
    p.screenHeight = 640;
    p.apply();
    Player::Options o;
    o.width = 480;
    o.height = 320;
    o.screenWidth = 960;
    o.screenHeight = 640;
    Player::instance().reset(o);
    GameInfo::init(Player::instance().stage(), "landscape", "exactFit");
    GameInfo::densityScale = 2;
    GameInfo::uiScale = 0.5;
  }
  // The indicator is hidden while its container is still set, so its parts leave through the same
  // pair of functions that put them in.
  void TearDown() override {
    NotificationLabel::reset();
    Loading::instance().hideLoading();
    Loading::setContainer(Loading::stageContainer());
    GameResourceManager::reset();
    GameResourceManager::setConfig(GameResourceManager::defaultConfig());
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    DeviceProfile::named("desktop").apply();
  }
  static std::shared_ptr<flash::display::Stage> stage() { return Player::instance().stage(); }
  static NotificationLabel& toast() { return NotificationLabel::instance(); }
  // What a replay reads at stage.notificationLabel.value.
  static Value valueOnStage() {
    // Undefined means the label is not on the stage at all. The toast's own value is null when
    // nothing shows, so the two cases can be told apart.
    auto label = stage()->getChildByName(NotificationLabel::STAGE_NAME);
    return label ? label->getProperty("value") : Value();
  }
};

TEST_F(ShellUi, ToastShowsOnTopAndIsReadableFromTheStage) {
  stage()->addChild(std::make_shared<Sprite>());
  toast().show("Saved");
  EXPECT_EQ(toast().value().toString(), "Saved");
  EXPECT_TRUE(toast().isOpen());
  EXPECT_EQ(stage()->getChildAt(stage()->numChildren() - 1).get(), &toast());
  EXPECT_EQ(valueOnStage().toString(), "Saved");

  // This sprite covers the toast already showing; the next show has to raise it again.
  stage()->addChild(std::make_shared<Sprite>());
  toast().show("Again");
  EXPECT_EQ(stage()->getChildAt(stage()->numChildren() - 1).get(), &toast()) << "back to the top";

  for (const Value& nothing : {Value::null(), Value(""), Value()}) {
    toast().show(nothing);
    EXPECT_EQ(toast().value().toString(), "Again") << "null or empty text changes nothing";
  }
}

TEST_F(ShellUi, ToastHidesAfterItsDuration) {
  struct Case {
    const char* what;
    int duration;
    // Milliseconds since the toast was shown: 10 before its end and 100 after it.
    double stillShowingAt, hiddenAt;
  } cases[] = {
      {"default 3000 ms", 3000, 2990, 3100},
      {"short", 500, 490, 600},
  };
  for (const auto& c : cases) {
    toast().show("Hi", c.duration);
    Player::instance().advance(c.stillShowingAt);
    EXPECT_TRUE(toast().isOpen()) << c.what;
    // Time already spent is taken off: 3100 - 2990 advances by another 110 ms.
    Player::instance().advance(c.hiddenAt - c.stillShowingAt);
    EXPECT_FALSE(toast().isOpen()) << c.what;
    EXPECT_TRUE(toast().value().isNull()) << c.what;
    EXPECT_FALSE(toast().parent()) << c.what;
    EXPECT_TRUE(valueOnStage().isUndefined()) << c.what << ": off the stage";
  }
  toast().show("Default");
  Player::instance().advance(3100);
  EXPECT_FALSE(toast().isOpen()) << "duration defaults to 3000 ms";
}

TEST_F(ShellUi, SecondToastReplacesTheFirstAndRestartsTheTime) {
  toast().show("First");
  Player::instance().advance(1000);
  toast().show("Second");
  // The clock is now at 3500. The first toast was due to end at 3000, the second at 1000 + 3000 =
  // 4000, and the last advance reaches 4100.
  Player::instance().advance(2500);
  EXPECT_EQ(toast().value().toString(), "Second") << "the first toast's timer no longer hides it";
  Player::instance().advance(600);
  EXPECT_FALSE(toast().isOpen());
}

TEST_F(ShellUi, ToastWithoutDurationStaysUntilHidden) {
  toast().show("Timed");
  // A duration of 0 sets no time limit and must also cancel the 3000 ms still running for "Timed".
  toast().show("Sticky", 0);
  Player::instance().advance(10000);
  EXPECT_EQ(toast().value().toString(), "Sticky");
  toast().hide();
  EXPECT_FALSE(toast().isOpen());
  EXPECT_TRUE(toast().value().isNull());
}

TEST_F(ShellUi, ToastSitsAtTheBottomCentreAndTVMakesItTaller) {
  struct Case {
    bool tv;
    double height;  // densityScale x 30 x uiScale x (3 on TV)
  } cases[] = {{false, 30}, {true, 90}};
  for (const auto& c : cases) {
    GameConfig::instance().isTV = c.tv;
    // Hidden first, so that the next show starts afresh with the isTV value just set.
    toast().hide();
    toast().show("Press Again To Exit Game");
    Player::instance().runFrames(1);
    auto panel = std::dynamic_pointer_cast<UIBase>(toast().getChildAt(0));
    ASSERT_TRUE(panel);
    auto data = std::static_pointer_cast<flash::display::Bitmap>(panel->ui())->bitmapData();
    ASSERT_TRUE(data);
    // The picture is the box at three times its size.
    const double boxW = data->width() / 3.0, boxH = data->height() / 3.0;
    EXPECT_DOUBLE_EQ(panel->screenHeight(), c.height) << c.tv;
    // The width follows the picture's proportions: a picture of 600 x 90 is a box of 200 x 30, so
    // at 30 pixels high it is about 200 wide. A tenth of the height is allowed as tolerance.
    EXPECT_NEAR(panel->screenWidth(), c.height * boxW / boxH, c.height * 0.1) << c.tv;
    EXPECT_DOUBLE_EQ(toast().screenX(), 960 * 0.5 - panel->screenWidth() * 0.5) << c.tv;
    // Gives 640 - 30 - 20 = 590, or 640 - 90 - 20 = 530 on a TV, so the gap of 20 below the toast
    // does not grow with it.
    EXPECT_DOUBLE_EQ(toast().screenY(), 640 - c.height - 2 * 10) << c.tv;
    EXPECT_DOUBLE_EQ(toast().y(), (640 - c.height - 20) / 2) << c.tv << ": in stage units";
    Player::instance().runFrames(1);
    // Naming the base class reads the plain display height, which is in stage units: 15 for 30
    // screen pixels, 45 for 90.
    EXPECT_NEAR(panel->DisplayObject::height(), c.height / 2, 1e-6) << c.tv << ": panel stretched";
  }
}

// Adds the loaded resource library, from which the indicator takes its panel picture, and a
// full-stage button that shows whether taps get past the indicator.
class LoadingIndicator : public ShellUi {
 protected:
  // The base setup comes first because it resets the player; the library is then loaded by running
  // the scheduler turn it waits for.
  void SetUp() override {
    ShellUi::SetUp();
    GameResourceManager::setConfig({});
    GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_TRUE(GameResourceManager::instance().isLoaded());
  }
  // A button under the indicator counting its clicks.
  std::shared_ptr<Sprite> button() {
    auto b = std::make_shared<Sprite>();
    b->graphics().beginFill(0x00FF00);
    b->graphics().drawRect(0, 0, 480, 320);
    b->graphics().endFill();
    b->addEventListener(MouseEvent::CLICK, Listener::withToken(this, [this](flash::events::Event&) { ++clicks; }));
    stage()->addChild(b);
    return b;
  }
  // Press and release at the same point in the middle of the 480 x 320 stage make one click on
  // whatever lies on top there.
  void tap() {
    Player::instance().mouseDown(240, 160);
    Player::instance().mouseUp(240, 160);
  }
  int clicks = 0;
};

TEST_F(LoadingIndicator, ModalLayerTakesTheTapsUntilHidden) {
  auto b = button();
  Loading::instance().show("Connecting...");
  // Holding the pointer keeps the layer alive after hiding, so that its missing parent can still
  // be checked.
  auto layer = Loading::instance().modalLayerShown();
  ASSERT_TRUE(layer);
  EXPECT_DOUBLE_EQ(layer->DisplayObject::width(), 480);
  EXPECT_DOUBLE_EQ(layer->DisplayObject::height(), 320);
  tap();
  EXPECT_EQ(clicks, 0);

  Loading::instance().hideLoading();
  EXPECT_FALSE(layer->parent());
  EXPECT_FALSE(Loading::instance().panelShown());
  EXPECT_EQ(stage()->numChildren(), 1) << "only the button is left";
  tap();
  EXPECT_EQ(clicks, 1);
}

TEST_F(LoadingIndicator, DimmingLayerIsMadeOnceAndKeptByNonModalCalls) {
  struct Case {
    const char* what;
    // What the two show calls pass as their modal argument; the field below says whether a dimming
    // layer is expected.
    bool first, second;
    bool layer;
  } cases[] = {
      {"modal twice", true, true, true},
      {"modal then not", true, false, true},
      {"not modal", false, false, false},
  };
  for (const auto& c : cases) {
    const int before = stage()->numChildren();
    Loading::instance().show("one", c.first);
    auto layer = Loading::instance().modalLayerShown();
    Loading::instance().show("two", c.second);
    // The same pointer, or null both times: the second call neither replaces the layer, nor
    // removes it, nor adds one.
    EXPECT_EQ(Loading::instance().modalLayerShown(), layer) << c.what;
    EXPECT_EQ(static_cast<bool>(layer), c.layer) << c.what;
    // Three parts with the layer (layer, panel and label), two without. A repeated show that made
    // new parts would raise the count.
    EXPECT_EQ(stage()->numChildren(), before + (c.layer ? 3 : 2)) << c.what << ": one of each part";
    EXPECT_EQ(Loading::instance().labelShown()->text().toString(), "two") << c.what;
    Loading::instance().hideLoading();
    EXPECT_EQ(stage()->numChildren(), before) << c.what;
  }
  Loading::instance().hideLoading();
  EXPECT_EQ(stage()->numChildren(), 0) << "hiding when nothing shows does nothing";
}

TEST_F(LoadingIndicator, PanelAndLabelArePlacedInScreenPixels) {
  auto container = std::make_shared<Sprite>();
  stage()->addChild(container);
  // Both functions hold the container by shared pointer, so it stays alive until TearDown sets
  // another pair.
  Loading::setContainer({[container](const auto& c) { container->addChild(c); },
                         [container](const auto& c) { container->removeChild(c); }});
  Loading::instance().show("Wait", false);
  auto panel = Loading::instance().panelShown();
  auto label = Loading::instance().labelShown();
  ASSERT_TRUE(panel && label);
  EXPECT_EQ(container->numChildren(), 2) << "parts go into the UI container";
  // The panel shows the library's own object, not a copy of it.
  EXPECT_EQ(panel->ui(), GameResourceManager::instance().getResource("loadingPanel_mc"));
  EXPECT_DOUBLE_EQ(panel->screenWidth(), 250);  // 2 x 250 x 0.5
  EXPECT_DOUBLE_EQ(panel->screenHeight(), 200);
  // The middle of the 960-pixel screen less half the panel's width: 355.
  EXPECT_DOUBLE_EQ(panel->screenX(), 480 - 125);
  // Two thirds of the panel lie above the middle of the screen, so its top is at 320 - 133.3 =
  // 186.7.
  EXPECT_DOUBLE_EQ(panel->screenY(), 320 - 200.0 * 2 / 3);
  EXPECT_DOUBLE_EQ(label->screenHeight(), 20);
  // The label is scaled in proportion: text measuring 60 x 15 would be 80 wide at a height of 20.
  EXPECT_DOUBLE_EQ(label->screenWidth(), 20 * label->textWidth() / label->textHeight());
  EXPECT_DOUBLE_EQ(label->screenX(), panel->screenX() + 125 - label->screenWidth() / 2);
  // From the panel's middle, up by half the label's height and then by 10 more: 186.7 + 100 - 20 =
  // 266.7.
  EXPECT_DOUBLE_EQ(label->screenY(), panel->screenY() + 100 - 10 - 10);
  Player::instance().runFrames(1);
  EXPECT_NEAR(panel->ui()->DisplayObject::width(), 125, 1e-6) << "250 screen pixels are 125 stage units";
  Loading::instance().hideLoading();
  EXPECT_EQ(container->numChildren(), 0);
}

}  // namespace
