/*
 * Defers resizing to the end of the frame and turns screen pixels into the sprite's coordinates.
 * Size setters store the value and call invalidate(), which hooks EXIT_FRAME once; onExitFrame()
 * then unhooks and calls the virtual relayout(). Positions skip that path and are applied at once.
 */
#include "shell/ui/SpriteBase.h"

#include <cmath>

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
    placeX(v);
  }
}

void SpriteBase::setScreenY(double v) {
  if (v != _screenY) {
    _screenY = v;
    placeY(v);
  }
}

void SpriteBase::placeX(double screenX) {
  flash::geom::Point p{GameUtils::screenToStageX(screenX), 0};
  // globalToLocal() answers in the sprite's own space, so x must be 0 first. In an unscaled parent
  // at the origin, a target of 150 with x left at 100 would give 50.
  setX(0);
  setX(globalToLocal(p).x);
}

void SpriteBase::placeY(double screenY) {
  flash::geom::Point p{0, GameUtils::screenToStageY(screenY)};
  setY(0);
  setY(globalToLocal(p).y);
}

void SpriteBase::reapplyScreenValues() {
  // NaN marks a position not given yet and 0 a size not given yet; those are skipped, so values
  // set in stage units survive.
  if (!std::isnan(_screenX)) placeX(_screenX);
  if (!std::isnan(_screenY)) placeY(_screenY);
  if (_screenWidth != 0) setWidth(GameUtils::screenToStageWidth(_screenWidth));
  if (_screenHeight != 0) setHeight(GameUtils::screenToStageHeight(_screenHeight));
}

void SpriteBase::invalidate() {
  if (_invalid) return;
  _invalid = true;
  addEventListener(Event::EXIT_FRAME, Listener(this, &SpriteBase::onExitFrame));
}

void SpriteBase::relayout() {
  // The qualified calls reach the Sprite setters; the overrides here would find the size unchanged
  // and do nothing.
  Sprite::setWidth(_width);
  Sprite::setHeight(_height);
}

void SpriteBase::onAddedToStage(Event&) {
  // Runs for the first arrival only; after a later return to the stage, a layout needs its own
  // invalidate().
  removeEventListener(Event::ADDED_TO_STAGE, Listener(this, &SpriteBase::onAddedToStage));
  invalidate();
}

void SpriteBase::onExitFrame(Event&) {
  if (!_invalid) return;
  // Cleared before relayout(), so an invalidate() made during it registers again instead of being
  // lost.
  _invalid = false;
  removeEventListener(Event::EXIT_FRAME, Listener(this, &SpriteBase::onExitFrame));
  relayout();
}

}  // namespace quillhaven::core
