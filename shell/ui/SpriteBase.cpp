#include "shell/ui/SpriteBase.h"

#include "platform/events/Event.h"
#include "shell/GameUtils.h"

namespace quillhaven::core {

using flash::events::Event;
using flash::events::Listener;

flash::ClassInfo& SpriteBase::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<SpriteBase>("com.quillhaven.core.ui::SpriteBase", &Sprite::classInfo())
          .prop("screenX", &SpriteBase::screenX, &SpriteBase::setScreenX)
          .prop("screenY", &SpriteBase::screenY, &SpriteBase::setScreenY)
          .prop("screenWidth", &SpriteBase::screenWidth, &SpriteBase::setScreenWidth)
          .prop("screenHeight", &SpriteBase::screenHeight, &SpriteBase::setScreenHeight)
          .method("relayout", &SpriteBase::relayout)
          .build();
  return ci;
}

SpriteBase::SpriteBase() { addEventListener(Event::ADDED_TO_STAGE, Listener(this, &SpriteBase::onAddedToStage)); }

SpriteBase::~SpriteBase() = default;

// NaN differs from everything, itself included, so the first assignment and
// every assignment of NaN take.
void SpriteBase::setWidth(double w) {
  if (w != _width) {
    _width = w;
    invalidate();
  }
}

void SpriteBase::setHeight(double h) {
  if (h != _height) {
    _height = h;
    invalidate();
  }
}

void SpriteBase::setScreenWidth(double v) {
  if (v != _screenWidth) {
    _screenWidth = v;
    setWidth(GameUtils::screenToStageWidth(v));
  }
}

void SpriteBase::setScreenHeight(double v) {
  if (v != _screenHeight) {
    _screenHeight = v;
    setHeight(GameUtils::screenToStageHeight(v));
  }
}

// Screen positions are stage positions; they are brought into the parent's
// space through the sprite's own transform with its x (or y) at 0.
void SpriteBase::setScreenX(double v) {
  if (v != _screenX) {
    _screenX = v;
    flash::geom::Point p{GameUtils::screenToStageX(v), 0};
    setX(0);
    setX(globalToLocal(p).x);
  }
}

void SpriteBase::setScreenY(double v) {
  if (v != _screenY) {
    _screenY = v;
    flash::geom::Point p{0, GameUtils::screenToStageY(v)};
    setY(0);
    setY(globalToLocal(p).y);
  }
}

void SpriteBase::invalidate() {
  if (_invalid) return;
  _invalid = true;
  addEventListener(Event::EXIT_FRAME, Listener(this, &SpriteBase::onExitFrame));
}

void SpriteBase::relayout() {
  Sprite::setWidth(_width);
  Sprite::setHeight(_height);
}

void SpriteBase::onAddedToStage(Event&) {
  removeEventListener(Event::ADDED_TO_STAGE, Listener(this, &SpriteBase::onAddedToStage));
  invalidate();
}

void SpriteBase::onExitFrame(Event&) {
  if (!_invalid) return;
  _invalid = false;
  removeEventListener(Event::EXIT_FRAME, Listener(this, &SpriteBase::onExitFrame));
  relayout();
}

}  // namespace quillhaven::core
