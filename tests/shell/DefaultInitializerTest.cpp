// The default start screen on the store's cache: when it shows promoted
// games and how they are laid out, the ring, the play button, and leaving.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "modules/appstore/DataManager.h"
#include "modules/appstore/StartPageGameItem.h"
#include "platform/backend/Renderer.h"
#include "platform/display/BitmapData.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/system/DeviceProfile.h"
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
  // A device's screen showing the 700 x 480 stage (show all, centred, as
  // the stage starts), the system manager on it; the device held as the
  // program holds it for a record of that aspect ratio.
  void useDevice(const std::string& name, const char* aspectRatio = "landscape") {
    GameInfo::reset();
    auto p = flash::system::DeviceProfile::named(name).heldFor(aspectRatio);
    p.apply();
    Player::Options o;
    o.screenWidth = p.screenWidth;
    o.screenHeight = p.screenHeight;
    Player::instance().reset(o);
    Player::instance().setRoot(std::make_shared<flash::display::MovieClip>());
    quillhaven::core::GameConfig::instance().aspectRatio = aspectRatio;
    GameInfo::init(Player::instance().stage(), aspectRatio, "showAll");
    GameSystemManager::init();
  }
  // Where an object is shown on the device's screen, in pixels.
  static flash::geom::Rectangle onScreen(const flash::display::DisplayObject& d) {
    auto stage = Player::instance().stage();
    return stage->screenMatrix().transformRect(d.getBounds(stage.get()));
  }
  static flash::geom::Point onScreen(const flash::display::DisplayObject& space, flash::geom::Point p) {
    return Player::instance().stage()->screenMatrix().transform(space.localToGlobal(p));
  }
  // The screen's background covers the device's screen of sw x sh pixels.
  static void expectCoversTheScreen(const PortwrightDefaultInitializer& screen, double sw, double sh) {
    const auto background = onScreen(*screen.getChildAt(0));
    EXPECT_NEAR(background.x, 0, 1);
    EXPECT_NEAR(background.y, 0, 1);
    EXPECT_NEAR(background.width, sw, 1);
    EXPECT_NEAR(background.height, sh, 1);
  }
  // The middle of the tiles' row (from the first tile's left to the last one's right), in pixels.
  static double tilesMiddle(const flash::display::Sprite& list) {
    auto first = list.getChildAt(0), last = list.getChildAt(list.numChildren() - 1);
    const double left = onScreen(list, {first->x(), 0}).x;
    const double right = onScreen(list, {last->x() + last->width(), 0}).x;
    return (left + right) / 2;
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
      {"two of four are games, the others a number and a text",
       Value::array({cachedGames(1).at(0), Value(5), Value("G"), cachedGames(2).at(1)}), 2},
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
  // The row is centred on the screen, not on the stage (which the screen shows with bars beside it).
  EXPECT_NEAR(tilesMiddle(*list), 1136 / 2, 1);
}

TEST_F(DefaultInitializerTest, PortraitShowsRowsOfThreeCentredByTheWidestRow) {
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
    // Centred on the screen by the first (full) row's right edge, whatever
    // the second row holds: the last tile's edge would push the first row
    // off the screen's right side.
    auto third = list->getChildAt(2);
    const double right = static_cast<int>(third->x() + third->width());
    EXPECT_NEAR(onScreen(*list, {right * 0.5, 0}).x, 640 / 2, 1);
    EXPECT_LE(onScreen(*third).x + onScreen(*third).width, 640);
    EXPECT_DOUBLE_EQ(list->getChildAt(c.lastColumn)->x(), last->x());
    // The button comes under the tiles.
    const auto button = onScreen(*screen->playButtonView());
    EXPECT_GT(button.y, onScreen(*last).y + onScreen(*last).height);
    EXPECT_LT(button.y + button.height, 1136);
    GameSystemManager::instance()->removeChild(screen);
  }
}

TEST_F(DefaultInitializerTest, AButtonThatWouldRunOffTheScreenIsPulledUpAboveItsBottom) {
  useScreen(768, 768, "portrait", 2);
  auto screen = show(cachedGames(6));
  wait(100);
  const auto button = onScreen(*screen->playButtonView());
  EXPECT_NEAR(button.y + button.height, 768 - 2 * 10, 1);
  EXPECT_NEAR(button.x + button.width / 2, 768 / 2, 1);
}

TEST_F(DefaultInitializerTest, CentredOnEveryDevicesScreenAsTheStageIsAlignedNow) {
  // The start-up hook aligns the stage top left a frame after the screen was
  // made, or later; before and after, the screen's parts are centred on the
  // device's screen (where the stage may have bars beside, above or below it).
  struct Case {
    const char* name;
    double alignedAfterMs;
  };
  const Case cases[] = {{"aligned a frame after", 34}, {"aligned once the icon has slid up", 1500}};
  for (const char* device : {"iphone4", "iphone5", "ipad", "ipad-retina", "desktop"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(device) + ", " + c.name);
      useDevice(device);
      const double sw = GameInfo::screenWidth(), sh = GameInfo::screenHeight();
      const double density = GameInfo::densityScale;
      // One stage unit in pixels: the tiles' row ends at a whole stage unit.
      const double unit = std::max(1.0, GameUtils::stageToScreenWidth(1));
      auto screen = show(cachedGames(6));
      auto check = [&](const char* when, bool slid) {
        SCOPED_TRACE(when);
        expectCoversTheScreen(*screen, sw, sh);
        const auto icon = onScreen(*screen->iconHolderView());
        EXPECT_NEAR(icon.x + icon.width / 2, sw / 2, 1);
        if (slid) {
          EXPECT_NEAR(icon.y + icon.height / 2,
                      static_cast<int>(sh / 2 - screen->iconDiameter() / 2.0 - 50 * density), 1);
        }
        auto list = screen->gameListSprite();
        EXPECT_NEAR(tilesMiddle(*list), sw / 2, unit);
        EXPECT_NEAR(onScreen(*list, {0, 0}).y, sh / 2 - 30 * density, 1);
        const auto button = onScreen(*screen->playButtonView());
        EXPECT_NEAR(button.x + button.width / 2, sw / 2, 1);
        EXPECT_LE(button.y + button.height, sh);
        EXPECT_GT(button.y, icon.y + icon.height);
      };
      wait(c.alignedAfterMs);
      check("centred stage", c.alignedAfterMs > 1000);
      Player::instance().stage()->setAlign(flash::display::StageAlign::TOP_LEFT);
      Player::instance().runFrames(1);
      check("aligned top left", c.alignedAfterMs > 1000);
      wait(1500);
      check("the icon has slid", true);
      GameSystemManager::instance()->removeChild(screen);
    }
  }
}

// Every device, held as a record asks (landscape, or upright for portrait),
// with no, four and six cached games: the screen covers the device's whole
// screen, and the icon, the tiles and the play button lie on it, centred
// across it, one under the other, with the button where the player can tap
// it. MOSSGATE_START_SCREEN_TABLE=1 prints where each part lies (screen
// pixels: left, top, right, bottom).
TEST_F(DefaultInitializerTest, OnEveryDeviceEitherWayUpEveryPartIsOnTheScreen) {
  const bool print = std::getenv("MOSSGATE_START_SCREEN_TABLE") != nullptr;
  auto box = [](const flash::geom::Rectangle& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.0f %4.0f %4.0f %4.0f", r.x, r.y, r.x + r.width, r.y + r.height);
    return std::string(text);
  };
  if (print)
    std::printf("%-11s %-9s %5s %9s | %-19s | %-19s | %-19s\n", "device", "aspect", "games", "screen", "icon",
                "tiles", "play button");
  for (const auto& device : flash::system::DeviceProfile::names()) {
    for (const char* aspect : {"landscape", "portrait"}) {
      const bool portrait = std::string(aspect) == "portrait";
      for (const int games : {0, 4, 6}) {
        SCOPED_TRACE(device + ", " + aspect + ", " + std::to_string(games) + " games");
        useDevice(device, aspect);
        auto stage = Player::instance().stage();
        // The screen the stage is really shown on, turned as the record asks.
        const double sw = stage->fullScreenWidth(), sh = stage->fullScreenHeight();
        EXPECT_EQ(sw < sh, portrait);
        auto screen = show(cachedGames(games));
        // The start-up hook aligns the stage top left a frame later; the icon slides up in 1 s.
        wait(34);
        stage->setAlign(flash::display::StageAlign::TOP_LEFT);
        wait(1500);

        const auto inside = [&](const char* what, const flash::geom::Rectangle& r) {
          EXPECT_GE(r.x, -0.5) << what;
          EXPECT_GE(r.y, -0.5) << what;
          EXPECT_LE(r.x + r.width, sw + 0.5) << what;
          EXPECT_LE(r.y + r.height, sh + 0.5) << what;
          EXPECT_NEAR(r.x + r.width / 2, sw / 2, std::max(1.0, GameUtils::stageToScreenWidth(1))) << what;
        };
        expectCoversTheScreen(*screen, sw, sh);
        const auto icon = onScreen(*screen->iconHolderView());
        inside("icon", icon);

        const int shown = games == 0 ? 0 : games == 4 ? 4 : portrait ? 6 : 5;
        ASSERT_EQ(tiles(*screen), shown);
        flash::geom::Rectangle list, button;
        if (shown) {
          auto tileList = screen->gameListSprite();
          list = onScreen(*tileList->getChildAt(0));
          for (int i = 1; i < shown; ++i) list = list.unite(onScreen(*tileList->getChildAt(i)));
          // One row, or two rows of three: the grid (its widest row) centred on the screen.
          const auto last = onScreen(*tileList->getChildAt(shown - 1));
          EXPECT_EQ(last.y > list.y + 1, portrait) << "rows";
          inside("tiles", list);
          EXPECT_LT(icon.y + icon.height, list.y) << "the icon above the tiles";
          button = onScreen(*screen->playButtonView());
          inside("play button", button);
          EXPECT_LT(list.y + list.height, button.y) << "the button under the tiles";
          // The player taps it, where it shows, once the game is ready.
          screen->setGameIsReady();
          wait(1100);
          const auto at = stage->screenMatrix().inverted().transform(
              {button.x + button.width / 2, button.y + button.height / 2});
          Player::instance().mouseDown(at.x, at.y);
          Player::instance().mouseUp(at.x, at.y);
          EXPECT_EQ(plays, 1) << "the play button does not take the tap";
        } else {
          // Without games the icon stays in the middle and the screen leaves when the game is ready.
          EXPECT_NEAR(icon.y + icon.height / 2, sh / 2 - screen->iconDiameter() / 2.0, 1);
          screen->setGameIsReady();
          EXPECT_EQ(plays, 1);
        }
        if (print)
          std::printf("%-11s %-9s %5d %4.0fx%-4.0f | %s | %s | %s\n", device.c_str(), aspect, games, sw, sh,
                      box(icon).c_str(), shown ? box(list).c_str() : "                   ",
                      shown ? box(button).c_str() : "");
        plays = 0;
        if (screen->parent()) GameSystemManager::instance()->removeChild(screen);
      }
    }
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

TEST_F(DefaultInitializerTest, TheGamesOwnIconFillsTheRing) {
  // The game's record carries its icon; the symbol library decodes it at start-up.
  quillhaven::core::GameResourceManager::reset();
  quillhaven::core::GameResourceManager::setConfig(quillhaven::core::GameResourceManager::defaultConfig());
  quillhaven::core::GameResourceManager::instance();
  for (int i = 0; i < 10 && !quillhaven::core::GameResourceManager::instance().isLoaded(); ++i) wait(100);
  const auto bitmap = quillhaven::core::GameConfig::instance().iconBitmap;
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width(), bitmap->height());
  EXPECT_GE(bitmap->width(), 256) << "sharp at the largest ring (ipad-retina: 460 px)";

  for (const char* device : {"iphone5", "ipad"}) {
    SCOPED_TRACE(device);
    useDevice(device);
    auto screen = show(Value::null());
    wait(100);
    // Inside the ring (clear of its border) the picture has colour; the
    // background and an empty ring are grey.
    auto stage = Player::instance().stage();
    cairo_surface_t* image = flash::backend::Renderer::instance().renderScreenImage(*stage);
    ASSERT_TRUE(image);
    cairo_surface_flush(image);
    const auto ring = onScreen(*screen->iconHolderView());
    const double cx = ring.x + ring.width / 2, cy = ring.y + ring.height / 2;
    const double r = screen->iconDiameter() * 0.4;
    const auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int inside = 0, coloured = 0;
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); y += 2)
      for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); x += 2) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        const int red = (px >> 16) & 255, green = (px >> 8) & 255, blue = px & 255;
        ++inside;
        if (std::max({red, green, blue}) - std::min({red, green, blue}) > 12) ++coloured;
      }
    cairo_surface_destroy(image);
    ASSERT_GT(inside, 100);
    EXPECT_GT(coloured, inside / 2) << coloured << " of " << inside << " pixels have colour";
    GameSystemManager::instance()->removeChild(screen);
  }
}

TEST_F(DefaultInitializerTest, TheShellMakesItForAStartDelay) {
  installDefaultInitializer();
  ASSERT_TRUE(ShellHooks::createDefaultInitializer);
  auto made = ShellHooks::createDefaultInitializer();
  EXPECT_TRUE(std::dynamic_pointer_cast<PortwrightDefaultInitializer>(made));
}

}  // namespace
