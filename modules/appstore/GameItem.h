#pragma once
// One game in the store window's list: a card with the game's icon, its
// name and a "free" or "sale" badge, drawn once into a picture (and again
// when the icon arrives). A press released within 200 ms opens the game's
// link, or its store page without one, and sends "AppStore2_ShowApp"; a
// press that dragged the list opens nothing.
//
// The icon is fetched the first time the row reaches the stage, and shown
// only when it is a PNG, JPEG or GIF picture; until then, and when it
// fails, the card shows the default icon. Decoded icons are kept by address
// (UIData::icons): a row made again for a game whose icon is kept draws it
// at once, without a download.

#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "modules/appstore/GameItemModel.h"
#include "shell/ui/SpriteBase.h"

namespace flash::display {
class Bitmap;
class BitmapData;
class Loader;
class Shape;
}  // namespace flash::display
namespace flash::events {
class MouseEvent;
}

namespace quillhaven::modules::appstore {

class GameItem : public core::SpriteBase {
  FLASH_CLASS()
 public:
  static constexpr double TAP_MS = 200;
  // The card's drawing, before it is scaled to the row.
  static constexpr double CARD_WIDTH = 120;
  static constexpr double CARD_HEIGHT = 54;
  // The card is drawn at this many times its size.
  static constexpr double CARD_SCALE = 3;
  // The icon's side on the card.
  static constexpr double ICON_SIZE = 50;
  // A name is drawn with at most this many characters (a longer one ends in
  // an ellipsis): the card shows two short lines of it.
  static constexpr size_t NAME_CHARS = 200;

  GameItem();
  ~GameItem() override;

  const GameItemPtr& data() const { return _data; }
  // A different game is drawn at once; the same one again changes nothing.
  void setData(const GameItemPtr& value);

  void relayout() override;

  // The parts, for tests and tools.
  const std::shared_ptr<flash::display::Bitmap>& card() const { return content; }
  const std::shared_ptr<flash::display::Loader>& iconLoader() const { return icon; }
  // The icon the card draws: downloaded or kept; null while it shows the default.
  const std::shared_ptr<flash::display::BitmapData>& iconPicture() const { return iconPicture_; }
  const std::shared_ptr<flash::display::Shape>& highlightShape() const { return highlight; }
  // How many times the card has been drawn.
  int renderCount() const { return renders_; }
  // The name as the card shows it.
  const std::string& drawnName() const { return drawnName_; }
  // Whether the card shows the sale badge (else the free one).
  bool showsSaleBadge() const { return _data && !_data->isFree(); }

 private:
  void init();
  void onItemAddedToStage(flash::events::Event& e);
  void onIconLoaded(flash::events::Event& e);
  void render();
  void onMouse(flash::events::MouseEvent& e);
  bool pressDragged() const;
  void openGame();

  std::shared_ptr<flash::display::Shape> highlight;
  std::shared_ptr<flash::display::Loader> icon;
  std::shared_ptr<flash::display::Bitmap> content;
  std::shared_ptr<flash::display::BitmapData> iconPicture_;
  GameItemPtr _data;
  double pressTime = std::numeric_limits<double>::quiet_NaN();
  int renders_ = 0;
  std::string drawnName_;
};

}  // namespace quillhaven::modules::appstore
