// The store's views on the fixture store (eight games, two promotions,
// icons served over HTTP): the start-page tiles, the rows, the promotion
// panel, the window and the module around it.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/ModuleEvent.h"
#include "modules/appstore/AppStoreLogo.h"
#include "modules/appstore/GameItem.h"
#include "modules/appstore/GameList.h"
#include "modules/appstore/IconCache.h"
#include "modules/appstore/InGameAppStore.h"
#include "modules/appstore/PromotPanel.h"
#include "modules/appstore/StartPageGameItem.h"
#include "platform/core/Json.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecodeQueue.h"
#include "platform/display/Loader.h"
#include "platform/backend/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/net/URLLoader.h"
#include "platform/tween/TweenLite.h"
#include "shell/GameUtils.h"
#include "shell/ui/ScrollPanel.h"
#include "shell/ui/UIBase.h"
#include "tests/modules/StoreFixture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/SlowPictures.h"
#include "bench/ProcMemory.h"
#include "bench/StoreBudget.h"

using flash::display::Bitmap;
using flash::runtime::Player;
using quillhaven::core::GameInfo;
using quillhaven::core::GameUtils;
using quillhaven::core::ScrollPanel;
using quillhaven::core::TimerUtil;
using quillhaven::modules::ModuleEvent;
using quillhaven::modules::appstore::AppStoreLogo;
using quillhaven::modules::appstore::DataManager;
using quillhaven::modules::appstore::GameItem;
using quillhaven::modules::appstore::GameItemModel;
using quillhaven::modules::appstore::GameItemPtr;
using quillhaven::modules::appstore::GameList;
using quillhaven::modules::appstore::IconCache;
using quillhaven::modules::appstore::InGameAppStore;
using quillhaven::modules::appstore::PromotPanel;
using quillhaven::modules::appstore::StartPageGameItem;
using quillhaven::modules::appstore::UIData;

namespace {

const std::string kStorePage = GameUtils::appStorePagePrefix;

// A w x h PNG of one colour (0x336699), made by the decoder's library.
std::string png(int w, int h) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  EXPECT_TRUE(saved);
  std::string out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

GameItemPtr gameWith(const std::string& json) { return DataManager::parseGameItem(flash::json::parse(json)); }

std::shared_ptr<flash::display::Stage> stage() { return Player::instance().stage(); }

class StoreViews : public mossgate::testing::StoreFixture {
 protected:
  // A press at a stage point, released `ms` later at the same point.
  static void tap(double x, double y, double ms) {
    Player::instance().mouseDown(x, y);
    wait(ms);
    Player::instance().mouseUp(x, y);
  }
  static std::vector<std::string> links() { return flash::net::navigatedURLs(); }

  // Serves at `path`, and loads, a store of a game for each of `icons` (at
  // least one): game i named "G<i>", of id i, with that icon (none when it
  // is empty); and a promotion of each of `images`: promotion i opening the
  // game "P<i>" of id 100 + i. The addresses are paths on the server.
  bool loadStoreOf(const std::string& path, const std::vector<std::string>& images,
                   std::vector<std::string> icons = {""}) {
    std::string doc = R"({"games":[)";
    for (size_t i = 0; i < icons.size(); ++i)
      doc += std::string(i ? "," : "") + R"({"name":"G)" + std::to_string(i) + R"(","id":")" + std::to_string(i) +
             (icons[i].empty() ? "" : R"(","icon":")" + server->url(icons[i])) + R"("})";
    doc += R"(],"promots":[)";
    for (size_t i = 0; i < images.size(); ++i)
      doc += std::string(i ? "," : "") + R"({"image":")" + server->url(images[i]) + R"(","game":{"name":"P)" +
             std::to_string(i) + R"(","id":")" + std::to_string(100 + i) + R"("}})";
    server->reply(path, doc + "]}", "application/json");
    return loadStore(path);
  }
};

// ---- start-page tiles ----

TEST_F(StoreViews, ATileOpensItsGameOnlyOnAPressShorterThan200Ms) {
  struct Case {
    double ms;
    bool opens;
  };
  for (const Case c : {Case{0, true}, Case{150, true}, Case{199, true}, Case{200, false}, Case{250, false}}) {
    SCOPED_TRACE(c.ms);
    flash::net::clearNavigatedURLs();
    sent.clear();
    auto tile = std::make_shared<StartPageGameItem>();
    tile->setData(gameWith(R"({"name":"Tide Clock","id":1000000012})"));
    tile->setWidth(80);
    tile->setHeight(80);
    stage()->addChild(tile);
    wait(40);
    tap(40, 40, c.ms);
    EXPECT_EQ(links(), c.opens ? std::vector<std::string>{kStorePage + "1000000012"} : std::vector<std::string>{});
    EXPECT_EQ(sent, c.opens ? std::vector<std::string>{"AppStore_ShowApp Tide Clock 1000000012"}
                            : std::vector<std::string>{});
    EXPECT_FALSE(tile->highlightShape()->visible());
    stage()->removeChild(tile);
  }
}

TEST_F(StoreViews, ATileOpensItsLinkBeforeItsStorePageAndNothingWithoutAPress) {
  auto tile = std::make_shared<StartPageGameItem>();
  tile->setData(gameWith(R"({"name":"Moonlit Attic","id":"15","url":"https://games.quillhaven.example/moon"})"));
  tile->setWidth(80);
  tile->setHeight(80);
  stage()->addChild(tile);
  wait(40);
  // A release without a press before it.
  Player::instance().mouseUp(40, 40);
  EXPECT_TRUE(links().empty());
  Player::instance().mouseDown(40, 40);
  EXPECT_TRUE(tile->highlightShape()->visible());
  Player::instance().mouseUp(40, 40);
  EXPECT_EQ(links(), std::vector<std::string>{"https://games.quillhaven.example/moon"});
}

TEST_F(StoreViews, ATileShowsItsDownloadedIconOrKeepsTheDefault) {
  struct Case {
    const char* icon;
    bool shown;
  };
  for (const Case c : {Case{"/store/icons/tide.png", true}, Case{"/store/icons/broken.png", false},
                       Case{"/store/icons/missing.png", false}}) {
    SCOPED_TRACE(c.icon);
    auto tile = std::make_shared<StartPageGameItem>();
    auto game = gameWith(R"({"name":"X","id":"1"})");
    game->icon = server->url(c.icon);
    tile->setData(game);
    tile->setData(game);  // the same game again loads nothing more
    tile->setWidth(64);
    tile->setHeight(64);
    stage()->addChild(tile);
    runUntil([&] { return !tile->iconLoader()->loading(); }, 5000);
    wait(100);
    EXPECT_EQ(requestsFor(c.icon), 1);
    EXPECT_EQ(tile->iconLoader()->content() != nullptr, c.shown);
    EXPECT_EQ(tile->iconLoader()->visible(), c.shown);
    EXPECT_EQ(tile->defaultIconBitmap()->parent() != nullptr, !c.shown);
    if (c.shown) {
      EXPECT_DOUBLE_EQ(tile->iconLoader()->width(), 64);
    }
    // A tile is tapped the same with either icon.
    flash::net::clearNavigatedURLs();
    tap(32, 32, 10);
    EXPECT_EQ(links().size(), 1u);
    stage()->removeChild(tile);
  }
}

// The start-page tiles and the store logo decode icons within their box;
// one over the icon pixel cap is never decoded and leaves the default.
TEST_F(StoreViews, TilesAndTheLogoDecodeIconsWithinTheirBox) {
  const int cap = static_cast<int>(std::sqrt(static_cast<double>(UIData::MAX_ICON_PIXELS)));
  server->reply("/big/large.png", png(1024, 1024), "image/png");
  server->reply("/big/over.png", png(cap + 1, cap), "image/png");
  const std::string icons[] = {server->url("/big/large.png"), server->url("/big/over.png")};
  const int box = UIData::TILE_ICON_BOX;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(icons[i]);
    auto tile = std::make_shared<StartPageGameItem>();
    auto game = gameWith(R"({"name":"X","id":"1"})");
    game->icon = icons[i];
    tile->setData(game);
    stage()->addChild(tile);
    ASSERT_TRUE(runUntil([&] { return !tile->iconLoader()->loading(); }, 10000));
    auto bitmap = std::dynamic_pointer_cast<Bitmap>(tile->iconLoader()->content());
    EXPECT_EQ(bitmap ? bitmap->bitmapData()->width() : 0, i == 0 ? box : 0);
    EXPECT_EQ(tile->defaultIconBitmap()->parent() != nullptr, i == 1);
    stage()->removeChild(tile);
  }
  server->reply("/big.json", R"([{"name":"A","icon":")" + icons[0] + R"("},{"name":"B","icon":")" + icons[1] + R"("}])",
                "application/json");
  ASSERT_TRUE(loadStore("/big.json"));
  auto logo = std::make_shared<AppStoreLogo>();
  stage()->addChild(logo);
  ASSERT_EQ(logo->loaders().size(), 2u);
  ASSERT_TRUE(runUntil([&] { return !logo->loaders()[0]->loading() && !logo->loaders()[1]->loading(); }, 10000));
  auto first = std::dynamic_pointer_cast<Bitmap>(logo->loaders()[0]->content());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bitmapData()->width(), box);
  EXPECT_FALSE(logo->loaders()[1]->content());
}

// ---- the rows of the store window ----

class StoreRows : public StoreViews {
 protected:
  void SetUp() override {
    StoreViews::SetUp();
    UIData::prepare();
  }
  std::shared_ptr<GameItem> row(const std::string& json) {
    auto r = std::make_shared<GameItem>();
    r->setData(gameWith(json));
    return r;
  }
};

TEST_F(StoreRows, TheBadgeFollowsThePrice) {
  struct Case {
    const char* game;
    bool sale;
  };
  for (const Case c :
       {Case{R"({"name":"a"})", false}, Case{R"({"price":null})", false}, Case{R"({"price":0})", false},
        Case{R"({"price":"abc"})", false}, Case{R"({"price":0.99})", true}, Case{R"({"price":"1.5"})", true}}) {
    SCOPED_TRACE(c.game);
    EXPECT_EQ(row(c.game)->showsSaleBadge(), c.sale);
  }
  // The two badges are different pictures: the card of a sale row differs.
  auto free = row(R"({"name":"Same"})"), sale = row(R"({"name":"Same","price":2})");
  ASSERT_TRUE(free->card()->bitmapData());
  EXPECT_NE(free->card()->bitmapData()->getPixel32(56 * 3 + 20, 32 * 3 + 20),
            sale->card()->bitmapData()->getPixel32(56 * 3 + 20, 32 * 3 + 20));
}

TEST_F(StoreRows, ANameIsDrawnWithAtMostWhatTheCardCanShow) {
  const std::string dots = "\xE2\x80\xA6";
  const size_t most = GameItem::NAME_CHARS;
  struct Case {
    std::string name;
    std::string drawn;
  } cases[] = {
      {"Lantern Lane", "Lantern Lane"},
      {std::string(most, 'm'), std::string(most, 'm')},
      {std::string(most + 1, 'm'), std::string(most - 1, 'm') + dots},
      {std::string(10000, 'm'), std::string(most - 1, 'm') + dots},
  };
  for (const auto& c : cases) {
    auto r = row(R"({"name":")" + c.name + R"(","id":"7"})");
    EXPECT_EQ(r->drawnName(), c.drawn) << c.name.size();
    // The game keeps its whole name (its analytics and links use it).
    EXPECT_EQ(r->data()->name, c.name);
    EXPECT_TRUE(r->card()->bitmapData()) << c.name.size();
  }
}

TEST_F(StoreRows, TheSameGameAgainDoesNotRedraw) {
  auto r = row(R"({"name":"A"})");
  EXPECT_EQ(r->renderCount(), 1);
  r->setData(r->data());
  EXPECT_EQ(r->renderCount(), 1);
  r->setData(gameWith(R"({"name":"A"})"));
  EXPECT_EQ(r->renderCount(), 2);
  EXPECT_EQ(r->card()->bitmapData()->width(), 360);
  EXPECT_EQ(r->card()->bitmapData()->height(), 162);
}

TEST_F(StoreRows, TheIconIsFetchedWhenTheRowFirstReachesTheStage) {
  auto r = row(R"({"name":"Lantern Lane","id":"11"})");
  auto game = std::make_shared<GameItemModel>(*r->data());
  game->icon = server->url("/store/icons/lantern.png");
  r->setData(game);
  wait(100);
  EXPECT_EQ(requestsFor("/store/icons/lantern.png"), 0);
  const int before = r->renderCount();
  stage()->addChild(r);
  ASSERT_TRUE(runUntil([&] { return r->renderCount() > before; }, 5000));
  EXPECT_TRUE(r->iconLoader()->content());
  EXPECT_FALSE(r->iconLoader()->visible());  // drawn into the card, not shown at its own size
  stage()->removeChild(r);
  stage()->addChild(r);
  wait(100);
  EXPECT_EQ(requestsFor("/store/icons/lantern.png"), 1);
}

// Icons are decoded at the size the card draws them (50 units at three
// times); one whose header declares more pixels than the cap is never
// decoded, and the card keeps the default icon.
TEST_F(StoreRows, IconsAreDecodedAtTheSizeTheyAreDrawn) {
  const int cap = static_cast<int>(std::sqrt(static_cast<double>(UIData::MAX_ICON_PIXELS)));
  struct Case {
    int width, height;
    int decodedWidth, decodedHeight;  // 0: refused
  };
  const Case cases[] = {
      {600, 600, 150, 150}, {100, 100, 100, 100}, {600, 300, 300, 150}, {cap, cap, 150, 150}, {cap + 1, cap, 0, 0}};
  const auto blank = row(R"({"name":"A"})");
  const uint32_t defaultPixel = blank->card()->bitmapData()->getPixel32(27 * 3, 27 * 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string path = "/icons/" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    server->reply(path, png(c.width, c.height), "image/png");
    auto r = row(R"({"name":"A","icon":")" + server->url(path) + "\"}");
    stage()->addChild(r);
    ASSERT_TRUE(runUntil([&] { return !r->iconLoader()->loading(); }, 10000));
    wait(100);
    auto bitmap = std::dynamic_pointer_cast<Bitmap>(r->iconLoader()->content());
    EXPECT_EQ(bitmap ? bitmap->bitmapData()->width() : 0, c.decodedWidth);
    const uint32_t pixel = r->card()->bitmapData()->getPixel32(27 * 3, 27 * 3);
    if (c.decodedWidth) {
      EXPECT_EQ(bitmap->bitmapData()->height(), c.decodedHeight);
      EXPECT_EQ(pixel & 0xFFFFFF, 0x336699u) << "the icon is drawn";
    } else {
      EXPECT_EQ(pixel, defaultPixel) << "the default icon stays";
    }
    stage()->removeChild(r);
  }
}

TEST_F(StoreRows, ARowOpensItsLinkOnATapAndNothingAfterADrag) {
  // Rows in a panel that can scroll: three rows of 100 units in 150.
  auto list = std::make_shared<flash::display::Sprite>();
  const char* games[] = {R"({"name":"A","id":"1","url":"https://a.example/"})", R"({"name":"B","id":"2"})",
                         R"({"name":"C","id":"3"})"};
  for (int i = 0; i < 3; ++i) {
    auto r = row(games[i]);
    r->setWidth(200);
    r->setHeight(100);
    r->setY(i * 100);
    r->relayout();
    list->addChild(r);
  }
  auto panel = std::make_shared<ScrollPanel>();
  panel->setWidth(200);
  panel->setHeight(150);
  panel->setContent(list);
  stage()->addChild(panel);
  wait(500);

  tap(50, 50, 100);
  EXPECT_EQ(links(), std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(sent, std::vector<std::string>{"AppStore2_ShowApp A 1"});

  // A quick flick up that starts and ends on the second row: the list moves, nothing opens.
  flash::net::clearNavigatedURLs();
  Player::instance().mouseDown(50, 140);
  wait(30);
  Player::instance().mouseMove(50, 110);
  Player::instance().mouseUp(50, 110);
  EXPECT_TRUE(links().empty());
  wait(500);
  EXPECT_GT(panel->position(), 0);

  // The next short tap opens again: the list is at its end, the third row under the pointer.
  EXPECT_EQ(panel->scrollContainer()->y(), -150);
  tap(50, 60, 50);
  EXPECT_EQ(links(), std::vector<std::string>{kStorePage + "3"});
}

// Only http and https addresses leave the game; anything else opens nothing.
TEST_F(StoreRows, ALinkThatIsNotHttpOpensNothing) {
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "itms-apps://x"}) {
    SCOPED_TRACE(url);
    flash::net::clearNavigatedURLs();
    auto r = row(std::string(R"({"name":"A","id":"1","url":")") + url + "\"}");
    r->setWidth(200);
    r->setHeight(100);
    stage()->addChild(r);
    wait(100);
    sent.clear();
    tap(50, 50, 50);
    EXPECT_EQ(sent, std::vector<std::string>{"AppStore2_ShowApp A 1"});  // the row was tapped
    EXPECT_TRUE(links().empty());
    stage()->removeChild(r);
  }
}

// ---- the promotion panel ----

class StorePromotions : public StoreViews {
 protected:
  void SetUp() override {
    StoreViews::SetUp();
    UIData::prepare();
  }
  void serveWithPromotions(int n) {
    std::string doc = R"({"games":[{"name":"G","id":"9"}],"promots":[)";
    for (int i = 0; i < n; ++i)
      doc += std::string(i ? "," : "") + R"({"image":")" + server->url("/store/promo/tides.png") +
             R"(","game":{"name":"P)" + std::to_string(i) + R"(","id":")" + std::to_string(100 + i) +
             R"(","url":"https://promo.example/"}})";
    server->reply("/promo.json", doc + "]}", "application/json");
    ASSERT_TRUE(loadStore("/promo.json"));
  }
};

TEST_F(StorePromotions, OnePromotionFadesInAndStays) {
  serveWithPromotions(1);
  auto panel = std::make_shared<PromotPanel>();
  stage()->addChild(panel);
  EXPECT_FALSE(TimerUtil::has(PromotPanel::TIMER_NAME));
  ASSERT_TRUE(runUntil([&] { return panel->loaders()[0]->content() != nullptr; }, 5000));
  wait(400);
  EXPECT_EQ(panel->shownImage(), panel->loaders()[0]);
  EXPECT_DOUBLE_EQ(panel->shownImage()->alpha(), 1);
  wait(20000);
  EXPECT_EQ(panel->shownImage(), panel->loaders()[0]);
  // The picture is sized to the panel.
  auto picture = panel->loaders()[0]->content();
  EXPECT_NEAR(picture->width(), panel->width(), 0.01);
  // A tap opens the promoted game's store page, never its link.
  Player::instance().mouseDown(10, 10);
  Player::instance().mouseUp(10, 10);
  EXPECT_EQ(links(), std::vector<std::string>{kStorePage + "100"});
  EXPECT_EQ(sent.back(), "AppStore2_ShowApp P0 100");
}

TEST_F(StorePromotions, ThreePromotionsRotateEvery7000Ms) {
  serveWithPromotions(3);
  auto panel = std::make_shared<PromotPanel>();
  stage()->addChild(panel);
  EXPECT_TRUE(TimerUtil::has(PromotPanel::TIMER_NAME));
  std::vector<int> shown;
  for (int turn = 0; turn < 5; ++turn) {
    wait(turn == 0 ? 1000 : 7000);
    ASSERT_TRUE(panel->shownImage());
    shown.push_back(panel->shownIndex());
    EXPECT_DOUBLE_EQ(panel->shownImage()->alpha(), 1);
    EXPECT_EQ(panel->numChildren(), 1);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1}));
  // Half-way through a change the old picture is fading out.
  wait(6050);
  const auto before = panel->shownImage();
  wait(100);
  EXPECT_EQ(panel->shownImage(), before);
  EXPECT_LT(before->alpha(), 1);
}

// Pictures are stretched to the panel and decoded no larger than its size
// on screen, each side on its own; one whose header declares more pixels
// than a store icon may have is never decoded and leaves an empty turn.
TEST_F(StorePromotions, PicturesAreDecodedAtThePanelsSizeAndOversizedOnesRefused) {
  struct Case {
    int width, height;
    bool decoded;
  };
  const Case cases[] = {{8191, 2048, false}, {2048, 2048, true}, {1600, 400, true},
                        {300, 60, true},     {600, 6000, true},  {4000, 100, true}};
  std::vector<std::string> images;
  for (size_t i = 0; i < std::size(cases); ++i) {
    images.push_back("/promo/" + std::to_string(i) + ".png");
    server->reply(images.back(), png(cases[i].width, cases[i].height), "image/png");
  }
  ASSERT_TRUE(loadStoreOf("/promos.json", images));
  auto panel = std::make_shared<PromotPanel>();
  stage()->addChild(panel);
  const double start = Player::instance().now();
  ASSERT_EQ(panel->loaders().size(), std::size(cases));
  const double boxWidth = panel->screenWidth(), boxHeight = panel->screenHeight();
  // Each picture in its turn, fetched while the one before showed.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Player::instance().advance(start + i * PromotPanel::INTERVAL_MS + 400 - Player::instance().now());
    ASSERT_EQ(panel->shownIndex(), static_cast<int>(i));
    const auto loader = panel->loaders()[i];
    ASSERT_TRUE(loader);
    ASSERT_EQ(panel->shownImage(), loader);
    ASSERT_TRUE(runUntil([&] { return !loader->loading(); }, 5000));
    auto bitmap = std::dynamic_pointer_cast<Bitmap>(loader->content());
    // The refused picture's turn comes and goes empty.
    ASSERT_EQ(bitmap != nullptr, c.decoded);
    if (!bitmap) continue;
    EXPECT_EQ(bitmap->bitmapData()->width(), std::min<int>(c.width, static_cast<int>(std::ceil(boxWidth))));
    EXPECT_EQ(bitmap->bitmapData()->height(), std::min<int>(c.height, static_cast<int>(std::ceil(boxHeight))));
    EXPECT_NEAR(bitmap->width(), panel->width(), 0.01);
    EXPECT_NEAR(bitmap->height(), panel->height(), 0.01);
  }
}

// The panel fetches only the picture on show and the next one, and holds a
// loader for those two only; a picture whose turn comes again is shown from
// the kept pictures without a download.
TEST_F(StorePromotions, OnlyThePictureOnShowAndTheNextAreFetched) {
  constexpr int kCount = 4;
  std::vector<std::string> images;
  for (int i = 0; i < kCount; ++i) {
    images.push_back("/promo/p" + std::to_string(i) + ".png");
    server->reply(images.back(), png(400 + i, 100), "image/png");
  }
  ASSERT_TRUE(loadStoreOf("/four.json", images));
  auto panel = std::make_shared<PromotPanel>();
  stage()->addChild(panel);
  const double start = Player::instance().now();
  auto fetched = [&] {
    std::string out;
    for (int i = 0; i < kCount; ++i) out += std::to_string(requestsFor("/promo/p" + std::to_string(i) + ".png"));
    return out;
  };
  auto held = [&] {
    std::string out;
    for (const auto& loader : panel->loaders()) out += loader ? "L" : "-";
    return out;
  };
  // Two turns round: each turn's picture shows, decoded, while the next is fetched.
  const char* expectFetched[] = {"1100", "1110", "1111", "1111", "1111", "1111", "1111", "1111"};
  const char* expectHeld[] = {"LL--", "-LL-", "--LL", "L--L", "LL--", "-LL-", "--LL", "L--L"};
  for (int turn = 0; turn < 2 * kCount; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    Player::instance().advance(start + turn * PromotPanel::INTERVAL_MS + 400 - Player::instance().now());
    ASSERT_TRUE(runUntil(picturesSettled, 5000));
    EXPECT_EQ(panel->shownIndex(), turn % kCount);
    EXPECT_EQ(fetched(), expectFetched[turn]);
    EXPECT_EQ(held(), expectHeld[turn]);
    auto bitmap = std::dynamic_pointer_cast<Bitmap>(panel->shownImage()->content());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bitmapData()->width(), 400 + turn % kCount);
    EXPECT_NEAR(bitmap->width(), panel->width(), 0.01);
  }
  // A tap opens the game of the picture on show.
  Player::instance().mouseDown(10, 10);
  Player::instance().mouseUp(10, 10);
  EXPECT_EQ(links(), std::vector<std::string>{kStorePage + "103"});
}

// However many promotions there are, the window decodes only the picture on
// show and the next one, and keeps decoded ones within the budget of its
// cache: on the largest screen, a store of 10 or 1000 promotions of 2000 x
// 1000 pixels, each at an address of its own, turned through a dozen
// pictures grows the peak resident set by less than the store's memory
// budget (that of the store's memory bench).
class StorePromotionCounts : public StoreViews, public ::testing::WithParamInterface<int> {};

TEST_P(StorePromotionCounts, OnlyThePicturesOnShowAndNextAreHeldWithinTheStoresBudget) {
  const int count = GetParam();
  useDevice(flash::system::DeviceProfile::named("ipad-retina"), "landscape");
  server->reply("/promo.png", png(2000, 1000), "image/png");
  std::vector<std::string> images;
  for (int i = 0; i < count; ++i) images.push_back("/promo.png?n=" + std::to_string(i));

  mossgate::bench::resetPeak();
  const long baseKb = mossgate::bench::statusKb("VmRSS");
  auto store = std::make_shared<InGameAppStore>();
  store->init();
  ASSERT_TRUE(loadStoreOf("/promos.json", images));
  store->open();
  const double start = Player::instance().now();
  const auto panel = store->window()->promotions();
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->loaders().size(), static_cast<size_t>(count));
  // A picture at the panel's size on this screen.
  const size_t pictureBytes = static_cast<size_t>(std::ceil(panel->screenWidth())) *
                              static_cast<size_t>(std::ceil(panel->screenHeight())) * 4;
  EXPECT_GT(pictureBytes, size_t(1) << 20);
  constexpr int kTurns = 12;
  int shown = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    Player::instance().advance(start + turn * PromotPanel::INTERVAL_MS + 400 - Player::instance().now());
    ASSERT_TRUE(runUntil(picturesSettled, 10000));
    ASSERT_EQ(panel->shownIndex(), turn % count);
    size_t held = 0, decoded = 0;
    for (const auto& loader : panel->loaders()) {
      held += loader != nullptr;
      decoded += loader && loader->content();
    }
    EXPECT_LE(held, 2u);
    EXPECT_LE(decoded, 2u);
    EXPECT_LE(UIData::promotions.bytes(), UIData::promotions.budget());
    EXPECT_LE(requestsFor("/promo.png"), turn + 2) << "only the picture on show and the next are fetched";
    shown += std::dynamic_pointer_cast<Bitmap>(panel->shownImage()->content()) != nullptr;
  }
  EXPECT_EQ(shown, kTurns);
  const double growthMb = static_cast<double>(mossgate::bench::statusKb("VmHWM") - baseKb) / 1024;
  RecordProperty("peak_rss_growth_MB", std::to_string(growthMb));
  if (!mossgate::testing::kAddressSanitizer) {
    EXPECT_LT(growthMb, mossgate::bench::kStoreBudgetMb);
  }
  store->close();
  wait(1000);
}

INSTANTIATE_TEST_SUITE_P(Promotions, StorePromotionCounts, ::testing::Values(10, 1000));

// ---- the store logo ----

TEST_F(StoreViews, TheLogoWaitsForTheDataThenRotatesTheFirstThreeIcons) {
  auto logo = std::make_shared<AppStoreLogo>();
  stage()->addChild(logo);
  auto card = std::dynamic_pointer_cast<flash::display::DisplayObjectContainer>(logo->card());
  ASSERT_TRUE(card);
  const int bare = card->numChildren();
  EXPECT_TRUE(logo->loaders().empty());
  EXPECT_FALSE(TimerUtil::has(AppStoreLogo::TIMER_NAME));

  ASSERT_TRUE(loadStore());  // eight games
  ASSERT_EQ(logo->loaders().size(), 3u);
  runUntil([&] { return !logo->loaders()[2]->loading(); }, 5000);
  for (const char* icon : {"lantern", "tide", "lighthouse"})
    EXPECT_EQ(requestsFor(std::string("/store/icons/") + icon + ".png"), 1) << icon;
  EXPECT_EQ(requestsFor("/store/icons/vault.png"), 0);

  // Each icon is fitted 2 units inside the frame, above the card's first child.
  auto frame = card->getChildByName("iconBorder_mc");
  ASSERT_TRUE(frame);
  auto first = logo->loaders()[0];
  EXPECT_DOUBLE_EQ(first->x(), frame->x() + 2);
  EXPECT_NEAR(first->width(), frame->width() - 4, 1e-9);
  EXPECT_EQ(card->getChildIndex(logo->shownIcon()), 1);
  EXPECT_EQ(card->numChildren(), bare + 1);

  std::vector<int> shown;
  const double start = Player::instance().now();
  for (int turn = 0; turn < 5; ++turn) {
    Player::instance().advance(start + 1000 + turn * 7000 - Player::instance().now());
    shown.push_back(logo->shownIndex());
    EXPECT_DOUBLE_EQ(logo->shownIcon()->alpha(), 1);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1}));
}

// ---- sizes, the window and the module ----

TEST_F(StoreViews, RowSizesFollowTheScreen) {
  UIData::prepare();
  EXPECT_EQ(UIData::itemWidth, 340);
  EXPECT_EQ(UIData::itemHeight, 153);
  useScreen(640, 1136, "portrait", 2);
  UIData::prepare();
  EXPECT_EQ(UIData::itemWidth, 240);
  EXPECT_EQ(UIData::itemHeight, 108);
  EXPECT_TRUE(UIData::defaultIcon);
  EXPECT_TRUE(UIData::freeBadge);
  EXPECT_TRUE(UIData::saleBadge);
}

TEST_F(StoreViews, SevenGamesFillFourLinesOfTwo) {
  std::string doc = "[";
  for (int i = 0; i < 7; ++i) doc += std::string(i ? "," : "") + R"({"name":"G)" + std::to_string(i) + R"("})";
  server->reply("/seven.json", doc + "]", "application/json");
  ASSERT_TRUE(loadStore("/seven.json"));
  UIData::prepare();
  auto window = std::make_shared<GameList>();
  window->relayout();
  EXPECT_EQ(window->gameCount(), 7u);
  const double gap = 5 * GameInfo::densityScale;
  const double stepX = GameUtils::screenToStageWidth(UIData::itemWidth + gap);
  const double stepY = GameUtils::screenToStageHeight(UIData::itemHeight + gap);
  // The list scrolls exactly to its last line.
  const double listHeight = 3 * stepY + GameUtils::screenToStageHeight(UIData::itemHeight);
  EXPECT_NEAR(window->scroller()->maxPosition(), std::max(0.0, listHeight - window->scroller()->height()), 1e-9);
  EXPECT_FALSE(window->promotions());
  // Each row, once its line is in view, stands at its place under its name.
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    window->scroller()->setPosition((i / 2) * stepY);
    wait(400);
    window->showRowsInView();
    auto r = window->rowAt(i);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name(), "game" + std::to_string(i));
    EXPECT_EQ(window->list()->getChildByName("game" + std::to_string(i)), r);
    EXPECT_EQ(r->data()->name, "G" + std::to_string(i));
    EXPECT_DOUBLE_EQ(r->x(), (i % 2) * stepX);
    EXPECT_DOUBLE_EQ(r->y(), (i / 2) * stepY);
  }
}

// Entries that are not games make no rows: the rows are the games, in order,
// and each opens its own page.
TEST_F(StoreViews, EntriesThatAreNotGamesMakeNoRows) {
  server->reply("/mixed.json", R"([null,{"name":"Lantern Lane","id":"11"},5,"x",[],{"name":"Tide","id":"12"}])",
                "application/json");
  ASSERT_TRUE(loadStore("/mixed.json"));
  UIData::prepare();
  auto window = std::make_shared<GameList>();
  window->relayout();
  EXPECT_EQ(window->gameCount(), 2u);
  EXPECT_EQ(window->list()->numChildren(), 2);
  ASSERT_TRUE(window->rowAt(0) && window->rowAt(1));
  EXPECT_EQ(window->rowAt(0)->data()->name, "Lantern Lane");
  EXPECT_EQ(window->rowAt(1)->data()->name, "Tide");
  stage()->addChild(window);
  window->open();
  wait(1000);
  for (int i = 0; i < 2; ++i) {
    const auto b = window->rowAt(i)->getBounds(stage().get());
    flash::net::clearNavigatedURLs();
    tap(b.x + b.width / 2, b.y + b.height / 2, 10);
    EXPECT_EQ(links(), std::vector<std::string>{kStorePage + (i ? "12" : "11")});
  }
}

TEST_F(StoreViews, TheListBackdropStartsBelowThePromotions) {
  ASSERT_TRUE(loadStore());
  UIData::prepare();
  auto with = std::make_shared<GameList>();
  with->relayout();
  ASSERT_TRUE(with->promotions());
  const double gv = GameUtils::screenToStageHeight(5 * GameInfo::densityScale);
  const double bodyTop = with->titleView()->height();
  EXPECT_DOUBLE_EQ(with->promotions()->y(), bodyTop + gv);
  EXPECT_DOUBLE_EQ(with->listBackdrop()->y(), bodyTop + gv + GameUtils::screenToStageHeight(UIData::itemHeight) + gv);
  EXPECT_DOUBLE_EQ(with->scroller()->y(), with->listBackdrop()->y() + gv);

  server->reply("/plain.json", R"([{"name":"A"},{"name":"B"}])", "application/json");
  DataManager::reset();
  ASSERT_TRUE(loadStore("/plain.json"));
  auto without = std::make_shared<GameList>();
  without->relayout();
  EXPECT_DOUBLE_EQ(without->listBackdrop()->y(), bodyTop + gv);
}

// The rows' icon cache holds at most its budget of pixels and lets go of
// the icon used longest ago first; one larger than the budget is not kept.
TEST(IconCache, HoldsAtMostItsBudgetDroppingTheIconUsedLongestAgo) {
  IconCache cache(3 * 100 * 100 * 4);
  auto icon = [](int w, int h = 100) { return std::make_shared<flash::display::BitmapData>(w, h, true, 0); };
  auto kept = [&](std::initializer_list<const char*> urls) {
    std::string out;
    for (const char* url : urls) out += cache.find(url) ? url : "-";
    return out;
  };
  for (const char* url : {"a", "b", "c"}) cache.put(url, icon(100));
  cache.put("a", icon(100));  // again: replaced, not counted twice
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 3u * 40000);
  ASSERT_EQ(kept({"b", "a"}), "ba");  // c is now the one used longest ago
  cache.put("d", icon(100));
  EXPECT_EQ(kept({"a", "b", "c", "d"}), "ab-d");
  cache.put("e", icon(100, 200));  // 80 000 bytes: the two used longest ago go
  EXPECT_EQ(kept({"a", "b", "d", "e"}), "--de");
  EXPECT_LE(cache.bytes(), cache.budget());
  cache.put("huge", icon(400));  // 160 000 bytes, more than the whole budget
  EXPECT_EQ(kept({"d", "e", "huge"}), "de-");
  cache.clear();
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(kept({"d", "e"}), "--");
}

class StoreModule : public StoreViews {
 protected:
  void SetUp() override {
    StoreViews::SetUp();
    store = std::make_shared<InGameAppStore>();
    for (const char* type : {ModuleEvent::READY, ModuleEvent::OPEN, ModuleEvent::CLOSE})
      store->addEventListener(type, flash::events::Listener::withToken(
                                        this, [this](flash::events::Event& e) { events.push_back(e.type()); }));
    store->init();
  }
  void TearDown() override {
    store.reset();
    StoreViews::TearDown();
  }
  std::shared_ptr<InGameAppStore> store;
  std::vector<std::string> events;
};

TEST_F(StoreModule, ReadyOnceTheGamesHaveArrived) {
  EXPECT_FALSE(store->isReady());
  ASSERT_TRUE(loadStore());
  EXPECT_TRUE(store->isReady());
  DataManager::instance().applyData(R"([{"name":"again"}])");
  EXPECT_EQ(events, std::vector<std::string>{ModuleEvent::READY});
}

TEST_F(StoreModule, NeverReadyWithoutGames) {
  server->reply("/empty.json", "[]", "application/json");
  EXPECT_FALSE(loadStore("/empty.json"));
  EXPECT_FALSE(store->isReady());
  EXPECT_TRUE(events.empty());
}

// Open, close twice while it closes, open again: one "close" per opening.
TEST_F(StoreModule, OpensOverTheGameAndClosesOnce) {
  ASSERT_TRUE(loadStore());
  sent.clear();
  store->open();
  store->open();
  ASSERT_TRUE(store->window());
  EXPECT_TRUE(store->isOpen());
  EXPECT_EQ(store->window()->stage(), stage());
  EXPECT_EQ(store->dimmer()->stage(), stage());
  EXPECT_EQ(events, (std::vector<std::string>{ModuleEvent::READY, ModuleEvent::OPEN}));
  // The close button shows only once the window is fully open.
  wait(500);
  EXPECT_FALSE(store->window()->closeButton->visible());
  wait(200);
  EXPECT_TRUE(store->window()->closeButton->visible());
  EXPECT_DOUBLE_EQ(store->window()->scaleX(), 1);

  store->close();
  wait(300);
  store->close();  // still closing
  EXPECT_TRUE(store->isOpen());
  wait(300);
  EXPECT_FALSE(store->isOpen());
  EXPECT_FALSE(store->dimmer()->stage());
  EXPECT_FALSE(store->window()->visible());
  EXPECT_FALSE(store->window()->scroller()->parent());
  wait(1000);
  EXPECT_EQ(events, (std::vector<std::string>{ModuleEvent::READY, ModuleEvent::OPEN, ModuleEvent::CLOSE}));
  store->close();
  wait(1000);
  EXPECT_EQ(events.size(), 3u);

  const auto window = store->window();
  store->open();
  EXPECT_EQ(store->window(), window);  // built once, reused
  EXPECT_EQ(sent, (std::vector<std::string>{"AppStore2_Init", "AppStore2_Open", "AppStore2_Close", "AppStore2_Init",
                                            "AppStore2_Open"}));
}

TEST_F(StoreModule, TheCloseButtonClosesIt) {
  ASSERT_TRUE(loadStore());
  store->open();
  wait(700);
  auto button = store->window()->closeButton;
  const auto r = button->getBounds(stage().get());
  Player::instance().mouseDown(r.x + r.width / 2, r.y + r.height / 2);
  Player::instance().mouseUp(r.x + r.width / 2, r.y + r.height / 2);
  wait(600);
  EXPECT_FALSE(store->isOpen());
  EXPECT_EQ(events.back(), ModuleEvent::CLOSE);
}

// A long list holds only the rows in view and a line either side: they are
// made as they scroll in and dropped as they leave, and no line in view is
// ever without its rows, while dragging, flinging or jumping to the end.
TEST_F(StoreModule, ALongListHoldsOnlyTheRowsInView) {
  std::string doc = "[";
  for (int i = 0; i < 2000; ++i)
    doc += std::string(i ? "," : "") + R"({"name":"G)" + std::to_string(i) + R"(","id":")" +
           std::to_string(5000 + i) + R"("})";
  server->reply("/long.json", doc + "]", "application/json");
  ASSERT_TRUE(loadStore("/long.json"));
  store->open();
  wait(700);
  const auto window = store->window();
  const auto panel = window->scroller();
  EXPECT_EQ(window->gameCount(), 2000u);
  const double stepY = GameUtils::screenToStageHeight(UIData::itemHeight + 5 * GameInfo::densityScale);
  const int most = (static_cast<int>(std::ceil(panel->height() / stepY)) + 3) * UIData::columns;
  int checks = 0;
  const auto everyLineInViewHasItsRows = [&](const std::string& when) {
    ++checks;
    const double top = -panel->scrollContainer()->y(), bottom = top + panel->height();
    EXPECT_LE(window->list()->numChildren(), most) << when;
    for (int line = std::max(0, static_cast<int>(std::floor(top / stepY))); line < 1000 && line * stepY < bottom;
         ++line)
      for (int i = line * 2; i < line * 2 + 2; ++i)
        if (!window->rowAt(i)) {
          ADD_FAILURE() << when << ": no row " << i << " in view (" << top << " to " << bottom << ")";
          return;
        }
  };
  everyLineInViewHasItsRows("open");
  EXPECT_FALSE(window->rowAt(40));

  // A slow drag up by most of the panel, then a quick flick: the list follows, then flies on.
  const auto b = panel->getBounds(stage().get());
  const double x = b.x + b.width / 2;
  Player::instance().mouseDown(x, b.y + b.height - 5);
  for (int k = 1; k <= 10; ++k) {
    Player::instance().mouseMove(x, b.y + b.height - 5 - k * (b.height - 10) / 10);
    Player::instance().runFrames(1);
    everyLineInViewHasItsRows("dragging " + std::to_string(k));
  }
  Player::instance().mouseUp(x, b.y + 5);
  EXPECT_GT(panel->position(), 0);
  Player::instance().mouseDown(x, b.y + b.height - 5);
  wait(20);
  Player::instance().mouseMove(x, b.y + 5);
  Player::instance().mouseUp(x, b.y + 5);
  for (int f = 0; f < 15; ++f) {
    Player::instance().runFrames(1);
    everyLineInViewHasItsRows("flung " + std::to_string(f));
  }
  EXPECT_FALSE(window->rowAt(0)) << "the first rows were dropped";

  // To the end and back, frame by frame.
  for (const double to : {panel->maxPosition(), 0.0}) {
    panel->setPosition(to);
    for (int f = 0; f < 15; ++f) {
      Player::instance().runFrames(1);
      everyLineInViewHasItsRows("to " + std::to_string(to) + ", frame " + std::to_string(f));
    }
    if (to > 0) {
      ASSERT_TRUE(window->rowAt(1999));
      EXPECT_FALSE(window->rowAt(0));
      // The last row is there to be tapped, under its name.
      auto last = window->list()->getChildByName("game1999");
      ASSERT_TRUE(last);
      const auto r = last->getBounds(stage().get());
      flash::net::clearNavigatedURLs();
      wait(100);
      tap(r.x + r.width / 2, r.y + r.height / 2, 10);
      EXPECT_EQ(links(), std::vector<std::string>{kStorePage + "6999"});
    }
  }
  EXPECT_TRUE(window->rowAt(0));
  EXPECT_FALSE(window->rowAt(1999));
  EXPECT_GT(checks, 40);
}

// While the window is closed the promotions go on turning and none is
// fetched; opened again, the picture on show is fetched and shows.
TEST_F(StoreModule, AClosedStoreFetchesNoPromotion) {
  constexpr int kCount = 20;
  server->reply("/promo.png", png(100, 50), "image/png");
  // Addresses of the same length: none is the start of another.
  auto address = [](int i) { return "/promo.png?n=" + std::to_string(100 + i); };
  std::vector<std::string> images;
  for (int i = 0; i < kCount; ++i) images.push_back(address(i));
  ASSERT_TRUE(loadStoreOf("/promos.json", images));
  store->open();
  wait(1000);
  ASSERT_TRUE(runUntil(picturesSettled, 5000));
  EXPECT_EQ(requestsFor("/promo.png"), 2);
  store->close();
  wait(1000);
  const auto panel = store->window()->promotions();
  const int shownBefore = panel->shownIndex();
  wait(5 * PromotPanel::INTERVAL_MS);
  EXPECT_EQ(panel->shownIndex(), shownBefore + 5) << "the pictures go on turning";
  EXPECT_EQ(requestsFor("/promo.png"), 2) << "and none is fetched";
  store->open();
  ASSERT_TRUE(runUntil([&] { return panel->shownImage() && panel->shownImage()->content(); }, 5000));
  ASSERT_TRUE(runUntil(picturesSettled, 5000));
  EXPECT_EQ(requestsFor("/promo.png"), 4) << "the picture on show and the next";
  EXPECT_EQ(requestsFor(address(panel->shownIndex())), 1);
}

// A store whose pictures are slow to decode (the rows' icons, the
// promotions and the logo's icons: interlaced PNGs of 16-bit samples and
// progressive JPEGs of 90 scans, a fifth of a second or more each) keeps
// drawing frames while they are decoded, and shows each once it is ready.
TEST_F(StoreModule, PicturesSlowToDecodeHoldUpNoFrame) {
  server->reply("/slow.png", mossgate::testing::interlacedPng16(2047), "image/png");
  server->reply("/slow.jpg", mossgate::testing::manyScanJpeg(2047), "image/jpeg");
  constexpr int kGames = 6, kPromotions = 2;
  // Each at an address of its own: none is found kept.
  auto slow = [](int i, const char* what) {
    return std::string(i % 2 ? "/slow.jpg?" : "/slow.png?") + what + "=" + std::to_string(i);
  };
  std::vector<std::string> icons, images;
  for (int i = 0; i < kGames; ++i) icons.push_back(slow(i, "icon"));
  for (int i = 0; i < kPromotions; ++i) images.push_back(slow(i, "promotion"));
  ASSERT_TRUE(loadStoreOf("/slow.json", images, icons));
  // Every frame that changed is drawn, as the window draws it.
  auto screen = std::shared_ptr<cairo_surface_t>(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, stage()->fullScreenWidth(), stage()->fullScreenHeight()),
      cairo_surface_destroy);
  int drawn = 0;
  Player::instance().setRenderHook([&] {
    cairo_t* cr = cairo_create(screen.get());
    flash::backend::Renderer::instance().renderStage(cr, *stage(), 1.0);
    cairo_destroy(cr);
    ++drawn;
    return false;
  });
  auto logo = std::make_shared<AppStoreLogo>();
  stage()->addChild(logo);
  store->open();
  const auto window = store->window();
  auto allShown = [&] {
    for (int i = 0; i < kGames; ++i)
      if (!window->rowAt(i) || !window->rowAt(i)->iconPicture()) return false;
    for (const auto& loader : logo->loaders())
      if (!loader->content()) return false;
    const auto& promoted = window->promotions()->shownImage();
    return promoted && promoted->content();
  };
  uint64_t framesWhileDecoding = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        if (flash::display::ImageDecodeQueue::instance().activeCount() > 0) ++framesWhileDecoding;
        return allShown();
      },
      30000));
  Player::instance().setRenderHook(nullptr);
  // Eleven decodes of a fifth of a second or more, two at a time: about a
  // second, thirty frames; a decode on the frame thread would leave none.
  EXPECT_GE(framesWhileDecoding, 10u);
  EXPECT_GT(drawn, 10);
  // Each card draws its icon's colour (0x336699, nearly so from the JPEG).
  auto near = [](uint32_t pixel, int shift, int want) { return std::abs(int((pixel >> shift) & 255) - want) <= 8; };
  for (int i = 0; i < kGames; ++i) {
    EXPECT_EQ(window->rowAt(i)->iconPicture()->width(), 150) << "icon " << i;
    const uint32_t pixel = window->rowAt(i)->card()->bitmapData()->getPixel32(27 * 3, 27 * 3);
    EXPECT_TRUE(near(pixel, 16, 0x33) && near(pixel, 8, 0x66) && near(pixel, 0, 0x99))
        << "icon " << i << ": " << std::hex << pixel;
  }
}

// Scrolling to the end of a 40-game list and back downloads each icon
// once: a row made again finds its icon kept and draws it at once, never
// the default icon while a download runs.
TEST_F(StoreModule, ScrollingBackShowsKeptIconsWithoutDownloadingThemAgain) {
  const int games = 40;
  std::string doc = "[";
  for (int i = 0; i < games; ++i) {
    const std::string path = "/icons/g" + std::to_string(i) + ".png";
    server->reply(path, png(60 + i, 60), "image/png");
    doc += std::string(i ? "," : "") + R"({"name":"G)" + std::to_string(i) + R"(","icon":")" + server->url(path) +
           R"("})";
  }
  server->reply("/forty.json", doc + "]", "application/json");
  ASSERT_TRUE(loadStore("/forty.json"));
  store->open();
  wait(700);
  const auto window = store->window();
  const auto panel = window->scroller();
  // Which icons a row has shown; a row made again for one of them must
  // show it in the frame it is made.
  std::vector<bool> seen(games);
  auto scrollTo = [&](double at) {
    panel->setPosition(at);
    Player::instance().runFrames(1);
    for (int i = 0; i < games; ++i)
      if (auto row = window->rowAt(i); row && seen[i] && !row->iconPicture())
        ADD_FAILURE() << "row " << i << " is back without its icon";
    ASSERT_TRUE(runUntil(picturesSettled, 10000));
    Player::instance().runFrames(1);
    for (int i = 0; i < games; ++i)
      if (auto row = window->rowAt(i); row && row->iconPicture()) seen[i] = true;
  };
  for (double at = 0; at < panel->maxPosition(); at += panel->height() / 2) scrollTo(at);
  scrollTo(panel->maxPosition());
  ASSERT_FALSE(window->rowAt(0)) << "the first rows were dropped on the way";
  for (double at = panel->maxPosition(); at > 0; at -= panel->height() / 2) scrollTo(at);
  scrollTo(0);
  ASSERT_TRUE(window->rowAt(0));
  int requests = 0;
  for (int i = 0; i < games; ++i) {
    const int n = requestsFor("/icons/g" + std::to_string(i) + ".png");
    EXPECT_EQ(n, 1) << "icon " << i;
    EXPECT_TRUE(seen[i]) << "icon " << i;
    requests += n;
  }
  EXPECT_EQ(requests, games) << "requests for " << games << " icons";
  // The row made again draws the kept picture: the icon's colour, not the default's.
  EXPECT_EQ(window->rowAt(0)->card()->bitmapData()->getPixel32(27 * 3, 27 * 3) & 0xFFFFFF, 0x336699u);
}

}  // namespace
