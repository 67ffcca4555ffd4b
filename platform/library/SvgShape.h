#pragma once
// A library shape: SVG art measured, hit-tested and painted with librsvg.
// Stage units are the SVG's user units, and the shape's registration point
// is the SVG's origin, so art drawn around (0, 0) sits centred on its x/y.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display/Graphics.h"

typedef struct _cairo cairo_t;
typedef struct _RsvgHandle RsvgHandle;

namespace flash::library {

class SvgShape : public display::Drawable {
 public:
  // Reads the SVG; throws flash::Error with librsvg's message when it cannot,
  // or when the document has neither a viewBox nor an absolute size.
  // `name` only labels error messages and debugging output.
  explicit SvgShape(std::span<const uint8_t> svg, std::string name = {});
  ~SvgShape() override;
  SvgShape(const SvgShape&) = delete;
  SvgShape& operator=(const SvgShape&) = delete;

  const std::string& name() const { return name_; }

  // The viewBox, or (0, 0, width, height) for a document without one.
  geom::Rectangle bounds() const override { return bounds_; }
  // Whether the art is opaque at a point (a rasterised alpha mask, made on
  // first use and kept).
  bool hitTest(double x, double y) const override;
  // Renders the art in its own units into the context's user space.
  void paint(cairo_t* cr) const;

 private:
  void buildMask() const;

  std::string name_;
  RsvgHandle* handle_ = nullptr;
  geom::Rectangle bounds_;
  mutable std::vector<uint8_t> mask_;  // A8 rows of maskWidth_ bytes
  mutable int maskWidth_ = 0, maskHeight_ = 0;
  mutable double maskScale_ = 1;
  mutable bool maskBuilt_ = false;
};

}  // namespace flash::library
