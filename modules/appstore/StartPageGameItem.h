#pragma once
// One tile of the start screen's promoted games: the game's icon (the
// library's default icon until the real one has been downloaded), darkened
// while pressed; a press released within 200 ms opens the game's link, or
// its store page when it has none, and sends "AppStore_ShowApp".
//
// The icon is fetched over HTTP when the tile's game is set and shown only
// when it is a PNG, JPEG or GIF picture; a failed or unusable download
// leaves the default icon.

#include <limits>
#include <memory>

#include "modules/appstore/GameItemModel.h"
#include "shell/ui/SpriteBase.h"

namespace flash::display {
class Bitmap;
class Loader;
class Shape;
}  // namespace flash::display
namespace flash::events {
class MouseEvent;
}

namespace quillhaven::modules::appstore {

class StartPageGameItem : public core::SpriteBase {
  FLASH_CLASS()
 public:
  // A press released this many ms or more after it opens nothing.
  static constexpr double TAP_MS = 200;

  StartPageGameItem();
  ~StartPageGameItem() override;

  const GameItemPtr& data() const { return _data; }
  void setData(const GameItemPtr& value);

  void relayout() override;

  // The parts, for tests and tools.
  const std::shared_ptr<flash::display::Bitmap>& defaultIconBitmap() const { return defaultIcon; }
  const std::shared_ptr<flash::display::Loader>& iconLoader() const { return icon; }
  const std::shared_ptr<flash::display::Shape>& highlightShape() const { return highlight; }

 private:
  void init();
  void onIconLoaded(flash::events::Event& e);
  void onMouse(flash::events::MouseEvent& e);
  void openGame();

  std::shared_ptr<flash::display::Bitmap> defaultIcon;
  std::shared_ptr<flash::display::Loader> icon;
  std::shared_ptr<flash::display::Shape> highlight;
  GameItemPtr _data;
  double pressTime = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace quillhaven::modules::appstore
