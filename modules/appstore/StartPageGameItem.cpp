/*
 * Builds the start screen's game tiles from the store's cached list and turns a short press on one
 * into opening its game. install() gives the shell a callback that reads the cache, creates the
 * tiles and hands each its game, which starts the icon download. A tile stacks the default icon,
 * the loaded icon and the highlight, and relayout() stretches them to the tile's size. The
 * loader's INIT event and the mouse events drive the tile from then on.
 */
#include "modules/appstore/StartPageGameItem.h"

#include "modules/appstore/DataManager.h"
#include "modules/appstore/StoreLinks.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Loader.h"
#include "platform/display/Shape.h"
#include "platform/events/MouseEvent.h"
#include "platform/net/URLRequest.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameIO.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"
#include "shell/ShellWiring.h"

namespace quillhaven::modules::appstore {

using flash::display::Bitmap;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;

flash::ClassInfo& StartPageGameItem::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<StartPageGameItem>(
                                   "com.quillhaven.modules.appstore::StartPageGameItem", &SpriteBase::classInfo())
                                   .build();
  return ci;
}

std::vector<std::shared_ptr<StartPageGameItem>> StartPageGameItem::cachedTiles(size_t most) {
  const flash::Value data = core::GameIO::load(DataManager::CACHE_KEY, false);
  // This minimum counts raw entries, the later one only those that parse: 4 entries of which 3 are
  // unreadable pass here but leave 1 game, and no tiles. `most` is applied last, so it can't make
  // a list fail either minimum.
  if (!data.isArray() || data.length() < MIN_CACHED) return {};
  std::vector<GameItemPtr> games;
  for (size_t i = 0; i < data.length(); ++i)
    if (GameItemPtr game = DataManager::parseGameItem(data.at(i))) games.push_back(std::move(game));
  if (games.size() < MIN_GAMES) return {};
  std::vector<std::shared_ptr<StartPageGameItem>> tiles;
  for (size_t i = 0; i < games.size() && i < most; ++i) {
    auto tile = std::make_shared<StartPageGameItem>();
    tile->setData(games[i]);
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

void StartPageGameItem::install() {
  core::ShellHooks::startPageTiles = [](size_t most) {
    auto tiles = cachedTiles(most);
    // A vector of pointers to tiles doesn't convert to one of base pointers, so the pointers are
    // copied across.
    return std::vector<std::shared_ptr<core::SpriteBase>>(tiles.begin(), tiles.end());
  };
}

StartPageGameItem::StartPageGameItem() { init(); }

StartPageGameItem::~StartPageGameItem() {
  // The loader is shared through iconLoader() and may outlive the tile, so the listener bound to
  // this tile is taken off.
  icon->contentLoaderInfo()->removeEventListener(Event::INIT, Listener(this, &StartPageGameItem::onIconLoaded));
}

void StartPageGameItem::init() {
  std::shared_ptr<flash::display::BitmapData> picture;
  auto& resources = core::GameResourceManager::instance();
  if (resources.isLoaded())
    picture = resources.drawToBitmap(resources.getResource(core::GameResourceName::DEFAULT_ICON));
  // Made even without a picture, so that relayout() and onIconLoaded() can use defaultIcon without
  // a null check.
  defaultIcon = std::make_shared<Bitmap>(picture, flash::display::PixelSnapping::AUTO, true);
  addChild(defaultIcon);

  icon = std::make_shared<flash::display::Loader>();
  // Set before setData() can start a load, so that the first icon is already decoded within the
  // box.
  icon->setDecodeLimits(UIData::iconLimits(UIData::TILE_ICON_BOX));
  icon->contentLoaderInfo()->addEventListener(Event::INIT, Listener(this, &StartPageGameItem::onIconLoaded));
  icon->setVisible(false);
  icon->setMouseEnabled(false);
  icon->setMouseChildren(false);
  addChild(icon);

  highlight = std::make_shared<flash::display::Shape>();
  highlight->graphics().beginFill(0x333333, 0.3);
  // The size here is nominal: relayout() scales the shape to the tile, so at 100 x 100 the corner
  // rounding doubles too.
  highlight->graphics().drawRoundRect(0, 0, 50, 50, 20);
  highlight->graphics().endFill();
  highlight->setVisible(false);
  addChild(highlight);

  addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &StartPageGameItem::onMouse));
  addEventListener(MouseEvent::MOUSE_UP, Listener(this, &StartPageGameItem::onMouse));
  addEventListener(MouseEvent::MOUSE_OUT, Listener(this, &StartPageGameItem::onMouse));
  invalidate();
}

void StartPageGameItem::setData(const GameItemPtr& value) {
  // Setting the same item again starts no second download.
  if (value == _data) return;
  _data = value;
  if (_data && _data->icon && !_data->icon->empty()) icon->load(flash::net::URLRequest::make(*_data->icon));
}

void StartPageGameItem::onIconLoaded(Event&) {
  if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(icon->content())) {
    bitmap->setSmoothing(true);
    // INIT can come again after another setData(), when the default icon is already off the tile.
    if (defaultIcon->parent()) removeChild(defaultIcon);
  }
  invalidate();
}

void StartPageGameItem::relayout() {
  // The tile's own hit area: the loaded icon below it takes no input.
  graphics().clear();
  // Alpha 0 shows nothing, yet the filled area still takes mouse events.
  graphics().beginFill(0, 0);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
  if (icon->content()) {
    icon->setWidth(_width);
    icon->setHeight(_height);
    icon->setVisible(true);
  }
  defaultIcon->setWidth(_width);
  defaultIcon->setHeight(_height);
  highlight->setWidth(_width);
  highlight->setHeight(_height);
}

// A press at 1000 ms released at 1150 opens the game (150 < 200); released at 1200 it doesn't.
void StartPageGameItem::onMouse(MouseEvent& e) {
  if (e.type() == MouseEvent::MOUSE_DOWN) {
    pressTime = flash::utils::getTimer();
    highlight->setVisible(true);
  } else if (e.type() == MouseEvent::MOUSE_UP) {
    // No press before (NaN) opens nothing either.
    if (flash::utils::getTimer() - pressTime < TAP_MS) openGame();
    highlight->setVisible(false);
  } else if (e.type() == MouseEvent::MOUSE_OUT) {
    // A release outside the tile sends no MOUSE_UP here, so leaving it has to lift the shade.
    highlight->setVisible(false);
  }
}

void StartPageGameItem::openGame() {
  if (_data) StoreLinks::openGame(*_data, "AppStore_ShowApp", true);
}

}  // namespace quillhaven::modules::appstore
