/*
 * Checks how sprites, wrapped objects and text convert between screen pixels and stage units, and
 * when they lay themselves out. The fixture builds a fresh player and stage with a known letterbox
 * before a test and puts the shared device profile back afterwards. Size setters store a design
 * size and ask for a relayout, which runs at the end of the next frame, so the tests change a
 * value, run frames through the player and then look at the scale. Position setters take effect at
 * once and need no frame. CountingSprite counts the relayouts, which shows that several changes in
 * one frame are merged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/display/BitmapData.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"
#include "shell/GameInfo.h"
#include "shell/GameUtils.h"
#include "shell/ui/SpriteBase.h"
#include "shell/ui/TextBase.h"
#include "shell/ui/UIBase.h"

using flash::display::BitmapData;
using flash::display::Shape;
using flash::display::Sprite;
using flash::runtime::Player;
using flash::system::DeviceProfile;
using quillhaven::core::GameInfo;
using quillhaven::core::GameUtils;
using quillhaven::core::SpriteBase;
using quillhaven::core::TextBase;
using quillhaven::core::UIBase;

namespace {

// Stands for a size that was never set. It differs from itself, so the checks use isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A 480 x 320 design shown whole on a 1136 x 640 screen: scale 2 on both
// axes and a side margin of 44 stage units.
class DisplayBases : public ::testing::Test {
 protected:
  // The order matters: the profile is applied and the player reset before GameInfo::init, which is
  // given the stage of that new player. The scale is min(1136 / 480, 640 / 320) = 2, so the screen
  // is 568 units wide and (568 - 480) / 2 = 44 remain on either side.
  void SetUp() override {
    GameInfo::reset();
    auto p = DeviceProfile::named("iphone5");
    p.os = "iPhone OS 9.0";
    p.screenWidth = 1136;
    p.screenHeight = 640;
    p.apply();
    Player::Options o;
    o.width = 480;
    o.height = 320;
    o.screenWidth = 1136;
    o.screenHeight = 640;
    Player::instance().reset(o);
    GameInfo::init(Player::instance().stage(), "landscape", "showAll");
    // The expected numbers in the tests below rest on this margin, so a wrong one stops the test
    // here.
    ASSERT_DOUBLE_EQ(GameInfo::marginX, 44);
  }
  // GameInfo and the device profile are shared by the whole process and would otherwise carry over
  // into later tests.
  void TearDown() override {
    GameInfo::reset();
    DeviceProfile::named("desktop").apply();
  }
  static std::shared_ptr<flash::display::Stage> stage() { return Player::instance().stage(); }
};

// Counts its relayouts and keeps the base behaviour.
class CountingSprite : public SpriteBase {
 public:
  // Counts first, then runs the real layout, so tests can check the resulting scale as well as the
  // number of calls.
  void relayout() override {
    ++relayouts;
    SpriteBase::relayout();
  }
  // Asks for a relayout without changing a size, through a public method that the tests can call.
  void requestRelayout() { invalidate(); }
  int relayouts = 0;
};

// A filled rectangle from the origin gives the shape a measured size of exactly w x h, against
// which scales can be worked out.
std::shared_ptr<Shape> box(double w, double h) {
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(0xFF0000);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  return s;
}

TEST_F(DisplayBases, ConversionsUseTheScreenDesignAndMargin) {
  // The screen covers 480 + 2 x 44 = 568 stage units across and 320 down.
  struct Case {
    // Positions include the margin and sizes do not: stage x 100 becomes (100 + 44) x 2 = 288,
    // while a width of 100 becomes 200. Back again, screen x 568 becomes 568 / 2 - 44 = 240. There
    // is no margin above or below, so y is scaled alone.
    const char* what;
    double (*fn)(double);
    double in, out;
  } cases[] = {
      {"stageToScreenX of 0 is the left edge of the design", GameUtils::stageToScreenX, 0, 44.0 / 568 * 1136},
      {"stageToScreenX", GameUtils::stageToScreenX, 100, 144.0 / 568 * 1136},
      {"stageToScreenWidth has no margin", GameUtils::stageToScreenWidth, 100, 200},
      {"stageToScreenY", GameUtils::stageToScreenY, 160, 320},
      {"stageToScreenHeight", GameUtils::stageToScreenHeight, 10, 20},
      {"screenToStageX of 0 lies in the margin", GameUtils::screenToStageX, 0, -44},
      {"screenToStageX", GameUtils::screenToStageX, 568, 240},
      {"screenToStageWidth", GameUtils::screenToStageWidth, 200, 100},
      {"screenToStageY", GameUtils::screenToStageY, 640, 320},
      {"screenToStageHeight", GameUtils::screenToStageHeight, 30, 15},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.fn(c.in), c.out) << c.what;
  // The round trip starts at -44, the left edge of the screen, and also covers both edges of the
  // design.
  for (double x : {-44.0, 0.0, 123.5, 480.0})
    EXPECT_NEAR(GameUtils::screenToStageX(GameUtils::stageToScreenX(x)), x, 1e-9) << x;
}

// Wherever the stage's alignment and the screen's shape put the letterbox,
// a stage point converts to the screen pixel where the stage shows it.
TEST_F(DisplayBases, ConversionsFollowTheLetterboxWhereTheStagePutsIt) {
  // At 1136 x 640 the scale is 640 / 320 = 2. At 1024 x 768 it is 1024 / 480 = 2.133, so the stage
  // is about 682.7 pixels high and 85.3 are left over vertically. The alignment decides on which
  // side the leftover goes.
  struct Case {
    int screenWidth, screenHeight;
    const char* align;
  } cases[] = {
      {1136, 640, "TL"}, {1136, 640, "TR"}, {1136, 640, ""},    // bars beside: the height limits
      {1024, 768, "TL"}, {1024, 768, "B"},  {1024, 768, "L"},  // bars above and below: the width limits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight) + " align '" + c.align + "'");
    GameInfo::reset();
    Player::Options o;
    o.width = 480;
    o.height = 320;
    o.screenWidth = c.screenWidth;
    o.screenHeight = c.screenHeight;
    Player::instance().reset(o);
    GameInfo::init(stage(), "landscape", "showAll");
    // Set after init, so the conversions have to follow the stage's present alignment and not one
    // remembered from init.
    stage()->setAlign(c.align);
    // The stage's own matrix is the reference; the conversions must agree with it in both
    // directions.
    const auto m = stage()->screenMatrix();
    // The last point lies left of the design, where a conversion must carry on in a straight line
    // without clamping.
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{480.0, 320.0}, std::pair{-30.0, 100.0}}) {
      const auto onScreen = m.transform({x, y});
      EXPECT_NEAR(GameUtils::stageToScreenX(x), onScreen.x, 1e-9);
      EXPECT_NEAR(GameUtils::stageToScreenY(y), onScreen.y, 1e-9);
      EXPECT_NEAR(GameUtils::screenToStageX(onScreen.x), x, 1e-9);
      EXPECT_NEAR(GameUtils::screenToStageY(onScreen.y), y, 1e-9);
    }
    // Sizes use the matrix scales a and d without its offset, so the alignment has no effect on
    // them.
    EXPECT_NEAR(GameUtils::screenToStageWidth(GameUtils::stageToScreenWidth(50)), 50, 1e-9);
    EXPECT_NEAR(GameUtils::stageToScreenWidth(10), 10 * m.a, 1e-9);
    EXPECT_NEAR(GameUtils::stageToScreenHeight(10), 10 * m.d, 1e-9);
  }
}

// The sprites here stay off the stage, so the count holds only the relayouts that the change
// itself asked for.
TEST_F(DisplayBases, RelayoutRunsOnceAtTheEndOfAFrameWithAChange) {
  struct Case {
    const char* what;
    void (*change)(CountingSprite&);
    int expected;
  } cases[] = {
      {"nothing", [](CountingSprite&) {}, 0},
      {"width then height",
       [](CountingSprite& s) {
         s.setWidth(10);
         s.setHeight(20);
       },
       1},
      {"several widths",
       [](CountingSprite& s) {
         s.setWidth(10);
         s.setWidth(11);
         s.setWidth(12);
       },
       1},
      {"screen size",
       [](CountingSprite& s) {
         s.setScreenWidth(100);
         s.setScreenHeight(50);
       },
       1},
      {"invalidate",
       [](CountingSprite& s) {
         s.requestRelayout();
         s.requestRelayout();
       },
       1},
      {"screen position only",
       [](CountingSprite& s) {
         // A position is written straight to x and y, which leaves nothing to do at the end of the
         // frame.
         s.setScreenX(100);
         s.setScreenY(100);
       },
       0},
  };
  for (const auto& c : cases) {
    auto s = std::make_shared<CountingSprite>();
    c.change(*s);
    EXPECT_EQ(s->relayouts, 0) << c.what << ": not before the end of the frame";
    Player::instance().runFrames(1);
    EXPECT_EQ(s->relayouts, c.expected) << c.what;
    // Two further frames show that the request was cleared when it was served.
    Player::instance().runFrames(2);
    EXPECT_EQ(s->relayouts, c.expected) << c.what << ": once only";
  }
}

TEST_F(DisplayBases, OnlyTheFirstArrivalOnTheStageRelayouts) {
  auto s = std::make_shared<CountingSprite>();
  stage()->addChild(s);
  Player::instance().runFrames(1);
  EXPECT_EQ(s->relayouts, 1);
  // Leaving and coming back is not a first arrival, so the count stays at 1.
  stage()->removeChild(s);
  stage()->addChild(s);
  Player::instance().runFrames(2);
  EXPECT_EQ(s->relayouts, 1);
}

// The setter compares new with old. NaN is unequal to itself, so setting it twice counts as two
// changes: 1 relayout for the width of 10, then 2 more.
TEST_F(DisplayBases, SameSizeRequestsNothingButNaNAlwaysDoes) {
  auto s = std::make_shared<CountingSprite>();
  s->setWidth(10);
  Player::instance().runFrames(1);
  s->setWidth(10);
  Player::instance().runFrames(1);
  EXPECT_EQ(s->relayouts, 1) << "same width";
  s->setWidth(NaN);
  Player::instance().runFrames(1);
  s->setWidth(NaN);
  Player::instance().runFrames(1);
  EXPECT_EQ(s->relayouts, 3) << "NaN twice";
  EXPECT_TRUE(std::isnan(s->width()));
}

TEST_F(DisplayBases, BaseRelayoutScalesToTheDesignSizeAndLeavesNaNAlone) {
  auto s = std::make_shared<CountingSprite>();
  // The natural size is 50 x 20, so a design width of 100 must give a scaleX of 100 / 50 = 2.
  s->addChild(box(50, 20));
  stage()->addChild(s);
  Player::instance().runFrames(1);
  EXPECT_EQ(s->relayouts, 1);
  EXPECT_DOUBLE_EQ(s->scaleX(), 1) << "never sized: natural size kept";
  EXPECT_DOUBLE_EQ(s->scaleY(), 1);
  EXPECT_TRUE(std::isnan(s->width())) << "design width, not the measured one";

  s->setWidth(100);
  // The design width reads back at once, although the scale follows only with the next frame.
  EXPECT_DOUBLE_EQ(s->width(), 100);
  Player::instance().runFrames(1);
  // The qualified call goes past the design width to the measured one, which shows that the
  // scaling reached the content.
  EXPECT_DOUBLE_EQ(s->DisplayObject::width(), 100);
  EXPECT_DOUBLE_EQ(s->scaleX(), 2);
  EXPECT_DOUBLE_EQ(s->scaleY(), 1) << "height never set";
  EXPECT_DOUBLE_EQ(s->getProperty("width").toNumber(), 100) << "reflection reads the design width";
}

TEST_F(DisplayBases, ScreenSettersConvertAndApply) {
  // The offset parent shows that the result is in the parent's space: 568 / 2 - 44 = 240, less 10
  // gives 230, and 64 / 2 = 32, less 5 gives 27.
  auto parent = std::make_shared<Sprite>();
  parent->setX(10);
  parent->setY(5);
  stage()->addChild(parent);
  auto s = std::make_shared<CountingSprite>();
  parent->addChild(s);

  s->setScreenX(568);  // stage x 240
  s->setScreenY(64);   // stage y 32
  EXPECT_DOUBLE_EQ(s->x(), 230) << "at once, in the parent's space";
  EXPECT_DOUBLE_EQ(s->y(), 27);
  EXPECT_DOUBLE_EQ(s->screenX(), 568);

  // Moving the parent does not update the child. Setting the same screen x is skipped too; a
  // different one is worked out from the parent's new place: 284 / 2 - 44 = 98, less 50 gives 48.
  parent->setX(50);
  s->setScreenX(568);
  EXPECT_DOUBLE_EQ(s->x(), 230) << "same screen x: nothing recomputed";
  s->setScreenX(284);  // stage x 98, parent now at 50
  EXPECT_DOUBLE_EQ(s->x(), 48);

  // Screen sizes are stored as design sizes, divided by the scale of 2.
  s->setScreenWidth(200);
  s->setScreenHeight(30);
  EXPECT_DOUBLE_EQ(s->width(), 100);
  EXPECT_DOUBLE_EQ(s->height(), 15);
  EXPECT_DOUBLE_EQ(s->screenWidth(), 200);
  EXPECT_DOUBLE_EQ(s->screenHeight(), 30);
}

TEST_F(DisplayBases, UIBaseWrapsAndStretchesItsObject) {
  auto inner = box(40, 10);
  // Wrapping must discard this offset, so that the object starts at the wrapper's origin.
  inner->setX(7);
  inner->setY(9);
  auto ui = std::make_shared<UIBase>(inner);
  EXPECT_EQ(ui->ui(), inner);
  EXPECT_EQ(inner->parent(), ui);
  EXPECT_DOUBLE_EQ(inner->x(), 0);
  EXPECT_DOUBLE_EQ(inner->y(), 0);

  ui->setWidth(80);
  ui->setHeight(30);
  // Moved after wrapping, to show that a relayout puts the object back at the origin as well as
  // stretching it.
  inner->setX(3);
  Player::instance().runFrames(1);
  EXPECT_DOUBLE_EQ(inner->DisplayObject::width(), 80);
  EXPECT_DOUBLE_EQ(inner->DisplayObject::height(), 30);
  EXPECT_DOUBLE_EQ(inner->x(), 0);
  EXPECT_DOUBLE_EQ(ui->scaleX(), 1) << "the wrapper itself is not scaled";

  // A wrapper may hold nothing: no child is added and its relayout has to cope with that.
  auto empty = std::make_shared<UIBase>(nullptr);
  empty->setWidth(10);
  Player::instance().runFrames(1);
  EXPECT_EQ(empty->numChildren(), 0);
}

TEST_F(DisplayBases, TextBaseRendersAtThreeTimesItsNaturalSize) {
  auto t = std::make_shared<TextBase>();
  EXPECT_TRUE(std::isnan(t->textWidth()));
  t->setText("Loading");

  // A plain field with the default format gives the natural text size. TextBase reports 6 units
  // more in width and 2 more in height.
  flash::text::TextField ref;
  ref.setDefaultTextFormat(std::make_shared<flash::text::TextFormat>("Arial", 12, 0xDDDDDD));
  ref.setAutoSize(flash::text::TextFieldAutoSize::LEFT);
  ref.setText("Loading");
  EXPECT_DOUBLE_EQ(t->textWidth(), ref.textWidth() + 6);
  EXPECT_DOUBLE_EQ(t->textHeight(), ref.textHeight() + 2);

  auto picture = std::dynamic_pointer_cast<flash::display::Bitmap>(t->ui());
  ASSERT_TRUE(picture && picture->bitmapData());
  auto data = picture->bitmapData();
  // The picture has three pixels to a unit, with fractions cut off.
  EXPECT_EQ(data->width(), static_cast<int>(t->textWidth() * 3));
  EXPECT_EQ(data->height(), static_cast<int>(t->textHeight() * 3));
  EXPECT_TRUE(picture->smoothing());
  // Smoothed glyph edges blend with the background, so one fully opaque pixel of the text colour
  // is enough.
  bool grey = false;
  for (int y = 0; y < data->height() && !grey; ++y)
    for (int x = 0; x < data->width() && !grey; ++x) grey = data->getPixel32(x, y) == 0xFFDDDDDD;
  EXPECT_TRUE(grey) << "default colour 0xDDDDDD";
  EXPECT_EQ(data->getPixel32(0, 0), 0x00000000u) << "transparent background";
}

TEST_F(DisplayBases, TextBaseRerendersOnlyWhenItMust) {
  auto t = std::make_shared<TextBase>();
  t->setText("Hello");
  // The Bitmap is fetched once because it stays the same object across renders; what changes is
  // its bitmapData.
  auto picture = std::static_pointer_cast<flash::display::Bitmap>(t->ui());
  // Holding the old data keeps it alive after it is replaced, so that its disposal can be checked.
  auto first = picture->bitmapData();
  const double h = t->textHeight();

  t->setText("Hello");
  EXPECT_EQ(picture->bitmapData(), first) << "same text";

  t->setTextFormat(std::make_shared<flash::text::TextFormat>("Arial", 24, 0x333333));
  auto second = picture->bitmapData();
  EXPECT_NE(second, first) << "a format always re-renders";
  EXPECT_TRUE(first->disposed()) << "the old picture is disposed";
  EXPECT_GT(t->textHeight(), h);
  const double w2 = t->textWidth(), h2 = t->textHeight();

  // Empty text leaves the picture and also the measured size as they were, so the layout does not
  // collapse.
  t->setText("");
  EXPECT_EQ(picture->bitmapData(), second) << "empty text keeps the picture";
  EXPECT_DOUBLE_EQ(t->textWidth(), w2);
  EXPECT_DOUBLE_EQ(t->textHeight(), h2);
}

}  // namespace
