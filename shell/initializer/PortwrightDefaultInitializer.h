#pragma once
// The start screen shown when a start delay is configured: the application's
// icon in a circle on a dark radial background, with a ring that fills while
// the game gets ready (90 % in 8 s, 100 % in the next 10 s).
//
// When the store's cache (the first games of the last store list) holds at
// least four entries of which two or more can be read, the screen also
// shows them as tiles (one row of up to five in landscape, else up to two
// rows of three, centred by the widest row; the store makes them, through
// ShellHooks::startPageTiles) with a play button under them: once the game is ready the
// ring completes, the button fades in, and the player enters the game by
// tapping it. Without promoted games the screen leaves as soon as the game
// is ready. Either way it removes itself and then dispatches "toPlayGame".

#include <array>
#include <memory>
#include <vector>

#include "shell/initializer/IGameInitializer.h"
#include "shell/ui/SpriteBase.h"

namespace flash::display {
class Shape;
class Sprite;
}  // namespace flash::display
namespace flash::events {
class Event;
class MouseEvent;
}  // namespace flash::events

namespace quillhaven::core {
class UIBase;
}

namespace quillhaven::core::initializer {

class PortwrightDefaultInitializer : public SpriteBase, public IGameInitializer {
  FLASH_CLASS()
 public:
  // Builds the screen and starts the ring's fill (what the game manager gets).
  static std::shared_ptr<PortwrightDefaultInitializer> create();
  // The screen without its tweens (the ring's fill, the icon's slide).
  PortwrightDefaultInitializer();
  ~PortwrightDefaultInitializer() override;

  void relayout() override;

  // The ring's fill, 0 to 1; setting a larger value draws the arc on to it.
  double progress() const { return _progress; }
  void setProgress(double value);

  // How far the icon has slid up over the tiles, 0 to 1 (the tween engine
  // drives it when there are tiles).
  double iconLift() const { return _iconLift; }
  void setIconLift(double value);

  void setGameIsReady() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  // The parts, for tests and tools (null when not shown).
  const std::shared_ptr<flash::display::Sprite>& gameListSprite() const { return gameList; }
  const std::shared_ptr<UIBase>& playButtonView() const { return playButton; }
  const std::shared_ptr<SpriteBase>& iconHolderView() const { return iconHolder; }
  int iconDiameter() const { return iconSize; }

 private:
  // Where the stage lies on the device's screen: the screen pixels of the
  // stage's origin and of one stage unit, and the screen's size.
  using Placement = std::array<double, 6>;
  static Placement currentPlacement();

  void init();
  // Places every part for the stage's present placement.
  void layout();
  // A point given in screen pixels, in this screen's own coordinates.
  flash::geom::Point fromScreen(double x, double y) const;
  // The icon's centre in screen pixels, between its place without tiles and its place over them.
  double iconScreenY() const;
  // Puts the icon's centre at the middle of the screen's width and at iconScreenY().
  void placeIcon();
  void onExitFrame(flash::events::Event& e);
  void loadGameList();
  void buildGameList(const std::vector<std::shared_ptr<SpriteBase>>& tiles);
  void onPlayClick(flash::events::MouseEvent& e);
  void leave();

  int iconSize = 0;
  std::shared_ptr<UIBase> background;
  std::shared_ptr<SpriteBase> iconHolder;
  std::shared_ptr<flash::display::Shape> iconBorder;
  std::shared_ptr<flash::display::Sprite> gameList;
  std::shared_ptr<UIBase> playButton;
  double _progress = 0;
  double _iconLift = 0;
  Placement placedFor{};
};

// Makes the default start screen the game manager's choice for a start delay.
void installDefaultInitializer();

}  // namespace quillhaven::core::initializer
