#include "platform/library/SvgShape.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Error.h"

namespace flash::library {

namespace {
// The hit mask's longer side, in pixels: fine enough for small art, bounded for big art.
constexpr double kMaskMinSide = 256;
constexpr double kMaskMaxSide = 2048;

std::string takeMessage(GError* error, const char* fallback) {
  std::string m = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return m;
}
}  // namespace

SvgShape::SvgShape(std::span<const uint8_t> svg, std::string name) : name_(std::move(name)) {
  if (svg.empty()) throw Error("SVG " + name_ + ": no data");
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
  if (!(bounds_.width > 0 && bounds_.height > 0) || !std::isfinite(bounds_.width) || !std::isfinite(bounds_.height)) {
    g_object_unref(handle_);
    handle_ = nullptr;
    throw Error("the SVG has neither a viewBox nor an absolute width and height");
  }
}

SvgShape::~SvgShape() {
  if (handle_) g_object_unref(handle_);
}

void SvgShape::paint(cairo_t* cr) const {
  RsvgRectangle viewport{bounds_.x, bounds_.y, bounds_.width, bounds_.height};
  GError* error = nullptr;
  cairo_save(cr);
  if (!rsvg_handle_render_document(handle_, cr, &viewport, &error) && error) g_error_free(error);
  cairo_restore(cr);
}

void SvgShape::buildMask() const {
  maskBuilt_ = true;
  const double longSide = std::max(bounds_.width, bounds_.height);
  maskScale_ = std::clamp(1.0, kMaskMinSide / longSide, kMaskMaxSide / longSide);
  maskWidth_ = std::max(1, static_cast<int>(std::ceil(bounds_.width * maskScale_)));
  maskHeight_ = std::max(1, static_cast<int>(std::ceil(bounds_.height * maskScale_)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth_, maskHeight_);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, maskScale_, maskScale_);
  cairo_translate(cr, -bounds_.x, -bounds_.y);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  mask_.assign(static_cast<size_t>(maskWidth_) * maskHeight_, 0);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int row = 0; row < maskHeight_; ++row)
      std::copy_n(data + static_cast<size_t>(row) * stride, maskWidth_,
                  mask_.begin() + static_cast<size_t>(row) * maskWidth_);
  }
  cairo_surface_destroy(surface);
}

bool SvgShape::hitTest(double x, double y) const {
  if (!bounds_.contains(x, y)) return false;
  if (!maskBuilt_) buildMask();
  const int px = static_cast<int>(std::floor((x - bounds_.x) * maskScale_));
  const int py = static_cast<int>(std::floor((y - bounds_.y) * maskScale_));
  if (px < 0 || py < 0 || px >= maskWidth_ || py >= maskHeight_) return false;
  return mask_[static_cast<size_t>(py) * maskWidth_ + px] > 0;
}

}  // namespace flash::library
