/*
 * Checks the tree of display objects: parents and children, the events sent as they join or leave
 * the stage, coordinates, access by name from scripts, stage sizing and the stamps that tell what
 * has to be redrawn. The tests share a fixture that resets the one Player and the symbol registry
 * and puts an empty root clip on the stage. Objects are off the stage until they are added
 * somewhere below that root, which decides which events they get.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/runtime/Player.h"
#include "tests/runtime/TimelineFixture.h"

using namespace flash;
using namespace flash::display;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;
using namespace testing_timeline;

namespace {

// The rectangle starts at the sprite's own origin, so its bounds are exactly w by h until a
// transform is set.
std::shared_ptr<Sprite> rect(double w, double h) {
  auto s = std::make_shared<Sprite>();
  s->graphics().beginFill(0);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  return s;
}

class DisplayList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player and the registry are shared by the whole process, so symbols and state from an
    // earlier test would otherwise still be there. The new root goes in after the reset.
    Player::instance().reset();
    SymbolRegistry::instance().clear();
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
  }
  std::shared_ptr<MovieClip> root;
};

TEST_F(DisplayList, AddingAndRemovingSendTheirEventsInOrder) {
  auto parent = std::make_shared<Sprite>();
  auto child = std::make_shared<Sprite>();
  auto grandchild = std::make_shared<Sprite>();
  // Joined before there are any listeners, so this step leaves nothing in the log.
  child->addChild(grandchild);
  std::vector<std::string> log;
  auto logAs = [&](const std::string& who) {
    // who is copied because the listener outlives this call; log is a reference so that all the
    // listeners write to one list.
    return Listener::fromFunction([&log, who](Event& e) { log.push_back(who + ":" + e.type()); });
  };
  for (const char* t : {Event::ADDED, Event::ADDED_TO_STAGE, Event::REMOVED, Event::REMOVED_FROM_STAGE}) {
    child->addEventListener(t, logAs("child"));
    grandchild->addEventListener(t, logAs("grand"));
  }
  parent->addEventListener(Event::ADDED, logAs("parent"));  // ADDED bubbles
  parent->addChild(child);  // off the stage: no stage events
  // ADDED goes to the child and up through its parents, never down, so the grandchild hears
  // nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"child:added", "parent:added"}));
  log.clear();
  // The root is on the stage, so the whole branch arrives with it. The stage events go down the
  // tree, child before grandchild, although neither was added by this call.
  root->addChild(parent);
  // The parent's own ADDED reaches its listener too, as the target.
  EXPECT_EQ(log, (std::vector<std::string>{"parent:added", "child:addedToStage", "grand:addedToStage"}));
  log.clear();
  bool stillChildDuringRemoved = false;
  child->addEventListener(Event::REMOVED, Listener::fromFunction([&](Event&) {
                            stillChildDuringRemoved = parent->contains(child);
                          }));
  parent->removeChild(child);
  EXPECT_EQ(log, (std::vector<std::string>{"child:removed", "child:removedFromStage", "grand:removedFromStage"}));
  // REMOVED is sent before the link is cut, so a listener still finds the child in its parent.
  EXPECT_TRUE(stillChildDuringRemoved);
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(child->stage(), nullptr);
}

TEST_F(DisplayList, ChildListOperationsAndTheirErrors) {
  auto a = std::make_shared<Sprite>(), b = std::make_shared<Sprite>(), c = std::make_shared<Sprite>();
  a->setName("a");
  root->addChild(a);
  root->addChild(b);
  // The order is now c, a, b. Moving c to 2 makes it a, b, c, and adding a again makes it b, c, a
  // without a fourth entry.
  root->addChildAt(c, 0);
  EXPECT_EQ(root->getChildIndex(c), 0);
  EXPECT_EQ(root->getChildByName("a"), a);
  root->setChildIndex(c, 2);
  EXPECT_EQ(root->getChildAt(2), c);
  root->addChild(a);  // re-adding moves it to the top
  EXPECT_EQ(root->getChildAt(root->numChildren() - 1), a);
  auto other = std::make_shared<Sprite>();
  other->addChild(b);  // a child that has a parent moves
  EXPECT_FALSE(root->contains(b));
  // b now belongs to other, and an object can be removed only through its present parent.
  EXPECT_THROW(root->removeChild(b), ArgumentError);
  EXPECT_THROW(root->getChildAt(10), RangeError);
  EXPECT_THROW(root->addChildAt(b, 10), RangeError);
  EXPECT_THROW(a->addChild(a), ArgumentError);
  a->addChild(other);
  EXPECT_THROW(other->addChild(a), ArgumentError);  // would make a loop
  EXPECT_EQ(b->name().rfind("instance", 0), 0u);    // automatic names
}

TEST_F(DisplayList, RemovingByIndexLeavesTheOtherChildrenTheirParent) {
  // removeChildAt hands removeChild an element of the child list; the
  // removal shifts the list, and must not touch the child that moves up.
  auto box = std::make_shared<Sprite>();
  // The extra references keep the removed children alive, so that their parent pointers can still
  // be read.
  std::vector<std::shared_ptr<Sprite>> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(std::make_shared<Sprite>());
    box->addChild(kids.back());
  }
  EXPECT_EQ(box->removeChildAt(0), kids[0]);
  EXPECT_EQ(kids[0]->parentRaw(), nullptr);
  EXPECT_EQ(kids[1]->parentRaw(), box.get());
  while (box->numChildren() > 0) box->removeChildAt(0);
  for (auto& k : kids) EXPECT_EQ(k->parentRaw(), nullptr);
  // The box is already empty here, and an end index beyond the children is accepted rather than
  // thrown.
  box->removeChildren(0, 10);
  box->addChild(kids[2]);
  EXPECT_EQ(kids[2]->parentRaw(), box.get());
}

TEST_F(DisplayList, GeometryThroughTheTree) {
  auto parent = std::make_shared<Sprite>();
  parent->setX(100);
  parent->setY(50);
  parent->setScaleX(2);
  auto r = rect(10, 20);
  r->setX(5);
  parent->addChild(r);
  root->addChild(parent);
  auto g = r->localToGlobal({1, 1});
  // The child's offset comes first and then the parent's scale and position: (1 + 5) * 2 + 100 is
  // 112. Vertically nothing is scaled, so it is 1 + 50.
  EXPECT_DOUBLE_EQ(g.x, 100 + 2 * (5 + 1));
  EXPECT_DOUBLE_EQ(g.y, 51);
  auto back = r->globalToLocal(g);
  EXPECT_NEAR(back.x, 1, 1e-9);
  EXPECT_DOUBLE_EQ(parent->width(), 20);  // children's bounds in the parent's space, scaled
  EXPECT_DOUBLE_EQ(parent->height(), 20);
  auto stageBounds = r->getBounds(Player::instance().stage().get());
  // In stage space x is 100 + 2 * 5 and the width 10 * 2, while y and the height keep their plain
  // values.
  EXPECT_EQ(stageBounds, (geom::Rectangle{110, 50, 20, 20}));
  r->setWidth(40);  // setting a size rescales to the measured bounds
  // The scale follows from the measured width: 40 / 10.
  EXPECT_DOUBLE_EQ(r->scaleX(), 4);
  r->setHeight(NAN);  // NaN is ignored
  EXPECT_DOUBLE_EQ(r->scaleY(), 1);
  r->setRotation(270);
  // Angles are kept between -180 and 180, so 270 reads back as -90.
  EXPECT_DOUBLE_EQ(r->rotation(), -90);
  auto far = rect(10, 10);
  far->setX(500);
  root->addChild(far);
  EXPECT_FALSE(r->hitTestObject(*far));
  far->setX(115);
  far->setY(30);
  // Turned by -90 and scaled, r now covers 110 to 150 across and 10 to 50 down on the stage, so
  // the square at (115, 30) lies within it.
  EXPECT_TRUE(far->hitTestObject(*parent));
}

TEST_F(DisplayList, ReflectionReachesPropertiesNamedChildrenAndDynamicValues) {
  // Box has to be registered before a clip whose timeline places it is made.
  SymbolRegistry::instance().defineTimeline("Box", timeline({{}}));
  auto def = timeline({{placeAt("Box", "door", 1)}});
  auto clip = std::make_shared<MovieClip>(def);
  auto script = std::make_shared<Sprite>();
  script->setName("byScript");
  clip->addChild(script);
  EXPECT_TRUE(clip->hasOwnProperty("door"));       // timeline children are members
  EXPECT_FALSE(clip->hasOwnProperty("byScript"));  // script children are not
  EXPECT_TRUE(clip->hasOwnProperty("currentFrame"));
  EXPECT_EQ(clip->getProperty("door").as<DisplayObject>()->name(), "door");
  clip->setProperty("vx", Value(3));
  EXPECT_EQ(clip->getProperty("vx").toString(), "3");
  // x is a registered property, so the string is converted and reaches the C++ setter, while the
  // unknown "vx" above was stored as a dynamic value.
  clip->setProperty("x", Value("12"));
  EXPECT_EQ(clip->x(), 12);
  EXPECT_EQ(getQualifiedClassName(Value(clip)), "flash.display::MovieClip");
  EXPECT_EQ(getQualifiedClassName(Value(script)), "flash.display::Sprite");
  EXPECT_THROW(script->setProperty("num", Value(1)), ReferenceError);  // Sprite is sealed
  // A child placed by the timeline can't be renamed, unlike the script's own child above.
  EXPECT_THROW(clip->getProperty("door").as<DisplayObject>()->setName("x"), IllegalOperationError);
  Value filters = Value::array({Value(std::make_shared<filters::GlowFilter>(0xffffff))});
  clip->setProperty("filters", filters);
  EXPECT_EQ(clip->filters().size(), 1u);
  clip->callMethod("gotoAndStop", {Value(1)});
  EXPECT_EQ(clip->getProperty("currentFrame").toString(), "1");
}

TEST_F(DisplayList, StageSizeFollowsTheScaleMode) {
  Player::Options o;
  o.screenWidth = 1136;
  o.screenHeight = 640;
  Player::instance().reset(o);
  // Fetched after the reset, so that it is the stage set up with the new screen size.
  auto stage = Player::instance().stage();
  int resizes = 0;
  stage->addEventListener(Event::RESIZE, Listener::fromFunction([&](Event&) { ++resizes; }));
  EXPECT_EQ(stage->stageWidth(), 700);  // scaled modes report the movie's size
  EXPECT_EQ(stage->fullScreenWidth(), 1136);
  auto m = stage->screenMatrix();      // show all: uniform scale, centred
  // The smaller of 1136 / 700 and 640 / 480 is used, so the height fits exactly and about 203
  // units are left over in width, half of them on either side.
  EXPECT_DOUBLE_EQ(m.a, 640.0 / 480);
  EXPECT_DOUBLE_EQ(m.tx, (1136 - 700 * 640.0 / 480) / 2);
  stage->setAlign("LT");
  // The letters are stored in one fixed order. Aligning to the left then puts the whole leftover
  // width on the right, so tx is 0.
  EXPECT_EQ(stage->align(), "TL");
  EXPECT_DOUBLE_EQ(stage->screenMatrix().tx, 0);
  stage->setScaleMode(StageScaleMode::NO_SCALE);
  EXPECT_EQ(stage->stageWidth(), 1136);
  // One event, for the reported size going from 700 to 1136; changing the alignment sent none.
  EXPECT_EQ(resizes, 1);
  stage->setScaleMode(StageScaleMode::EXACT_FIT);
  // Each axis gets its own scale here, so the picture fills the screen and is stretched.
  EXPECT_DOUBLE_EQ(stage->screenMatrix().d, 640.0 / 480);
  EXPECT_DOUBLE_EQ(stage->screenMatrix().a, 1136.0 / 700);
  EXPECT_THROW(stage->setScaleMode("stretch"), ArgumentError);
}

// Redraw bookkeeping: a set to the value already there changes nothing; a
// real change stamps the object and its ancestors' subtrees.
TEST_F(DisplayList, OnlyRealChangesMarkTheStageChanged) {
  auto stage = Player::instance().stage();
  auto parent = rect(10, 10);
  auto child = rect(5, 5);
  root->addChild(parent);
  parent->addChild(child);
  // Values other than the defaults, so that the "same" rows below show a comparison with the
  // present value.
  child->setX(3);
  child->setAlpha(0.5);
  stage->setAlign("TL");
  stage->setColor(0x123456);
  // The rows run in order on the same objects, so a row that changes something sets the state for
  // those after it. "Same" can also be meant after conversion: a rotation of 360 wraps to 0, "lt"
  // means the "TL" already set, and the top byte of the stage colour is ignored.
  struct Case {
    const char* what;
    std::function<void()> set;
    bool changes;
  } cases[] = {
      {"x, same", [&] { child->setX(3); }, false},
      {"x, other", [&] { child->setX(4); }, true},
      {"x, NaN", [&] { child->setX(NAN); }, false},
      {"y, same", [&] { child->setY(0); }, false},
      {"scaleX, same", [&] { child->setScaleX(1); }, false},
      {"rotation, same after wrapping", [&] { child->setRotation(360); }, false},
      {"rotation, other", [&] { child->setRotation(90); }, true},
      {"alpha, same", [&] { child->setAlpha(0.5); }, false},
      {"alpha, other", [&] { child->setAlpha(0.6); }, true},
      {"visible, same", [&] { child->setVisible(true); }, false},
      {"visible, other", [&] { child->setVisible(false); }, true},
      {"matrix, same", [&] { child->setMatrix(child->matrix()); }, false},
      {"matrix, other", [&] { child->setMatrix(geom::Matrix::translation(9, 9)); }, true},
      {"filters, none to none", [&] { child->setFilters({}); }, false},
      {"scrollRect, none to none", [&] { child->setScrollRect(std::nullopt); }, false},
      {"stage align, same letters", [&] { stage->setAlign("lt"); }, false},
      {"stage align, other", [&] { stage->setAlign("T"); }, true},
      {"stage colour, same", [&] { stage->setColor(0xFF123456); }, false},
      {"stage colour, other", [&] { stage->setColor(0x654321); }, true},
      {"graphics cleared when empty", [&] { std::make_shared<Shape>()->graphics().clear(); }, false},
      {"graphics drawn", [&] { child->graphics().drawRect(0, 0, 1, 1); }, true},
      {"child added", [&] { parent->addChild(std::make_shared<Shape>()); }, true},
  };
  for (const auto& c : cases) {
    // One counter serves all objects, so a change anywhere moves it. It is read again for each row
    // to leave out the changes of earlier rows.
    const uint64_t before = DisplayObject::renderVersion();
    c.set();
    EXPECT_EQ(DisplayObject::renderVersion() != before, c.changes) << c.what;
  }
  // The child's own change stamps it and the branch above it, not its sibling.
  auto sibling = rect(1, 1);
  // Added before the counter is read, so that the sibling's own arrival doesn't pass for a change
  // below.
  parent->addChild(sibling);
  const uint64_t before = DisplayObject::renderVersion();
  child->setY(7);
  EXPECT_GT(child->changeStamp(), before);
  // The ancestors take over the child's exact stamp for their subtrees while their own stamps stay
  // old, so a redraw can find the changed branch without taking the parent itself as changed.
  EXPECT_EQ(parent->subtreeStamp(), child->changeStamp());
  EXPECT_EQ(root->subtreeStamp(), child->changeStamp());
  EXPECT_LE(parent->changeStamp(), before);
  EXPECT_LE(sibling->subtreeStamp(), before);
  // Setting the transform, even to what it is, still hands it to the script.
  auto placed = rect(1, 1);
  placed->setPlacement(1, 1);
  // x is already 0, so the value doesn't change, and the flag must be set all the same.
  placed->setX(0);
  EXPECT_TRUE(placed->transformTouched());
}

}  // namespace
