#pragma once
// Which pixels of a picture of the stage changed since it was last drawn.
//
// The tracker remembers, for every object on the stage, the device pixels it
// drew last time (its children, filters and antialiased edges included). Each
// update walks only the branches whose change stamps moved since the last
// one and answers the rectangles to redraw: the old and the new area of every
// object whose own look or place changed, and the area of every object that
// came, went or moved in the stacking order; the stage's native layer (what
// extensions show over it) likewise. Changes that cannot be placed
// (a mask, the stage's colour, size or scale mode, a new picture size) redraw
// everything.

#include <cstdint>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/geom/Geom.h"

namespace flash::backend {

// A rectangle of whole device pixels: x0 <= x < x1, y0 <= y < y1.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
  bool operator==(const PixelRect&) const = default;
};

// A few rectangles covering `rects` (merged where they overlap or where one
// covers their union nearly as well), within (0, 0, width, height). Many or
// large rectangles become the whole picture.
std::vector<PixelRect> coverRects(std::vector<PixelRect> rects, int width, int height);

class DamageTracker {
 public:
  // The rectangles of a `width` x `height` picture of `stage` drawn at
  // `pixelScale` (Renderer::renderStage) that may differ from the picture
  // the last update described. The first update, and the first after
  // reset() or a change of size or scale, answers the whole picture. Empty:
  // nothing to draw.
  std::vector<PixelRect> update(const display::Stage& stage, int width, int height, double pixelScale);
  // The next update answers the whole picture.
  void reset();
  // Rectangles the next update must answer too (art drawn provisionally).
  void add(const std::vector<PixelRect>& rects);
  // Whether the next update has something to answer even if nothing changed.
  bool pending() const { return full_ || !extra_.empty(); }

  // Pixels added around every object's area for antialiased edges and the
  // bitmap cache's rounding.
  static constexpr int kPad = 3;

 private:
  struct Node {
    uint64_t serial = 0;
    geom::Rectangle own;   // the object's own drawing, device pixels (empty: none)
    geom::Rectangle area;  // everything it draws, children and filters included
    std::vector<Node> children;
  };
  struct Walk;

  bool full_ = true;
  uint64_t seen_ = 0;  // the render version of the last update
  int width_ = 0, height_ = 0;
  double scale_ = 0;
  geom::Matrix toDevice_;
  Node root_;
  Node layer_;  // the stage's native layer (Stage::nativeLayer)
  std::vector<PixelRect> extra_;
};

}  // namespace flash::backend
