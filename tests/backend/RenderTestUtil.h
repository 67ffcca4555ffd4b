#pragma once
// Small drawing helpers for the renderer tests: a canvas to draw display
// objects on and read pixels back from.

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/backend/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

namespace render_test {

// Unpremultiplied 0xAARRGGBB of an ARGB32 image surface.
inline uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const uint8_t* row = cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
  uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto ch = [a](uint32_t c) { return (c * 255 + a / 2) / a; };
  return (a << 24) | (ch((p >> 16) & 0xFF) << 16) | (ch((p >> 8) & 0xFF) << 8) | ch(p & 0xFF);
}

// The largest difference between two colours over their four channels.
inline int colorDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

// An opaque canvas of a solid colour.
class Canvas {
 public:
  Canvas(int w, int h, uint32_t rgb = 0xFFFFFF)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {
    cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cr_);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void draw(const flash::display::DisplayObject& d, const flash::geom::Matrix& m = {}) {
    flash::backend::Renderer::instance().renderObject(cr_, d, m);
  }
  // 0xAARRGGBB at a pixel.
  uint32_t at(int x, int y) const { return pixelAt(surface_, x, y); }
  uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFF; }
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

inline std::shared_ptr<flash::display::Shape> rectShape(double x, double y, double w, double h, uint32_t color,
                                                        double alpha = 1) {
  auto s = std::make_shared<flash::display::Shape>();
  s->graphics().beginFill(color, alpha);
  s->graphics().drawRect(x, y, w, h);
  s->graphics().endFill();
  return s;
}

}  // namespace render_test
