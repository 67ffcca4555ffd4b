#pragma once
// A library shape: SVG art measured, hit-tested and painted with librsvg.
// Stage units are the SVG's user units, and the shape's registration point
// is the SVG's origin, so art drawn around (0, 0) sits centred on its x/y.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/display/Graphics.h"
#include "platform/library/SvgDeclaredBox.h"

typedef struct _cairo cairo_t;
typedef struct _RsvgHandle RsvgHandle;

namespace flash::library {

class SvgShape : public display::Drawable {
 public:
  enum class Parse {
    Now,   // the whole document is read here; errors throw
    Later, // only the root element's size here (errors in it throw); the
           // document when first painted or hit-tested
  };
  // Reads the SVG; throws flash::Error with librsvg's message when it cannot,
  // or when the document has neither a viewBox nor an absolute size.
  // `name` only labels error messages and debugging output.
  explicit SvgShape(std::span<const uint8_t> svg, std::string name = {}, Parse parse = Parse::Now);
  ~SvgShape() override;
  SvgShape(const SvgShape&) = delete;
  SvgShape& operator=(const SvgShape&) = delete;

  const std::string& name() const { return name_; }

  // The viewBox, or (0, 0, width, height) for a document without one.
  geom::Rectangle bounds() const override { return bounds_; }
  // Whether the art is opaque at a point. Small art: its fine mask, made
  // whole on first use. Larger art: a coarse mask of its alpha answers where
  // it is clearly empty or clearly covered; near an edge a tile of the fine
  // mask decides.
  bool hitTest(double x, double y) const override;
  // Renders the art in its own units into the context's user space. Safe to
  // call from several threads at once.
  void paint(cairo_t* cr) const;
  // Whether the document has been read (tests).
  bool parsed() const;

  // The coarse mask's longer side, and the fine tiles' side, in pixels; a
  // fine mask up to kWholeMaskSide on its longer side is made in one piece.
  static constexpr int kCoarseSide = 128;
  static constexpr int kHitTile = 32;
  static constexpr int kWholeMaskSide = 256;

 private:
  // The document, read on first use; nullptr when it cannot be read (said
  // once on stderr). Called with mutex_ held.
  RsvgHandle* handle() const;
  void renderLocked(cairo_t* cr) const;
  // The alpha of a w x h mask drawn with `scale`, pixel (0, 0) at
  // (x0, y0) of the mask of that scale.
  std::vector<uint8_t> renderMask(double scale, int x0, int y0, int w, int h) const;

  std::string name_;
  mutable std::vector<uint8_t> data_;  // kept until read
  mutable RsvgHandle* handle_ = nullptr;
  mutable bool failed_ = false;
  geom::Rectangle bounds_;
  // The fine mask's grid: mask pixel (i, j) covers user units
  // bounds_.x + i / maskScale_ ...; kept in tiles of A8 values. The coarse
  // mask likewise.
  double maskScale_ = 1, coarseScale_ = 1;
  int maskWidth_ = 0, maskHeight_ = 0, coarseWidth_ = 0, coarseHeight_ = 0;
  mutable std::vector<uint8_t> coarse_;
  mutable std::unordered_map<int, std::vector<uint8_t>> hitTiles_;
  mutable std::mutex mutex_;
};

}  // namespace flash::library
