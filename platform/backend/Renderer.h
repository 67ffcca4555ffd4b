#pragma once
// Draws the display list with Cairo. The display classes hold no drawing
// code; this is the one place that knows how each kind of object looks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/DamageTracker.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/geom/Geom.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace flash::backend {

class Renderer {
 public:
  // The program's renderer (its bitmap cache shared by everything it draws).
  static Renderer& instance();
  // A renderer with a cache of its own (comparisons, benchmarks).
  Renderer();
  ~Renderer();

  // Draws the whole stage onto `cr`, whose user space is screen pixels of a
  // screen of stage.fullScreenWidth() x fullScreenHeight(): background in the
  // stage's colour (letterbox bars black), then the display list through
  // stage.screenMatrix(), times `pixelScale` (HiDPI). With `only`, just
  // those device pixels of `cr`'s target are drawn (DamageTracker), and what
  // lies wholly outside them is skipped.
  void renderStage(cairo_t* cr, display::Stage& stage, double pixelScale = 1.0,
                   const std::vector<PixelRect>* only = nullptr);

  // Gets the stage's new library art ready for renderStage() at
  // `pixelScale` without waiting: what is not yet in the bitmap cache is
  // rasterised on worker threads, and what they finished is kept. True when
  // nothing is being made, so that drawing now takes no time making art;
  // false: draw later (the window keeps its picture meanwhile).
  bool prepareStage(display::Stage& stage, double pixelScale = 1.0);
  // On: when art that moved holds still, its exact bitmap is made on a
  // worker thread while the nearest one stands in (drawn provisionally, see
  // takeProvisional), rather than in the frame (the window).
  void setMakeInBackground(bool on);

  // The device pixels of the last renderStage() that hold art drawn
  // provisionally (art that changed or moved, not yet in the bitmap cache):
  // drawn again in the next frame they come out as a drawing of the whole
  // stage would show them. Taking them clears them.
  std::vector<PixelRect> takeProvisional();

  // Draws one object and its children with `matrix` taking the object's own
  // space to the context's user space (BitmapData.draw and screenshots).
  void renderObject(cairo_t* cr, const display::DisplayObject& object, const geom::Matrix& matrix,
                    double alpha = 1.0, bool smoothing = true);

  // The stage as the window shows it at its movie size times `scale`, as a
  // PNG file. Returns "" or an error message.
  std::string writeStagePNG(display::Stage& stage, const std::string& file, double scale = 1.0);
  // The whole screen the stage is shown on (stage.fullScreenWidth() x
  // fullScreenHeight() pixels, letterbox bars and scaling as the window draws
  // them), as a PNG file. Returns "" or an error message.
  std::string writeScreenPNG(display::Stage& stage, const std::string& file);

  // Drops cached bitmaps (tests and memory pressure).
  void clearCaches();

  // The stage at its movie size times `scale` as a new ARGB32 image surface
  // (the caller destroys it); nullptr when that size is not drawable.
  cairo_surface_t* renderStageImage(display::Stage& stage, double scale = 1.0);
  // The whole screen as a new ARGB32 image surface (see writeScreenPNG).
  cairo_surface_t* renderScreenImage(display::Stage& stage);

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
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace flash::backend
