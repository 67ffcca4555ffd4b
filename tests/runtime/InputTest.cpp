#include <gtest/gtest.h>

#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/runtime/Player.h"
#include "platform/system/Multitouch.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"

using namespace flash;
using namespace flash::display;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::events::TouchEvent;
using flash::runtime::Player;

namespace {

std::shared_ptr<Sprite> box(const std::string& name, double x, double y, double w, double h, double alpha = 1) {
  auto s = std::make_shared<Sprite>();
  s->setName(name);
  s->graphics().beginFill(0x336699, alpha);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  s->setX(x);
  s->setY(y);
  return s;
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
  }
  // Logs "name:type" for the given types on each object, target phase only.
  void watch(std::initializer_list<std::shared_ptr<DisplayObject>> objs, std::initializer_list<const char*> types) {
    for (auto& o : objs)
      for (const char* t : types) {
        std::string name = o->name();
        DisplayObject* raw = o.get();
        o->addEventListener(t, Listener::withToken(this, [this, name, raw](Event& e) {
                              if (e.currentTarget() == raw && e.target() == raw) log.push_back(name + ":" + e.type());
                            }));
      }
  }
  std::shared_ptr<MovieClip> root;
  std::vector<std::string> log;
};

TEST_F(Input, ClickNeedsPressAndReleaseOnTheSameObject) {
  auto a = box("a", 0, 0, 100, 100), b = box("b", 200, 0, 100, 100);
  root->addChild(a);
  root->addChild(b);
  watch({a, b}, {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK});
  auto& p = Player::instance();
  p.mouseDown(50, 50);
  p.mouseUp(60, 60);
  EXPECT_EQ(log, (std::vector<std::string>{"a:mouseDown", "a:mouseUp", "a:click"}));
  log.clear();
  p.mouseDown(50, 50);
  p.mouseUp(250, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"a:mouseDown", "b:mouseUp"}));
}

TEST_F(Input, RollEventsGoUpToTheCommonAncestor) {
  auto parent = std::make_shared<Sprite>();
  parent->setName("p");
  auto a = box("a", 0, 0, 100, 100), b = box("b", 100, 0, 100, 100);
  parent->addChild(a);
  parent->addChild(b);
  root->addChild(parent);
  watch({parent, a, b}, {MouseEvent::ROLL_OVER, MouseEvent::ROLL_OUT, MouseEvent::MOUSE_OVER, MouseEvent::MOUSE_OUT});
  auto& p = Player::instance();
  p.mouseMove(50, 50);
  log.clear();
  p.mouseMove(150, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"a:mouseOut", "a:rollOut", "b:mouseOver", "b:rollOver"}));
  log.clear();
  p.mouseMove(500, 400);  // empty stage
  EXPECT_EQ(log, (std::vector<std::string>{"b:mouseOut", "b:rollOut", "p:rollOut"}));
}

TEST_F(Input, HitTestingFollowsTheShape) {
  auto disc = std::make_shared<Sprite>();
  disc->graphics().beginFill(0xff0000, 0);  // invisible fills still take presses
  disc->graphics().drawCircle(0, 0, 50);
  disc->setX(100);
  disc->setY(100);
  root->addChild(disc);
  struct Case {
    double x, y;
    bool shape, box;
  } cases[] = {{100, 100, true, true}, {145, 100, true, true}, {145, 145, false, true}, {160, 100, false, false}};
  for (auto& c : cases) {
    EXPECT_EQ(disc->hitTestPoint(c.x, c.y, true), c.shape) << c.x << "," << c.y;
    EXPECT_EQ(disc->hitTestPoint(c.x, c.y, false), c.box) << c.x << "," << c.y;
    EXPECT_EQ(Player::instance().objectUnderPoint(c.x, c.y) == disc, c.shape) << c.x << "," << c.y;
  }
  disc->setScaleX(2);  // transforms apply
  EXPECT_TRUE(disc->hitTestPoint(190, 100, true));
}

TEST_F(Input, MouseEnabledAndMouseChildrenDecideTheTarget) {
  auto group = std::make_shared<Sprite>();
  group->setName("group");
  auto inner = box("inner", 0, 0, 100, 100);
  group->addChild(inner);
  auto under = box("under", 0, 0, 100, 100);
  root->addChild(under);
  root->addChild(group);
  auto& p = Player::instance();
  struct Case {
    bool groupEnabled, groupChildren, innerEnabled, rootOff;
    const char* expected;
  } cases[] = {
      {true, true, true, false, "inner"},
      {true, false, true, false, "group"},   // children shut off: the container takes it
      {true, true, false, false, "under"},   // a disabled sprite's own drawing lets presses through
      {false, false, true, false, "under"},  // both off: presses pass through
      {false, true, false, false, "under"},
      {true, true, true, true, ""},          // the whole timeline off: the stage gets it
  };
  for (auto& c : cases) {
    group->setMouseEnabled(c.groupEnabled);
    group->setMouseChildren(c.groupChildren);
    inner->setMouseEnabled(c.innerEnabled);
    root->setMouseEnabled(!c.rootOff);
    root->setMouseChildren(!c.rootOff);
    auto target = p.objectUnderPoint(50, 50);
    EXPECT_EQ(target->name(), c.expected) << c.groupEnabled << c.groupChildren << c.innerEnabled << c.rootOff;
  }
  // Invisible objects take nothing.
  root->setMouseEnabled(true);
  root->setMouseChildren(true);
  group->setVisible(false);
  EXPECT_EQ(p.objectUnderPoint(50, 50), under);
}

TEST_F(Input, PrimaryTouchAlsoActsAsTheMouse) {
  auto a = box("a", 0, 0, 100, 100);
  root->addChild(a);
  watch({a}, {TouchEvent::TOUCH_BEGIN, TouchEvent::TOUCH_END, MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP,
               MouseEvent::CLICK});
  struct Case {
    const char* mode;
    std::vector<std::string> expected;
  } cases[] = {
      // Touch points: a second finger brings touch events only.
      {ui::MultitouchInputMode::TOUCH_POINT,
       {"a:touchBegin", "a:mouseDown", "a:touchBegin", "a:touchEnd", "a:touchEnd", "a:mouseUp", "a:click"}},
      // Until a script asks for touch points, touches are the mouse only.
      {ui::MultitouchInputMode::GESTURE, {"a:mouseDown", "a:mouseUp", "a:click"}},
  };
  auto& p = Player::instance();
  for (const auto& c : cases) {
    log.clear();
    ui::Multitouch::setInputMode(c.mode);
    p.touchBegin(1, 10, 10);
    p.touchBegin(2, 20, 20);
    p.touchEnd(2, 20, 20);
    p.touchEnd(1, 10, 10);
    EXPECT_EQ(log, c.expected) << c.mode;
  }
  p.reset();
  EXPECT_EQ(ui::Multitouch::inputMode(), ui::MultitouchInputMode::GESTURE) << "a fresh runtime starts over";
}

TEST_F(Input, TouchPointsGoOutAndOverAsTheyMove) {
  auto a = box("a", 0, 0, 100, 100), b = box("b", 200, 0, 100, 100);
  root->addChild(a);
  root->addChild(b);
  std::vector<std::string> got;
  for (auto& o : {a, b})
    for (const char* t : {TouchEvent::TOUCH_OUT, TouchEvent::TOUCH_OVER, TouchEvent::TOUCH_END}) {
      std::string name = o->name();
      o->addEventListener(t, Listener::withToken(this, [&got, name](Event& e) {
                            auto& te = static_cast<TouchEvent&>(e);
                            got.push_back(name + ":" + e.type() + ":" + std::to_string(te.touchPointID));
                          }));
    }
  ui::Multitouch::setInputMode(ui::MultitouchInputMode::TOUCH_POINT);
  auto& p = Player::instance();
  p.touchBegin(1, 10, 10);
  p.touchBegin(2, 210, 10);
  p.touchMove(1, 20, 20);   // still on a
  p.touchMove(1, 250, 20);  // onto b: a's point 1 goes out
  p.touchMove(2, 250, 50);  // point 2 stays on b
  p.touchEnd(2, 450, 50);   // lifted off anything: out of b first
  p.touchEnd(1, 250, 20);
  EXPECT_EQ(got, (std::vector<std::string>{"a:touchOut:1", "b:touchOver:1", "b:touchOut:2", "b:touchEnd:1"}));
}

TEST_F(Input, DraggingFollowsThePointerAndReportsTheDropTarget) {
  auto target = box("target", 300, 300, 100, 100);
  auto item = box("item", 0, 0, 40, 40);
  root->addChild(target);
  root->addChild(item);
  auto& p = Player::instance();
  p.mouseDown(10, 10);
  item->startDrag(true);
  p.mouseMove(350, 360);
  EXPECT_EQ(item->x(), 350);
  EXPECT_EQ(item->y(), 360);
  // The dragged item itself is skipped; what lies below it counts.
  auto drop = item->dropTarget();
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop, target);
  EXPECT_TRUE(item->hitTestObject(*target));
  item->stopDrag();
  p.mouseMove(0, 0);
  EXPECT_EQ(item->x(), 350);
}

TEST_F(Input, KeysGoToTheStageThenTheApplication) {
  std::vector<std::string> got;
  auto stage = Player::instance().stage();
  stage->addEventListener(flash::events::KeyboardEvent::KEY_DOWN, Listener::withToken(&got, [&](Event& e) {
                            got.push_back("stage:" + std::to_string(static_cast<flash::events::KeyboardEvent&>(e).keyCode));
                          }));
  auto app = flash::desktop::NativeApplication::nativeApplication();
  app->addEventListener(flash::events::KeyboardEvent::KEY_DOWN, Listener::withToken(&got, [&](Event& e) {
                          got.push_back("app:" + std::to_string(static_cast<flash::events::KeyboardEvent&>(e).keyCode));
                        }));
  Player::instance().keyDown(flash::ui::Keyboard::BACK);
  EXPECT_EQ(got, (std::vector<std::string>{"stage:16777238", "app:16777238"}));
}

}  // namespace
