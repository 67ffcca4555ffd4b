/*
 * Measures SVG art, draws it through librsvg and answers hit tests from alpha masks made by the
 * same drawing code. The constructor fixes the bounds and mask sizes, from a full parse or from
 * the root element alone; in the second case it keeps a copy of the bytes until first use.
 * Painting and hit testing both reach the document through renderLocked() and handle(), under one
 * mutex that also guards the masks. Masks are filled on demand and kept as long as the shape.
 */
#include "platform/library/SvgShape.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/core/Error.h"
#include "platform/library/SvgDeclaredBox.h"
#include "platform/runtime/LogMask.h"

namespace flash::library {

namespace {
// The hit mask's longer side, in pixels: fine enough for small art, bounded for big art.
constexpr double kMaskMinSide = 128;
constexpr double kMaskMaxSide = 2048;

// Takes over `error` and frees it once its message is copied; a null one gives the fallback.
std::string takeMessage(GError* error, const char* fallback) {
  std::string m = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return m;
}

}  // namespace

SvgShape::SvgShape(std::span<const uint8_t> svg, std::string name, Parse parse) : name_(std::move(name)) {
  if (svg.empty()) throw Error("SVG " + name_ + ": no data");
  if (parse == Parse::Later) {
    auto box = svgDeclaredBox(std::string_view(reinterpret_cast<const char*>(svg.data()), svg.size()));
    if (box) {
      bounds_ = *box;
      data_.assign(svg.begin(), svg.end());
    }
  }
  // Still empty for Parse::Later when the root gave no box, so such a document is read in full
  // now.
  if (data_.empty()) {
    GError* error = nullptr;
    handle_ = rsvg_handle_new_from_data(svg.data(), svg.size(), &error);
    if (!handle_) throw Error(takeMessage(error, "cannot read the SVG"));

    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle_, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    if (hasViewBox) {
      bounds_ = {viewBox.x, viewBox.y, viewBox.width, viewBox.height};
    } else {
      double w = 0, h = 0;
      if (rsvg_handle_get_intrinsic_size_in_pixels(handle_, &w, &h)) bounds_ = {0, 0, w, h};
    }
    // Written as !(... > 0) so that NaN is refused too.
    if (!(bounds_.width > 0 && bounds_.height > 0) || !std::isfinite(bounds_.width) ||
        !std::isfinite(bounds_.height)) {
      // The destructor does not run when a constructor throws, so the handle is released here.
      g_object_unref(handle_);
      handle_ = nullptr;
      throw Error("the SVG has neither a viewBox nor an absolute width and height");
    }
  }
  const double longSide = std::max(bounds_.width, bounds_.height);
  // One pixel per unit unless the longer side would leave the allowed range: 64 x 32 art gets
  // scale 2 and a 128 x 64 mask, 4096 x 1024 art gets 0.5 and 2048 x 512.
  maskScale_ = std::clamp(1.0, kMaskMinSide / longSide, kMaskMaxSide / longSide);
  maskWidth_ = std::max(1, static_cast<int>(std::ceil(bounds_.width * maskScale_)));
  maskHeight_ = std::max(1, static_cast<int>(std::ceil(bounds_.height * maskScale_)));
  // Never finer than the fine mask. A longer side of 500 units gives 128 / 500 = 0.256.
  coarseScale_ = std::min(maskScale_, kCoarseSide / longSide);
  coarseWidth_ = std::max(1, static_cast<int>(std::ceil(bounds_.width * coarseScale_)));
  coarseHeight_ = std::max(1, static_cast<int>(std::ceil(bounds_.height * coarseScale_)));
}

SvgShape::~SvgShape() {
  if (handle_) g_object_unref(handle_);
}

bool SvgShape::parsed() const {
  // Another thread's first paint or hit test may be setting handle_.
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ != nullptr;
}

RsvgHandle* SvgShape::handle() const {
  // A failed read is not tried again: its bytes are gone by then.
  if (handle_ || failed_) return handle_;
  GError* error = nullptr;
  handle_ = rsvg_handle_new_from_data(data_.data(), data_.size(), &error);
  if (!handle_) {
    failed_ = true;
    std::cerr << runtime::escapeControls("mossgate: SVG " + name_ + " cannot be read: " +
                                         takeMessage(error, "unknown error") + "; it is not drawn")
              << "\n";
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<uint8_t>().swap(data_);
  return handle_;
}

void SvgShape::renderLocked(cairo_t* cr) const {
  RsvgHandle* h = handle();
  if (!h) return;
  // The viewport equals the bounds, so the art keeps its own coordinates instead of being moved to
  // (0, 0) or scaled.
  RsvgRectangle viewport{bounds_.x, bounds_.y, bounds_.width, bounds_.height};
  GError* error = nullptr;
  cairo_save(cr);
  if (!rsvg_handle_render_document(h, cr, &viewport, &error) && error) g_error_free(error);
  cairo_restore(cr);
}

void SvgShape::paint(cairo_t* cr) const {
  std::lock_guard<std::mutex> lock(mutex_);
  renderLocked(cr);
}

std::vector<uint8_t> SvgShape::renderMask(double scale, int x0, int y0, int w, int h) const {
  // Stays all zero if the surface cannot be made, so the area counts as transparent.
  std::vector<uint8_t> out(size_t(w) * h, 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    // The last transform applies to the art first. With bounds_.x = -50, scale 2 and x0 = 32, user
    // x -30 becomes 20, then 40, then mask pixel 8.
    cairo_translate(cr, -x0, -y0);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -bounds_.x, -bounds_.y);
    // hitTest() already holds mutex_, which is not recursive; calling paint() here would lock it
    // twice.
    renderLocked(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Surface rows may be padded to the stride; the result has exactly w bytes per row.
    for (int row = 0; row < h; ++row)
      std::copy_n(data + size_t(row) * stride, w, out.begin() + size_t(row) * w);
  }
  cairo_surface_destroy(surface);
  return out;
}

bool SvgShape::hitTest(double x, double y) const {
  if (!bounds_.contains(x, y)) return false;
  const int px = static_cast<int>(std::floor((x - bounds_.x) * maskScale_));
  const int py = static_cast<int>(std::floor((y - bounds_.y) * maskScale_));
  // Keeps the mask index in range when a point on the far edge, or rounding, lands one past the
  // last pixel.
  if (px < 0 || py < 0 || px >= maskWidth_ || py >= maskHeight_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Each drawing of the document costs about the same whatever its size
  // (filters work on their whole region): a small mask is made whole, at
  // once, and a large one in tiles where the coarse mask cannot tell.
  if (std::max(maskWidth_, maskHeight_) <= kWholeMaskSide) {
    // Key 0 holds the whole mask here and the first tile below. The mask size is fixed at
    // construction, so one shape never mixes the two.
    auto [it, fresh] = hitTiles_.try_emplace(0);
    if (fresh) it->second = renderMask(maskScale_, 0, 0, maskWidth_, maskHeight_);
    return it->second[size_t(py) * maskWidth_ + size_t(px)] > 0;
  }
  if (coarse_.empty()) coarse_ = renderMask(coarseScale_, 0, 0, coarseWidth_, coarseHeight_);
  // Clear when the cell and its neighbours are all empty or all covered.
  const int cx = static_cast<int>(std::floor((x - bounds_.x) * coarseScale_));
  const int cy = static_cast<int>(std::floor((y - bounds_.y) * coarseScale_));
  bool empty = true, full = true;
  for (int j = cy - 1; j <= cy + 1; ++j)
    for (int i = cx - 1; i <= cx + 1; ++i) {
      // Cells outside count as empty, so a border cell is never "full" and goes on to the fine
      // mask.
      const uint8_t a = (i < 0 || j < 0 || i >= coarseWidth_ || j >= coarseHeight_)
                            ? 0
                            : coarse_[size_t(j) * coarseWidth_ + size_t(i)];
      empty &= a == 0;
      full &= a == 255;
    }
  if (empty) return false;
  if (full) return true;
  const int tx = px / kHitTile, ty = py / kHitTile;
  // Rounded up so that keys stay distinct. A mask 500 wide has 16 tiles per row; pixel (100, 40)
  // is in tile (3, 1), key 19, at index 8 * 32 + 4 = 260.
  const int tilesPerRow = (maskWidth_ + kHitTile - 1) / kHitTile;
  auto [it, fresh] = hitTiles_.try_emplace(ty * tilesPerRow + tx);
  // Tiles at the right and bottom edges are also made full size, so the row length is the same for
  // all.
  if (fresh) it->second = renderMask(maskScale_, tx * kHitTile, ty * kHitTile, kHitTile, kHitTile);
  return it->second[size_t(py - ty * kHitTile) * kHitTile + size_t(px - tx * kHitTile)] > 0;
}

}  // namespace flash::library
