#pragma once
// One tile of the start screen's promoted games: the game's icon (the
// library's default icon until the real one has been downloaded), darkened
// while pressed; a press released within 200 ms opens the game's link, or
// its store page when it has none, and sends "AppStore_ShowApp".
//
// The icon is fetched over HTTP when the tile's game is set and shown only
// when it is a PNG, JPEG or GIF picture; a failed or unusable download
// leaves the default icon.

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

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

  // Fewer cached entries than this show no games on the start screen, and
  // so do fewer readable games than MIN_GAMES.
  static constexpr size_t MIN_CACHED = 4;
  static constexpr size_t MIN_GAMES = 2;

  // The start screen's tiles: the games of the store's cache (DataManager::
  // CACHE_KEY) that can be read, at most `most`; none when the cache holds
  // fewer than MIN_CACHED entries or fewer than MIN_GAMES readable games.
  static std::vector<std::shared_ptr<StartPageGameItem>> cachedTiles(size_t most);
  // Makes cachedTiles the start screen's source of tiles (ShellHooks::startPageTiles).
  static void install();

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
