/*
 * A display object that takes both its bounds and its hit test from the one drawing it owns.
 */
#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace flash::display {

class Shape : public DisplayObject {
  FLASH_CLASS()
 public:
  Graphics& graphics() { return graphics_; }
  const Graphics& graphics() const { return graphics_; }
  geom::Rectangle localBounds() const override { return graphics_.bounds(); }
  bool hitContent(double x, double y) const override { return graphics_.hitTest(x, y); }

 private:
  // Gets the owning shape's address at construction.
  Graphics graphics_{this};
};

}  // namespace flash::display
