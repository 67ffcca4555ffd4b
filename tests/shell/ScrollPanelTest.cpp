// The scroll panel driven by the pointer on the runtime's clock: the drag
// threshold, the rubber band, the release rules (start, end, fling, stay)
// and the settle, with the content's position checked at each step.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Sprite.h"
#include "platform/runtime/Player.h"
#include "shell/ui/ScrollDirection.h"
#include "shell/ui/ScrollPanel.h"
#include "shell/ui/ScrollPanelEvent.h"

using flash::display::Sprite;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;
using quillhaven::core::ScrollDirection;
using quillhaven::core::ScrollPanel;
using quillhaven::core::ScrollPanelEvent;

namespace {

std::shared_ptr<Sprite> box(double w, double h) {
  auto s = std::make_shared<Sprite>();
  s->graphics().beginFill(0x336699);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  return s;
}

// A vertical panel of 100 x 400 at the stage's origin over 1000 units of
// content: positions run from 0 to 600.
class ScrollPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    panel = std::make_shared<ScrollPanel>();
    panel->setDirection(ScrollDirection::VERTICAL);
    panel->setWidth(100);
    panel->setHeight(400);
    panel->setContent(box(100, 1000));
    Player::instance().stage()->addChild(panel);
    for (const char* type :
         {ScrollPanelEvent::START_TO_SCROLL, ScrollPanelEvent::STOP_SCROLLING, ScrollPanelEvent::SCROLL_CHANGE})
      panel->addEventListener(type, Listener::withToken(this, [this](Event& e) { events.push_back(e.type()); }));
    settle();
  }
  void TearDown() override {
    panel.reset();
    Player::instance().reset();
  }

  static void settle() { Player::instance().advance(400); }
  static void wait(double ms) { Player::instance().advance(ms); }
  double y() const { return panel->scrollContainer()->y(); }
  // The pointer along y at x = 50.
  static void press(double y) { Player::instance().mouseDown(50, y); }
  static void move(double y) { Player::instance().mouseMove(50, y); }
  static void release(double y) { Player::instance().mouseUp(50, y); }

  std::shared_ptr<ScrollPanel> panel;
  std::vector<std::string> events;
};

const std::vector<std::string> kDragEnd = {ScrollPanelEvent::STOP_SCROLLING, ScrollPanelEvent::SCROLL_CHANGE};

TEST_F(ScrollPanelTest, NinePixelsMoveNothingAndTheTenthMovesTheWholeTen) {
  press(300);
  move(291);
  EXPECT_EQ(y(), 0);
  EXPECT_TRUE(events.empty());
  move(290);
  EXPECT_EQ(y(), -10);
  move(200);
  EXPECT_EQ(y(), -100);
  // Back within the threshold of the press: the content stays where it was.
  move(295);
  EXPECT_EQ(y(), -100);
  EXPECT_EQ(events, std::vector<std::string>{ScrollPanelEvent::START_TO_SCROLL});
  EXPECT_TRUE(panel->dragging());
}

TEST_F(ScrollPanelTest, PastTheStartTheRubberBandShowsAQuarterOfThreeHundredAndSnapsBack) {
  press(50);
  move(350);
  EXPECT_DOUBLE_EQ(y(), 300.0 * 100 / 400);
  wait(600);  // slowly: no fling
  release(350);
  EXPECT_EQ(panel->position(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{ScrollPanelEvent::START_TO_SCROLL, kDragEnd[0], kDragEnd[1]}));
  wait(150);
  EXPECT_GT(y(), 0);
  EXPECT_LT(y(), 75);
  settle();
  EXPECT_EQ(y(), 0);
}

TEST_F(ScrollPanelTest, PastTheEndTheRubberBandHoldsAndTheReleaseGoesToTheEnd) {
  panel->setPosition(600);
  settle();
  ASSERT_EQ(y(), -600);
  press(350);
  move(50);
  EXPECT_DOUBLE_EQ(y(), -600 - 75);
  wait(600);
  release(50);
  EXPECT_EQ(panel->position(), 600);
  settle();
  EXPECT_EQ(y(), -600);
}

TEST_F(ScrollPanelTest, ASlowReleaseStaysWhereItIs) {
  press(300);
  for (int step = 1; step <= 10; ++step) {
    wait(90);
    move(300 - 10 * step);  // 0.11 px/ms; sampled at 500 ms, at 250
  }
  release(200);
  EXPECT_EQ(panel->position(), 100);
  settle();
  EXPECT_EQ(y(), -100);
}

// A quick flick flies on ten times speed × distance past the release point:
// 100 units in 20 ms is 5 px/ms, so 5 × 100 × 10 = 5000 more. The position
// keeps the unclamped value; the content settles at the end.
TEST_F(ScrollPanelTest, AFlingFliesOnAndSettlesAtTheEnd) {
  press(350);
  wait(20);
  move(250);
  release(250);
  EXPECT_EQ(panel->position(), 5100);
  settle();
  EXPECT_EQ(y(), -600);
  EXPECT_EQ(panel->maxPosition(), 600);
  // Setting it clamps it again.
  panel->setPosition(700);
  EXPECT_EQ(panel->position(), 600);
}

// Press, move and release within one millisecond of the press sample: the
// time since the sample counts as 1 ms, so the speed stays a number.
TEST_F(ScrollPanelTest, AReleaseInTheSampleMillisecondDividesByOne) {
  press(350);
  move(340);
  release(340);
  EXPECT_TRUE(std::isfinite(panel->position()));
  EXPECT_EQ(panel->position(), -(-10 + 10.0 * -10 * 10));  // speed 10 px/ms
  settle();
  EXPECT_EQ(y(), -600);

  events.clear();
  press(200);
  release(200);
  EXPECT_EQ(panel->position(), 600);  // no distance, no speed: stays (at the end)
  EXPECT_EQ(events, kDragEnd);
}

TEST_F(ScrollPanelTest, LeavingThePanelEndsTheDrag) {
  press(300);
  move(200);
  ASSERT_EQ(y(), -100);
  Player::instance().mouseMove(150, 200);  // right of the 100-unit-wide panel
  EXPECT_EQ(events, (std::vector<std::string>{ScrollPanelEvent::START_TO_SCROLL, kDragEnd[0], kDragEnd[1]}));
  // No longer following the pointer.
  move(100);
  EXPECT_EQ(y(), -100);
}

TEST_F(ScrollPanelTest, ContentThatFitsIsCentredAndNeverDragged) {
  panel->setContent(box(60, 100));
  settle();
  EXPECT_EQ(y(), 150);
  EXPECT_EQ(panel->scrollContainer()->x(), 20);
  press(200);
  move(100);
  release(100);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(y(), 150);
}

TEST_F(ScrollPanelTest, PositionChangesAndSettles) {
  panel->setPosition(200);
  EXPECT_EQ(events, std::vector<std::string>{ScrollPanelEvent::SCROLL_CHANGE});
  panel->setPosition(200);
  panel->setPosition(-5);   // clamps to 0
  panel->setPosition(-50);  // the same 0 again
  EXPECT_EQ(events.size(), 2u);
  settle();
  EXPECT_EQ(y(), 0);
  // The same width again still schedules a settle.
  panel->scrollContainer()->setY(-42);
  panel->setWidth(100);
  settle();
  EXPECT_EQ(y(), 0);
}

TEST_F(ScrollPanelTest, NewContentStartsAtZeroAlone) {
  panel->setPosition(300);
  auto old = panel->content();
  auto next = box(100, 800);
  panel->setContent(next);
  EXPECT_EQ(panel->position(), 0);
  EXPECT_EQ(panel->scrollContainer()->numChildren(), 1);
  EXPECT_EQ(panel->scrollContainer()->getChildAt(0), next);
  EXPECT_FALSE(old->parent());
  EXPECT_EQ(panel->maxPosition(), 400);
}

// Content drawn away from its origin is moved so that its bounds start at 0.
TEST_F(ScrollPanelTest, HorizontalPanelsScrollAlongX) {
  auto wide = std::make_shared<Sprite>();
  wide->graphics().beginFill(0x336699);
  wide->graphics().drawRect(-30, 5, 300, 80);
  wide->graphics().endFill();
  panel->setDirection(ScrollDirection::HORIZONTAL);
  panel->setContent(wide);
  EXPECT_EQ(wide->x(), 30);
  EXPECT_EQ(wide->y(), -5);
  EXPECT_EQ(panel->maxPosition(), 200);
  settle();
  EXPECT_EQ(panel->scrollContainer()->y(), 160);  // centred across
  Player::instance().mouseDown(80, 200);
  Player::instance().mouseMove(40, 200);
  EXPECT_EQ(panel->scrollContainer()->x(), -40);
  // Vertical moves do nothing along x.
  Player::instance().mouseMove(40, 250);
  EXPECT_EQ(panel->scrollContainer()->x(), -40);
}

}  // namespace
