#pragma once
// Draws the display list with Cairo. The display classes hold no drawing
// code; this is the one place that knows how each kind of object looks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/geom/Geom.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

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
  // The whole screen as the device shows it (renderStage: the fitted movie
  // and what lies in the bars beside it, where the shell puts its corner
  // buttons), as a PNG file. Returns "" or an error message.
  std::string writeScreenPNG(display::Stage& stage, const std::string& file);

  // Drops cached bitmaps (tests and memory pressure).
  void clearCaches();

  // The stage at its movie size times `scale` as a new ARGB32 image surface
  // (the caller destroys it); nullptr when that size is not drawable.
  cairo_surface_t* renderStageImage(display::Stage& stage, double scale = 1.0);

  // Whether anything visible changed since the last renderStage() or
  // markDrawn(). The window asks this before drawing a frame.
  bool needsRedraw() const;
  void markDrawn();

  // The bitmap cache of vector art (Shape and Sprite drawings, library art):
  // a bitmap per piece of art and drawing scale (and sub-pixel phase when
  // upright). Bitmaps unused for `maxIdleFrames` stage frames are dropped, and
  // the least recently used ones while the cache is over `budgetBytes`.
  struct CacheStats {
    size_t entries = 0;
    size_t bytes = 0;
    uint64_t hits = 0, misses = 0;
  };
  CacheStats cacheStats() const;
  void setCacheLimits(size_t budgetBytes, uint64_t maxIdleFrames);
  // Off: everything is drawn from its vectors every time (comparisons, benchmarks).
  void setCaching(bool on);

 private:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace flash::backend
