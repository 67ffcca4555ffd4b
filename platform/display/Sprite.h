#pragma once

#include <optional>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace flash::display {

class Sprite : public DisplayObjectContainer {
  FLASH_CLASS()
 public:
  Graphics& graphics() { return graphics_; }
  const Graphics& graphics() const { return graphics_; }
  bool buttonMode() const { return buttonMode_; }
  virtual void setButtonMode(bool v) { buttonMode_ = v; }
  bool useHandCursor() const { return useHandCursor_; }
  void setUseHandCursor(bool v) { useHandCursor_ = v; }
  std::shared_ptr<Sprite> hitArea() const { return hitArea_.lock(); }
  void setHitArea(const std::shared_ptr<Sprite>& s) { hitArea_ = s; }

  // Follows the pointer until stopDrag: with lockCenter the registration point
  // sits on the pointer, otherwise the offset at the start is kept.
  void startDrag(bool lockCenter = false, std::optional<geom::Rectangle> bounds = std::nullopt);
  void stopDrag();
  // The deepest display object under the pointer while dragging (not this one).
  DisplayObjectPtr dropTarget() const { return dropTarget_.lock(); }
  void setDropTarget(const DisplayObjectPtr& d) { dropTarget_ = d; }
  // The sprite being dragged, if any; the input code moves it on every pointer move.
  static std::shared_ptr<Sprite> draggedSprite();
  static void updateDrag();

  geom::Rectangle localBounds() const override;
  bool hitContent(double x, double y) const override { return graphics_.hitTest(x, y); }

 private:
  Graphics graphics_{this};
  bool buttonMode_ = false;
  bool useHandCursor_ = true;
  std::weak_ptr<Sprite> hitArea_;
  std::weak_ptr<DisplayObject> dropTarget_;
};

}  // namespace flash::display
