/*
 * Draws a store row as one flattened picture and handles taps on it. init() builds a hidden icon
 * loader, the bitmap that shows the card and a press highlight. render() composes icon, badge and
 * name off screen and draws them into a new picture for that bitmap; it runs when the data changes
 * and again when an icon turns up, from the kept icons or from the loader. Set the data before the
 * row reaches the stage, because the icon is looked up once, at that moment.
 */
#include "modules/appstore/GameItem.h"

#include "modules/appstore/StoreLinks.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Loader.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/net/URLRequest.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"
#include "platform/utils/Scheduler.h"
#include "shell/ui/ScrollPanel.h"

namespace quillhaven::modules::appstore {

using flash::display::Bitmap;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;

flash::ClassInfo& GameItem::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameItem>("com.quillhaven.modules.appstore::GameItem", &SpriteBase::classInfo()).build();
  return ci;
}

GameItem::GameItem() {
  init();
  setCacheAsBitmap(true);
}

GameItem::~GameItem() {
  // The loader is handed out by iconLoader() and may outlive the row, so its listener is removed
  // here; the others sit on the row itself and go with it.
  icon->contentLoaderInfo()->removeEventListener(Event::INIT, Listener(this, &GameItem::onIconLoaded));
}

void GameItem::init() {
  icon = std::make_shared<flash::display::Loader>();
  // Decoded no larger than the card draws it.
  icon->setDecodeLimits(UIData::iconLimits(static_cast<int>(ICON_SIZE * CARD_SCALE)));
  icon->contentLoaderInfo()->addEventListener(Event::INIT, Listener(this, &GameItem::onIconLoaded));
  icon->setMouseEnabled(false);
  icon->setMouseChildren(false);
  // The card draws the icon; the loader itself, at the picture's own size,
  // would stick out of the row.
  icon->setVisible(false);
  addChild(icon);

  content = std::make_shared<Bitmap>(nullptr, flash::display::PixelSnapping::AUTO, true);
  addChild(content);

  highlight = std::make_shared<flash::display::Shape>();
  highlight->graphics().beginFill(0x333333, 0.2);
  // The size is nominal: relayout() stretches the shape to the row.
  highlight->graphics().drawRect(0, 0, 100, 100);
  highlight->graphics().endFill();
  highlight->setVisible(false);
  addChild(highlight);

  addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &GameItem::onMouse));
  addEventListener(MouseEvent::MOUSE_UP, Listener(this, &GameItem::onMouse));
  addEventListener(MouseEvent::MOUSE_OUT, Listener(this, &GameItem::onMouse));
  setScreenWidth(UIData::itemWidth);
  setScreenHeight(UIData::itemHeight);
  addEventListener(Event::ADDED_TO_STAGE, Listener(this, &GameItem::onItemAddedToStage));
}

void GameItem::onItemAddedToStage(Event&) {
  removeEventListener(Event::ADDED_TO_STAGE, Listener(this, &GameItem::onItemAddedToStage));
  invalidate();
  if (iconPicture_ || !_data || !_data->icon || _data->icon->empty()) return;
  // A row made again as the list scrolls back finds its icon kept.
  if (auto kept = UIData::icons.find(*_data->icon)) {
    iconPicture_ = kept;
    render();
    return;
  }
  icon->load(flash::net::URLRequest::make(*_data->icon));
}

void GameItem::onIconLoaded(Event&) {
  invalidate();
  // Content that is not a bitmap leaves iconPicture_ null, so the redraw below shows the default
  // icon again.
  if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(icon->content())) {
    bitmap->setSmoothing(true);
    iconPicture_ = bitmap->bitmapData();
    UIData::icons.put(icon->contentLoaderInfo()->url(), iconPicture_);
  }
  render();
}

void GameItem::setData(const GameItemPtr& value) {
  // Compares pointers, so a record changed in place and set again is not redrawn.
  if (value == _data) return;
  _data = value;
  render();
}

void GameItem::render() {
  if (!_data) return;
  ++renders_;
  // The card's white ground is the picture's own fill (below): drawn as a
  // shape it would only leave a card-sized bitmap in the renderer's cache of
  // vector art, for a sprite that is thrown away at once.
  auto card = std::make_shared<flash::display::Sprite>();

  auto picture = std::make_shared<Bitmap>(iconPicture_ ? iconPicture_ : UIData::defaultIcon,
                                         flash::display::PixelSnapping::AUTO, true);
  picture->setX(2);
  picture->setY(2);
  picture->setWidth(ICON_SIZE);
  picture->setHeight(ICON_SIZE);
  card->addChild(picture);
  const double iconRight = 2 + ICON_SIZE, iconBottom = 2 + ICON_SIZE;

  auto badge = std::make_shared<Bitmap>(_data->isFree() ? UIData::freeBadge : UIData::saleBadge,
                                        flash::display::PixelSnapping::AUTO, true);
  badge->setHeight(18);
  // Keeps a proportion of 70 to 24.5: at height 18 the width is about 51.4.
  badge->setWidth(18 / 24.5 * 70);
  badge->setX(iconRight + 4);
  badge->setY(iconBottom - 18 - 2);
  card->addChild(badge);

  auto name = std::make_shared<flash::text::TextField>();
  name->setDefaultTextFormat(std::make_shared<flash::text::TextFormat>("Arial", 11, 0x3D3D3D));
  name->setWordWrap(true);
  name->setX(iconRight + 4);
  name->setY(0);
  // The name starts at x 56, so its width is 120 - 56 - 2 = 62. The badge lies at y 32, so the
  // height below is 54 - 0 - 32 + 10 = 32 and the name's box ends where the badge begins.
  name->setWidth(CARD_WIDTH - name->x() - 2);
  name->setHeight(CARD_HEIGHT - name->y() - badge->y() + 10);
  drawnName_ = flash::text::shortened(_data->name.value_or(""), NAME_CHARS);
  name->setText(drawnName_);
  card->addChild(name);

  // A 360 by 162 picture filled with opaque white; the same scale in the matrix below makes the
  // 120 by 54 card fill it exactly.
  auto picture3 = std::make_shared<flash::display::BitmapData>(
      static_cast<int>(CARD_WIDTH * CARD_SCALE), static_cast<int>(CARD_HEIGHT * CARD_SCALE), true, 0xFFFFFFFF);
  picture3->draw(*card, flash::geom::Matrix{CARD_SCALE, 0, 0, CARD_SCALE, 0, 0}, true);
  content->setBitmapData(picture3);
  content->setSmoothing(true);
  invalidate();
}

void GameItem::relayout() {
  content->setWidth(_width);
  content->setHeight(_height);
  highlight->setWidth(_width);
  highlight->setHeight(_height);
}

// Asks the nearest ScrollPanel above the row. Panels further out are not consulted, and without
// one the press does not count as a drag.
bool GameItem::pressDragged() const {
  for (auto* p = parentRaw(); p; p = p->parentRaw())
    if (auto* panel = dynamic_cast<core::ScrollPanel*>(p)) return panel->dragging();
  return false;
}

// A press at 1000 ms released at 1150 is a tap; released at 1200 it is not, since the gap must be
// under TAP_MS. The highlight goes on release either way, and also when the pointer leaves the
// row.
void GameItem::onMouse(MouseEvent& e) {
  if (e.type() == MouseEvent::MOUSE_DOWN) {
    pressTime = flash::utils::getTimer();
    highlight->setVisible(true);
  } else if (e.type() == MouseEvent::MOUSE_UP) {
    // No press before (NaN) opens nothing, nor does a press that scrolled the list.
    if (flash::utils::getTimer() - pressTime < TAP_MS && !pressDragged()) openGame();
    highlight->setVisible(false);
  } else if (e.type() == MouseEvent::MOUSE_OUT) {
    highlight->setVisible(false);
  }
}

// A tap on a row that has no data yet does nothing.
void GameItem::openGame() {
  if (_data) StoreLinks::openGame(*_data, "AppStore2_ShowApp", true);
}

}  // namespace quillhaven::modules::appstore
