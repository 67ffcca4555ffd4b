// The default start screen on the store's cache: when it shows promoted
// games and how they are laid out, the ring, the play button, and leaving.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/appstore/DataManager.h"
#include "modules/appstore/StartPageGameItem.h"
#include "platform/display/Sprite.h"
#include "shell/GameEvent.h"
#include "shell/GameIO.h"
#include "shell/initializer/PortwrightDefaultInitializer.h"
#include "shell/ui/UIBase.h"
#include "tests/modules/StoreFixture.h"

using flash::Value;
using flash::runtime::Player;
using quillhaven::core::GameEvent;
using quillhaven::core::GameInfo;
using quillhaven::core::GameIO;
using quillhaven::core::GameSystemManager;
using quillhaven::core::GameUtils;
using quillhaven::core::ShellHooks;
using quillhaven::core::initializer::installDefaultInitializer;
using quillhaven::core::initializer::PortwrightDefaultInitializer;
using quillhaven::modules::appstore::DataManager;
using quillhaven::modules::appstore::StartPageGameItem;

namespace {

Value cachedGames(int valid, int nulls = 0) {
  Value list = Value::array();
  for (int i = 0; i < valid; ++i)
    list.push(Value::object({{"name", Value("G" + std::to_string(i))}, {"id", Value(std::to_string(i))}}));
  for (int i = 0; i < nulls; ++i) list.push(Value::null());
  return list;
}

class DefaultInitializerTest : public mossgate::testing::StoreFixture {
 protected:
  std::shared_ptr<PortwrightDefaultInitializer> show(const Value& cache, bool withStore = true) {
    GameIO::save(DataManager::CACHE_KEY, cache, false);
    // The store makes the tiles; without it the screen shows none.
    ShellHooks::startPageTiles = nullptr;
    if (withStore) StartPageGameItem::install();
    auto screen = PortwrightDefaultInitializer::create();
    GameSystemManager::instance()->addChild(screen);
    // The listener holds the screen weakly: a strong hold would keep both alive for ever.
    std::weak_ptr<PortwrightDefaultInitializer> weak = screen;
    screen->addEventListener(GameEvent::TO_PLAY, flash::events::Listener::withToken(this, [this, weak](auto&) {
                               ++plays;
                               auto held = weak.lock();
                               onStageAtPlay = held && held->stage() != nullptr;
                             }));
    return screen;
  }
  static int tiles(const PortwrightDefaultInitializer& s) {
    return s.gameListSprite() ? s.gameListSprite()->numChildren() : 0;
  }
  int plays = 0;
  bool onStageAtPlay = true;
};

TEST_F(DefaultInitializerTest, PromotedGamesNeedFourCachedEntriesAndTwoReadableOnes) {
  struct Case {
    const char* name;
    Value cache;
    int tiles;
    bool withStore = true;
  };
  const Case cases[] = {
      {"three games", cachedGames(3), 0},
      {"two of four readable", cachedGames(2, 2), 2},
      {"one of four readable", cachedGames(1, 3), 0},
      {"not a list", Value("[1,2,3,4]"), 0},
      {"nothing cached", Value::null(), 0},
      {"six games, landscape", cachedGames(6), 5},
      {"six games and no store", cachedGames(6), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = show(c.cache, c.withStore);
    EXPECT_EQ(tiles(*screen), c.tiles);
    EXPECT_EQ(screen->playButtonView() != nullptr, c.tiles > 0);
    GameSystemManager::instance()->removeChild(screen);
  }
}

TEST_F(DefaultInitializerTest, LandscapeShowsOneRowOfFive) {
  auto screen = show(cachedGames(6));
  auto list = screen->gameListSprite();
  ASSERT_EQ(list->numChildren(), 5);
  const int size = static_cast<int>(1136 * 0.6 / 5);
  const double step = GameUtils::screenToStageWidth(size) + GameUtils::screenToStageWidth(10 * GameInfo::densityScale);
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(list->getChildAt(i)->y(), 0);
    EXPECT_NEAR(list->getChildAt(i)->x(), i * step, 1e-9);
  }
  const double right = static_cast<int>(4 * step + GameUtils::screenToStageWidth(size));
  EXPECT_DOUBLE_EQ(list->x(), GameInfo::designWidth * 0.5 - right * 0.5);
}

TEST_F(DefaultInitializerTest, PortraitShowsRowsOfThreePlacedByTheLastTile) {
  useScreen(640, 1136, "portrait", 2);
  struct Case {
    int games;
    int lastColumn;
  };
  for (const Case c : {Case{6, 2}, Case{5, 1}, Case{4, 0}}) {
    SCOPED_TRACE(c.games);
    auto screen = show(cachedGames(c.games));
    auto list = screen->gameListSprite();
    ASSERT_EQ(list->numChildren(), c.games);
    auto last = list->getChildAt(c.games - 1);
    EXPECT_GT(last->y(), 0);  // second row
    const double right = static_cast<int>(last->x() + last->width());
    EXPECT_DOUBLE_EQ(list->x(), GameInfo::designWidth * 0.5 - right * 0.5);
    EXPECT_DOUBLE_EQ(list->getChildAt(c.lastColumn)->x(), last->x());
    // Two rows run below the stage: the button is pulled up to 10 px above its bottom.
    auto button = screen->playButtonView();
    EXPECT_DOUBLE_EQ(button->y(), GameInfo::designHeight - button->height() - GameUtils::screenToStageHeight(2 * 10));
    GameSystemManager::instance()->removeChild(screen);
  }
}

TEST_F(DefaultInitializerTest, WithoutGamesTheScreenLeavesWhenTheGameIsReady) {
  auto screen = show(cachedGames(3));
  EXPECT_TRUE(screen->stage());
  screen->setGameIsReady();
  EXPECT_EQ(plays, 1);
  EXPECT_FALSE(onStageAtPlay);
  EXPECT_FALSE(screen->parent());
}

TEST_F(DefaultInitializerTest, WithGamesTheRingCompletesAndThePlayButtonLeads) {
  auto screen = show(cachedGames(4));
  auto button = screen->playButtonView();
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->visible());
  wait(2000);
  EXPECT_GT(screen->progress(), 0);
  EXPECT_LT(screen->progress(), 0.9);
  screen->setGameIsReady();
  EXPECT_EQ(plays, 0);
  EXPECT_TRUE(button->visible());
  EXPECT_EQ(button->alpha(), 0);
  wait(1100);
  EXPECT_DOUBLE_EQ(screen->progress(), 1);
  EXPECT_DOUBLE_EQ(button->alpha(), 1);
  // The earlier fill does not take the ring back.
  wait(20000);
  EXPECT_DOUBLE_EQ(screen->progress(), 1);
  EXPECT_EQ(plays, 0);
  // The icon slid up over the tiles.
  EXPECT_LT(screen->iconHolderView()->y(), screen->gameListSprite()->y());

  const auto r = button->getBounds(Player::instance().stage().get());
  Player::instance().mouseDown(r.x + r.width / 2, r.y + r.height / 2);
  Player::instance().mouseUp(r.x + r.width / 2, r.y + r.height / 2);
  EXPECT_EQ(plays, 1);
  EXPECT_FALSE(onStageAtPlay);
}

TEST_F(DefaultInitializerTest, TheRingFillsToNinetyPercentInEightSecondsThenToTheEnd) {
  auto screen = show(Value::null());
  wait(8000);
  EXPECT_NEAR(screen->progress(), 0.9, 0.01);
  wait(5000);
  EXPECT_GT(screen->progress(), 0.9);
  EXPECT_LT(screen->progress(), 1);
  wait(5100);
  EXPECT_DOUBLE_EQ(screen->progress(), 1);
}

TEST_F(DefaultInitializerTest, TheBackgroundTurnsOnlyForPortraitScreens) {
  struct Case {
    int w, h;
    const char* aspect;
    bool turned;
  };
  for (const Case c :
       {Case{1136, 640, "landscape", false}, Case{640, 1136, "portrait", true}, Case{768, 768, "landscape", false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    useScreen(c.w, c.h, c.aspect);
    auto screen = show(Value::null());
    wait(100);
    const auto* background = dynamic_cast<quillhaven::core::UIBase*>(screen->getChildAt(0).get());
    ASSERT_TRUE(background);
    const auto* holder = dynamic_cast<flash::display::Sprite*>(background->ui().get());
    EXPECT_EQ(holder != nullptr && holder->numChildren() == 1 && holder->getChildAt(0)->rotation() == 90, c.turned);
    // It covers the screen.
    EXPECT_DOUBLE_EQ(GameUtils::stageToScreenWidth(background->width()), GameInfo::screenWidth());
    EXPECT_DOUBLE_EQ(GameUtils::stageToScreenHeight(background->height()), GameInfo::screenHeight());
  }
}

TEST_F(DefaultInitializerTest, TheShellMakesItForAStartDelay) {
  installDefaultInitializer();
  ASSERT_TRUE(ShellHooks::createDefaultInitializer);
  auto made = ShellHooks::createDefaultInitializer();
  EXPECT_TRUE(std::dynamic_pointer_cast<PortwrightDefaultInitializer>(made));
}

}  // namespace
