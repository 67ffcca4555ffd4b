// The main timeline with the game's real movie: the state record by name,
// the preloader and title chain, the fade, the navigation bar, hotspots,
// back and close.
#include <gtest/gtest.h>

#include <sstream>

#include "game/Var.h"
#include "platform/core/Error.h"
#include "platform/display/Stage.h"
#include "platform/events/MouseEvent.h"
#include "platform/text/TextField.h"
#include "tests/game/GameFixture.h"

using flash::Value;
using Mossgate_fla::Var;
using mossgate::testing::GameFixture;

// ---------------------------------------------------------------------------
// The state record.

TEST(GameVar, FieldsByNameAndReset) {
  Var::resetVar();
  struct Case {
    const char* name;
    const char* atStart;  // String() of the value at program start
  };
  const Case cases[] = {{"Pause", "false"},   {"lockOpen7", "false"}, {"keyHitted", "false"},
                        {"gameScore", "0"},   {"cframe", "0"},        {"hittedNum1", "0"},
                        {"hittedNum2", "0"},  {"paper3Taken", "false"}, {"stumClick", "false"}};
  for (const auto& c : cases) EXPECT_EQ(Var::get(c.name).toString(), c.atStart) << c.name;

  // Typed access and access by name reach the same storage.
  Var::set("paper2Taken", Value(true));
  EXPECT_TRUE(Var::paper2Taken);
  Var::hittedNum2 = 3;
  EXPECT_EQ(Var::get("hittedNum2").toNumber(), 3);
  Var::set("cframe", Value("17"));
  EXPECT_EQ(Var::cframe, 17);

  // A name that names no field reads as undefined: equal neither to true nor to false.
  Value missing = Var::get("anim3Taken");
  EXPECT_TRUE(missing.isUndefined());
  EXPECT_FALSE(missing.looseEquals(Value(true)));
  EXPECT_FALSE(missing.looseEquals(Value(false)));
  EXPECT_THROW(Var::set("anim3Taken", Value(true)), flash::ReferenceError);

  Var::Pause = Var::lockOpen1 = Var::keyTaken = true;
  Var::gameScore = 85714;
  Var::resetVar();
  for (const auto& c : cases) EXPECT_EQ(Var::get(c.name).toString(), c.atStart) << c.name;
  EXPECT_FALSE(Var::paper2Taken);
  EXPECT_FALSE(Var::keyTaken);
}

// ---------------------------------------------------------------------------
// Preloader and title.

class Timeline : public GameFixture {};

TEST_F(Timeline, PreloaderCountsOnePercentPerFrameThenHandsOnToTheTitle) {
  auto text = root->child<flash::text::TextField>("loader_txt");
  EXPECT_EQ(root->currentFrame(), 1);
  EXPECT_EQ(root->pNum, 0);
  EXPECT_EQ(text->text(), "0%");
  EXPECT_FALSE(clip("loadbtn")->visible());

  // Nothing happens from the preloader's background before the count ends.
  root->loadClicks(nullptr);
  for (int n = 1; n <= 99; ++n) {
    player().runFrames(1);
    ASSERT_EQ(root->pNum, n);
    ASSERT_EQ(text->text(), std::to_string(n) + "%");
    ASSERT_FALSE(root->loadStatus);
  }
  EXPECT_EQ(root->currentFrame(), 1);
  player().runFrames(1);
  EXPECT_EQ(text->text(), "100%");
  EXPECT_TRUE(root->loadStatus);
  EXPECT_FALSE(clip("loadg")->visible());
  EXPECT_EQ(clip("loadmc")->child<MovieClip>("mc1")->currentFrame(), 101);

  // The logo plays, then 500 ms later the fade takes the title.
  for (int i = 0; i < 600 && root->currentLabel() != "start"; ++i) player().runFrames(1);
  ASSERT_EQ(root->currentLabel(), "start");
  EXPECT_EQ(root->soundStatus, 1);
  EXPECT_FALSE(clip("playbtn")->visible());
  // The progress animation reveals the play button at its end.
  for (int i = 0; i < 400 && !clip("playbtn")->visible(); ++i) player().runFrames(1);
  EXPECT_TRUE(clip("playbtn")->visible());
  EXPECT_FALSE(clip("loadbtn")->visible());

  click(*clip("playbtn"));
  advance(1000);
  EXPECT_EQ(root->currentLabel(), "inst");
  EXPECT_TRUE(root->addStatus);
  EXPECT_EQ(root->getChildByName("adBox"), nullptr);
  click(*root->child<DisplayObject>("nextbtn"));
  advance(1000);
  EXPECT_EQ(root->currentLabel(), "p1");
  EXPECT_FALSE(root->gameEnd);
  EXPECT_EQ(root->timeCount, 0);
}

// ---------------------------------------------------------------------------
// The fade.

TEST_F(Timeline, FadeJumpsAt301MsOnBlackAndKeepsInputOffUntilTheEnd) {
  show("start");
  auto black = clip("black_mc");
  root->goto_fun(Value("inst"));
  EXPECT_FALSE(root->mouseEnabled());
  EXPECT_FALSE(root->mouseChildren());
  advance(295);
  EXPECT_EQ(root->currentLabel(), "start");
  EXPECT_GT(black->alpha(), 0.8);
  advance(10);
  EXPECT_EQ(root->currentLabel(), "inst");
  black = clip("black_mc");
  EXPECT_FALSE(root->mouseChildren());
  advance(300);  // on black, then lightening
  EXPECT_FALSE(root->mouseEnabled());
  advance(250);
  EXPECT_TRUE(root->mouseEnabled());
  EXPECT_TRUE(root->mouseChildren());
  EXPECT_EQ(clip("black_mc")->alpha(), 0);
}

TEST_F(Timeline, InputOffLeavesTheStageListenersAlone) {
  startPlay();
  root->mouse_disable_fun();
  clickAt(300, 200);  // a stage press still plays the ripple
  EXPECT_NE(clip("effect_mc")->currentFrame(), 1);
  EXPECT_EQ(root->currentLabel(), "p1");
  root->mouse_enable_fun();
}

// ---------------------------------------------------------------------------
// Scenes: flags, navigation bar, hotspots, back and close.

TEST_F(Timeline, ClueScenesSetTheirFlagEveryTimeTheyAreShown) {
  startPlay();
  const std::pair<const char*, bool*> cases[] = {{"p4", &Var::symbolSeen}, {"p8", &Var::numberSeen},
                                                 {"p20", &Var::fourSeen},  {"p21", &Var::oneSeen},
                                                 {"p22", &Var::eightSeen}, {"p23", &Var::threeSeen}};
  for (const auto& [scene, flag] : cases) {
    *flag = false;
    show(scene);
    EXPECT_TRUE(*flag) << scene;
    *flag = false;
    show("p1");
    show(scene);
    EXPECT_TRUE(*flag) << scene << " again";
  }
}

TEST_F(Timeline, NavigationBarDimsTheCurrentRoomAndEveryRoomInACloseUp) {
  startPlay();
  auto bgs = [&](int g) { return clip("bgs" + std::to_string(g)); };
  struct Case {
    const char* scene;
    int dimmed;  // 0: all three
  };
  for (const Case& c : {Case{"p1", 1}, Case{"p2", 2}, Case{"p9", 3}, Case{"p16", 0}}) {
    show(c.scene);
    for (int g = 1; g <= 3; ++g) {
      const bool dim = c.dimmed == 0 || c.dimmed == g;
      EXPECT_EQ(bgs(g)->child<MovieClip>("mc")->alpha(), dim ? 0.3 : 1) << c.scene << " bgs" << g;
      EXPECT_EQ(bgs(g)->mouseEnabled(), !dim) << c.scene << " bgs" << g;
    }
    for (int g = 4; g <= 5; ++g) {
      EXPECT_EQ(bgs(g)->currentFrame(), 3);
      EXPECT_FALSE(bgs(g)->mouseEnabled());
    }
  }
  show("p5");
  EXPECT_EQ(bgs(2)->getProperty("num").toNumber(), 2);
  click(*bgs(2));
  EXPECT_EQ(root->currentLabel(), "p2");
  click(*bgs(2));  // the current room's button is inert
  EXPECT_EQ(root->currentLabel(), "p2");
  click(*bgs(3));
  EXPECT_EQ(root->currentLabel(), "p3");
}

TEST_F(Timeline, HotspotsLeadToTheirScenesAndTheLensSpotOnlyAfterTheLens) {
  startPlay();
  const std::pair<const char*, const char*> rooms[] = {{"p1", "5 6 8 10 12 19 20 21 26 28"},
                                                       {"p2", "7 11 14 17 22 25"},
                                                       {"p3", "4 9 15 23 24 27 30"}};
  for (const auto& [main, scenes] : rooms) {
    std::istringstream in(scenes);
    for (int n; in >> n;) {
      show(main);
      auto spot = clip("pMc" + std::to_string(n));
      EXPECT_TRUE(spot->buttonMode());
      click(*spot);
      EXPECT_EQ(root->currentLabel(), "p" + std::to_string(n)) << "from " << main;
    }
  }
  show("p1");
  EXPECT_FALSE(clip("pMc13")->hasEventListener(flash::events::MouseEvent::MOUSE_DOWN));
  click(*clip("pMc13"));
  EXPECT_EQ(root->currentLabel(), "p1");
  Var::lensHitted = true;
  show("p2");
  show("p1");
  click(*clip("pMc13"));
  EXPECT_EQ(root->currentLabel(), "p13");
}

TEST_F(Timeline, BackButtonsLeadToTheirRoomsMainView) {
  startPlay();
  const std::pair<int, const char*> rooms[] = {{1, "5 6 8 10 12 13 19 20 21 26 28"},
                                               {2, "7 11 14 17 22 25"},
                                               {3, "4 9 15 23 24 27 30"}};
  for (const auto& [room, scenes] : rooms) {
    std::istringstream in(scenes);
    for (int n; in >> n;) {
      show("p" + std::to_string(n));
      auto back = clip("back_btn");
      ASSERT_TRUE(back->visible()) << n;
      click(*back);
      EXPECT_EQ(root->currentLabel(), "p" + std::to_string(room)) << "back from p" << n;
      EXPECT_FALSE(clip("back_btn")->visible());
    }
  }
}

TEST_F(Timeline, CloseButtonsReturnToTheRecordedFrameAndKeepTheirClip) {
  startPlay();
  struct Case {
    const char* closeUp;
    bool itemAdded;
  };
  // An empty paper board adds nothing; the film always comes back as its close-up clip.
  for (const Case& c : {Case{"p18", false}, Case{"p16", true}}) {
    show("p9");
    Var::cframe = root->currentFrame();
    show(c.closeUp);
    ASSERT_TRUE(clip("closebtn")->visible());
    EXPECT_FALSE(clip("back_btn")->visible());
    const auto before = root->invArr.size();
    click(*clip("closebtn"));
    EXPECT_EQ(root->currentLabel(), "p9") << c.closeUp;
    advance(600);
    EXPECT_EQ(root->invArr.size(), before + (c.itemAdded ? 1 : 0)) << c.closeUp;
  }
  ASSERT_EQ(root->invArr.size(), 2u);
  EXPECT_EQ(root->invArr[1].as<MovieClip>()->name(), "anim3");
}

namespace {

// A room at rest changes nothing on the stage between the clock's seconds,
// so the window has nothing to draw; the first room's map (a hotspot that
// never becomes a button) holds still.
TEST_F(GameFixture, ARoomAtRestChangesNothingBetweenTheClocksSeconds) {
  startPlay();
  advance(3000);
  int changedFrames = 0;
  const int mapFrame = clip("pMc13")->currentFrame();
  for (int i = 0; i < 60; ++i) {
    const uint64_t before = flash::display::DisplayObject::renderVersion();
    player().runFrames(1);
    if (flash::display::DisplayObject::renderVersion() != before) ++changedFrames;
    EXPECT_EQ(clip("pMc13")->currentFrame(), mapFrame);
  }
  // 60 frames are two seconds: the clock's text changes twice, maybe three times.
  EXPECT_LE(changedFrames, 3);
  EXPECT_GE(changedFrames, 2);
}

}  // namespace
