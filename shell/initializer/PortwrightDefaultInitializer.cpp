#include "shell/initializer/PortwrightDefaultInitializer.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/events/Event.h"
#include "platform/events/MouseEvent.h"
#include "platform/tween/TweenLite.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::core::initializer {

using flash::Value;
using flash::display::Shape;
using flash::display::Sprite;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::tween::TweenLite;

namespace {
// Each step of the ring's arc, as a share of the circle.
constexpr double kArcStep = 0.002;
// The play button's drawing is this many times as wide as it is high.
constexpr double kPlayButtonAspect = 2.6544444444444446;
}  // namespace

flash::ClassInfo& PortwrightDefaultInitializer::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<PortwrightDefaultInitializer>("com.quillhaven.core.initializer::PortwrightDefaultInitializer",
                                                        &SpriteBase::classInfo())
          .prop("progress", &PortwrightDefaultInitializer::progress, &PortwrightDefaultInitializer::setProgress)
          .prop("iconLift", &PortwrightDefaultInitializer::iconLift, &PortwrightDefaultInitializer::setIconLift)
          .method("setGameIsReady", &PortwrightDefaultInitializer::setGameIsReady)
          .build();
  return ci;
}

PortwrightDefaultInitializer::PortwrightDefaultInitializer() { init(); }

PortwrightDefaultInitializer::~PortwrightDefaultInitializer() = default;

void PortwrightDefaultInitializer::init() {
  setName("defaultInitializer");
  const int sw = static_cast<int>(GameInfo::screenWidth());
  const int sh = static_cast<int>(GameInfo::screenHeight());
  iconSize = static_cast<int>(std::min(sw, sh) * 0.3);

  auto shape = std::make_shared<Shape>();
  shape->graphics().beginGradientFill("radial", {0x444444, 0x222222}, {1, 1}, {0, 255},
                                      flash::geom::Matrix::translation(sw * 0.5, sh * 0.5 - iconSize));
  shape->graphics().drawRect(0, 0, std::max(sw, sh), std::min(sw, sh));
  shape->graphics().endFill();
  if (sw < sh) {
    shape->setRotation(90);
    shape->setX(shape->x() + shape->width());
    auto turned = std::make_shared<Sprite>();
    turned->addChild(shape);
    background = std::make_shared<UIBase>(turned);
  } else {
    background = std::make_shared<UIBase>(shape);
  }
  addChild(background);

  iconHolder = std::make_shared<SpriteBase>();
  auto icon = std::make_shared<flash::display::Bitmap>(GameConfig::instance().iconBitmap,
                                                       flash::display::PixelSnapping::AUTO, true);
  icon->setHeight(iconSize * 1.1);
  icon->setWidth(iconSize * 1.1);
  icon->setX(-icon->width() * 0.5);
  icon->setY(-icon->width() * 0.5);
  iconHolder->addChild(icon);

  auto mask = std::make_shared<Shape>();
  mask->graphics().beginFill(0xFF0000, 1);
  mask->graphics().drawCircle(0, 0, iconSize * 0.5);
  mask->graphics().endFill();
  icon->setMask(mask);
  iconHolder->addChild(mask);

  iconBorder = std::make_shared<Shape>();
  iconBorder->graphics().lineStyle(5, 0xDADADA, 1);
  iconBorder->graphics().drawCircle(0, 0, iconSize * 0.5);
  iconBorder->setFilters({std::make_shared<flash::filters::BlurFilter>(2, 2, 2)});
  iconHolder->addChild(iconBorder);
  addChild(iconHolder);

  setProgress(0);
  loadGameList();
  layout();
  // The stage's alignment or scale mode may change while the screen is up
  // (the start-up hook sets them a frame after the screen was made): each
  // frame, before it is drawn, the screen follows.
  addEventListener(Event::EXIT_FRAME, Listener(this, &PortwrightDefaultInitializer::onExitFrame));
}

std::shared_ptr<PortwrightDefaultInitializer> PortwrightDefaultInitializer::create() {
  auto screen = std::make_shared<PortwrightDefaultInitializer>();
  // The ring fills on its own while the game gets ready: to 90 % in 8 s, then
  // on to the full circle over the next 10 s.
  TweenLite::to(screen, 8, Value::object({{"progress", Value(0.9)}}));
  TweenLite::to(screen, 10, Value::object({{"progress", Value(1)}, {"delay", Value(8)}, {"overwrite", Value(false)}}));
  // With promoted games the icon slides up over the tiles in 1 s.
  if (screen->gameList)
    TweenLite::to(screen, 1, Value::object({{"iconLift", Value(1)}, {"overwrite", Value(false)}}));
  return screen;
}

void PortwrightDefaultInitializer::relayout() { layout(); }

PortwrightDefaultInitializer::Placement PortwrightDefaultInitializer::currentPlacement() {
  return {GameUtils::stageToScreenX(0),     GameUtils::stageToScreenY(0),  GameUtils::stageToScreenWidth(1),
          GameUtils::stageToScreenHeight(1), GameInfo::screenWidth(),       GameInfo::screenHeight()};
}

flash::geom::Point PortwrightDefaultInitializer::fromScreen(double x, double y) const {
  return globalToLocal({GameUtils::screenToStageX(x), GameUtils::screenToStageY(y)});
}

// Everything is placed in screen pixels and brought onto the stage as the
// stage is shown now: the screen itself first (its origin at the device
// screen's top left corner), then its parts inside it, centred on the
// device's screen rather than on the stage, which may sit off-centre on it.
void PortwrightDefaultInitializer::layout() {
  placedFor = currentPlacement();
  const double sw = GameInfo::screenWidth(), sh = GameInfo::screenHeight();
  setScreenY(0);
  setScreenX(0);
  reapplyScreenValues();
  background->setScreenHeight(sh);
  background->setScreenWidth(sw);
  background->reapplyScreenValues();

  // The holder is scaled to the icon's size; its place is set on its parent's
  // axes (a screen position given to the scaled sprite would be divided by
  // its scale).
  iconHolder->setScreenHeight(iconSize);
  iconHolder->setScreenWidth(iconSize);
  iconHolder->reapplyScreenValues();
  iconHolder->SpriteBase::relayout();
  placeIcon();

  if (!gameList) return;
  const bool landscape = GameConfig::instance().aspectRatio == "landscape";
  const double density = GameInfo::densityScale;
  const double gap = density * (landscape ? 10 : 8);
  double right = 0, bottom = 0;
  for (int i = 0; i < gameList->numChildren(); ++i) {
    auto* tile = dynamic_cast<SpriteBase*>(gameList->getChildAt(i).get());
    if (!tile) continue;
    tile->reapplyScreenValues();
    double x, y;
    if (landscape) {
      x = i * (tile->width() + GameUtils::screenToStageWidth(gap));
      y = 0;
    } else {
      const int column = i % 3, row = i / 3;
      x = column * (tile->width() + GameUtils::screenToStageWidth(gap));
      y = row * (tile->height() + GameUtils::screenToStageHeight(gap + density * 6));
    }
    tile->setX(x);
    tile->setY(y);
    // The widest row's right edge: with four or five tiles in rows of three
    // the last tile's edge would leave the first row hanging off the screen.
    right = std::max(right, static_cast<double>(static_cast<int>(x + tile->width())));
    bottom = static_cast<int>(y + tile->height());
  }
  // The list's top a little above the screen's middle, its width (up to the
  // widest row's right edge) centred.
  const flash::geom::Point top = fromScreen(sw * 0.5, sh * 0.5 - (landscape ? 30 : 10) * density);
  gameList->setY(top.y);
  gameList->setX(top.x - right * 0.5);

  // The play button under the tiles, kept 10 px above the screen's bottom.
  playButton->reapplyScreenValues();
  playButton->setY(bottom + gameList->y() + GameUtils::screenToStageHeight(density * 30));
  const double screenBottom = fromScreen(0, sh).y;
  if (screenBottom < playButton->y() + playButton->height())
    playButton->setY(screenBottom - playButton->height() - GameUtils::screenToStageHeight(density * 10));
  playButton->setScreenX(sw * 0.5 - playButton->screenWidth() * 0.5);
  playButton->reapplyScreenValues();
}

double PortwrightDefaultInitializer::iconScreenY() const {
  const double sh = GameInfo::screenHeight();
  const double rest = sh * 0.5 - iconSize * 0.5;
  if (!gameList) return rest;
  const bool landscape = GameConfig::instance().aspectRatio == "landscape";
  const int lifted = static_cast<int>(sh * 0.5 - iconSize * 0.5 - (landscape ? 50 : 30) * GameInfo::densityScale);
  return rest + (lifted - rest) * _iconLift;
}

void PortwrightDefaultInitializer::placeIcon() {
  const flash::geom::Point centre = fromScreen(GameInfo::screenWidth() * 0.5, iconScreenY());
  iconHolder->setX(centre.x);
  iconHolder->setY(centre.y);
}

void PortwrightDefaultInitializer::setIconLift(double value) {
  _iconLift = std::clamp(value, 0.0, 1.0);
  placeIcon();
}

void PortwrightDefaultInitializer::onExitFrame(Event&) {
  if (currentPlacement() != placedFor) layout();
}

void PortwrightDefaultInitializer::setProgress(double value) {
  auto& g = iconBorder->graphics();
  g.lineStyle(7, 0xFF9900, 1);
  const double r = iconSize * 0.5;
  if (value == 0) {
    g.moveTo(0, -r);
  } else if (value >= _progress) {
    for (double p = _progress; p <= value; p += kArcStep) {
      const double theta = 2 * M_PI * p - M_PI / 2;
      g.lineTo(std::cos(theta) * r, std::sin(theta) * r);
    }
  }
  _progress = value;
}

void PortwrightDefaultInitializer::loadGameList() {
  if (!ShellHooks::startPageTiles) return;
  const bool landscape = GameConfig::instance().aspectRatio == "landscape";
  auto tiles = ShellHooks::startPageTiles(landscape ? 5 : 6);
  if (!tiles.empty()) buildGameList(tiles);
}

void PortwrightDefaultInitializer::buildGameList(const std::vector<std::shared_ptr<SpriteBase>>& tiles) {
  const bool landscape = GameConfig::instance().aspectRatio == "landscape";
  const double density = GameInfo::densityScale;
  const int tileSize = static_cast<int>(GameInfo::screenWidth() * (landscape ? 0.6 / 5 : 0.7 / 3));
  const size_t count = std::min(tiles.size(), size_t{landscape ? 5u : 6u});

  // Tiles in one row (landscape) or rows of three; layout() places them.
  gameList = std::make_shared<Sprite>();
  gameList->setName("gameList");
  for (size_t i = 0; i < count; ++i) {
    const auto& tile = tiles[i];
    tile->setScreenWidth(tileSize);
    tile->setScreenHeight(tileSize);
    gameList->addChild(tile);
  }
  addChild(gameList);

  auto& resources = GameResourceManager::instance();
  playButton = std::make_shared<UIBase>(resources.isLoaded() ? resources.getResource(GameResourceName::APP_STORE_PLAY)
                                                             : nullptr);
  playButton->setName("playButton");
  playButton->addEventListener(MouseEvent::CLICK, Listener(this, &PortwrightDefaultInitializer::onPlayClick));
  playButton->setVisible(false);
  playButton->setScreenHeight(density * 80 * GameInfo::uiScale);
  playButton->setScreenWidth(playButton->screenHeight() * kPlayButtonAspect);
  addChild(playButton);
  invalidate();
}

void PortwrightDefaultInitializer::setGameIsReady() {
  if (playButton) {
    playButton->setVisible(true);
    playButton->setAlpha(0);
    TweenLite::to(playButton, 1, Value::object({{"alpha", Value(1)}}));
    TweenLite::to(std::static_pointer_cast<flash::ScriptObject>(shared_from_this()), 1,
                  Value::object({{"progress", Value(1)}}));
  } else {
    leave();
  }
}

void PortwrightDefaultInitializer::onPlayClick(MouseEvent&) { leave(); }

void PortwrightDefaultInitializer::leave() {
  removeEventListener(Event::EXIT_FRAME, Listener(this, &PortwrightDefaultInitializer::onExitFrame));
  auto self = shared_from_this();
  if (auto p = parent()) p->removeChild(std::static_pointer_cast<flash::display::DisplayObject>(self));
  dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PLAY, false, false));
}

void installDefaultInitializer() {
  ShellHooks::createDefaultInitializer = []() -> std::shared_ptr<IGameInitializer> {
    return PortwrightDefaultInitializer::create();
  };
}

}  // namespace quillhaven::core::initializer
