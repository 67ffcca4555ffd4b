#pragma once
// A sprite that keeps its size in stage units (the design units of the
// game's stage) and applies it in a deferred relayout, and that can be
// placed and sized in screen pixels.
//
// relayout() runs once at the end of a frame in which the size changed or
// invalidate() was called, and once after the sprite first reaches the
// stage. Views that lay out children override relayout() and nothing else.

#include <limits>

#include "platform/display/Sprite.h"

namespace quillhaven::core {

class SpriteBase : public flash::display::Sprite {
  FLASH_CLASS()
 public:
  SpriteBase();
  ~SpriteBase() override;

  // The design size (stage units), NaN until set; not the measured bounds.
  double width() const override { return _width; }
  void setWidth(double w) override;
  double height() const override { return _height; }
  void setHeight(double h) override;

  // The last values given in screen pixels (not recomputed).
  double screenX() const { return _screenX; }
  void setScreenX(double v);
  double screenY() const { return _screenY; }
  void setScreenY(double v);
  double screenWidth() const { return _screenWidth; }
  void setScreenWidth(double v);
  double screenHeight() const { return _screenHeight; }
  void setScreenHeight(double v);

  // Applies the design size. The base version scales the sprite (children
  // included) to it; a NaN dimension is left alone.
  virtual void relayout();

  // Places and sizes the sprite from the screen values last given, as the
  // setters did, for when the screen's mapping to the stage has changed
  // since (the setters do nothing for a value they already hold).
  void reapplyScreenValues();

 protected:
  // Requests one relayout at the end of the current frame.
  void invalidate();

  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  double _screenX = NaN;
  double _screenY = NaN;
  double _screenWidth = 0;
  double _screenHeight = 0;
  double _width = NaN;
  double _height = NaN;

 private:
  void onAddedToStage(flash::events::Event& e);
  void onExitFrame(flash::events::Event& e);
  void placeX(double screenX);
  void placeY(double screenY);

  bool _invalid = false;
};

}  // namespace quillhaven::core
