#pragma once
// Draws the display list with Cairo. The display classes hold no drawing
// code; this is the one place that knows how each kind of object looks.

#include <cstdint>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/geom/Geom.h"

typedef struct _cairo cairo_t;

namespace flash::backend {

class Renderer {
 public:
  static Renderer& instance();

  // Draws the whole stage onto `cr`, whose user space is screen pixels of a
  // screen of stage.fullScreenWidth() x fullScreenHeight(): background in the
  // stage's colour (letterbox bars black), then the display list through
  // stage.screenMatrix(), times `pixelScale` (HiDPI).
  void renderStage(cairo_t* cr, display::Stage& stage, double pixelScale = 1.0);

  // Draws one object and its children with `matrix` taking the object's own
  // space to the context's user space (BitmapData.draw and screenshots).
  void renderObject(cairo_t* cr, const display::DisplayObject& object, const geom::Matrix& matrix,
                    double alpha = 1.0, bool smoothing = true);

  // The stage as the window shows it at its movie size times `scale`, as a
  // PNG file. Returns "" or an error message.
  std::string writeStagePNG(display::Stage& stage, const std::string& file, double scale = 1.0);

  // Drops cached bitmaps (tests and memory pressure).
  void clearCaches();
};

}  // namespace flash::backend
