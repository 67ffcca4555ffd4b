/*
 * Stores pixels in a Cairo image surface and converts between the plain colours callers use and
 * the premultiplied ones in memory. Access goes through live(), which turns use after disposal
 * into an error. Direct pixel writes flush the surface first and mark it dirty afterwards, as
 * Cairo requires when its memory is touched from outside. Changes end in markChanged(), which
 * raises the version and stamps the viewers for redrawing.
 */
#include "platform/display/BitmapData.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend/Renderer.h"
#include "platform/display/DisplayObject.h"

namespace flash::display {

namespace {
ArgumentError invalidBitmap() { return ArgumentError("Error #2015: Invalid BitmapData.", 2015); }

// Scales each colour channel by alpha, rounding to nearest: alpha 128 and channel 200 give (200 *
// 128 + 127) / 255 = 100. At alpha 0 the colour is lost.
uint32_t premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto ch = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (ch((argb >> 16) & 0xFF) << 16) | (ch((argb >> 8) & 0xFF) << 8) | ch(argb & 0xFF);
}

// Reverses premultiply() as far as rounding allows: alpha 128 and stored channel 100 give (100 *
// 255 + 64) / 128 = 199, not the 200 that went in. The clamp to 255 catches a channel larger than
// its alpha, which would otherwise spill into the neighbouring byte.
uint32_t unpremultiply(uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto ch = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (ch((p >> 16) & 0xFF) << 16) | (ch((p >> 8) & 0xFF) << 8) | ch(p & 0xFF);
}

// Script calls may pass too few arguments; a missing one becomes a default Value instead of an
// out-of-range read.
Value intArg(const ValueList& a, size_t i) { return i < a.size() ? a[i] : Value(); }
}  // namespace

ClassInfo& BitmapData::classInfo() {
  static ClassInfo ci =
      ClassBuilder<BitmapData>("flash.display::BitmapData", &ScriptObject::classInfo())
          .prop("width", &BitmapData::width)
          .prop("height", &BitmapData::height)
          .prop("transparent", &BitmapData::transparent)
          .rawMethod("getPixel",
                     [](BitmapData& b, const ValueList& a) -> Value {
                       return b.getPixel(intArg(a, 0).toInt(), intArg(a, 1).toInt());
                     })
          .rawMethod("getPixel32",
                     [](BitmapData& b, const ValueList& a) -> Value {
                       return b.getPixel32(intArg(a, 0).toInt(), intArg(a, 1).toInt());
                     })
          .rawMethod("setPixel",
                     [](BitmapData& b, const ValueList& a) -> Value {
                       b.setPixel(intArg(a, 0).toInt(), intArg(a, 1).toInt(), intArg(a, 2).toUint());
                       return {};
                     })
          .rawMethod("setPixel32",
                     [](BitmapData& b, const ValueList& a) -> Value {
                       b.setPixel32(intArg(a, 0).toInt(), intArg(a, 1).toInt(), intArg(a, 2).toUint());
                       return {};
                     })
          .rawMethod("draw",
                     [](BitmapData& b, const ValueList& a) -> Value {
                       Value src = intArg(a, 0);
                       if (auto d = src.as<DisplayObject>()) {
                         b.draw(*d);
                       } else if (auto bd = src.as<BitmapData>()) {
                         b.draw(*bd);
                       } else {
                         throw TypeError("Error #2007: Parameter source must be non-null.", 2007);
                       }
                       return {};
                     })
          .method("clone", &BitmapData::clone)
          .method("dispose", &BitmapData::dispose)
          .build();
  return ci;
}

BitmapData::BitmapData(int width, int height, bool transparent, uint32_t fillColor)
    : width_(width), height_(height), transparent_(transparent) {
  if (!validSize(width, height)) throw invalidBitmap();
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo reports failure through the status of a non-null surface, and that surface still has to
  // be released. It is done here because the destructor does not run after a throwing constructor.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    throw invalidBitmap();
  }
  // Needs surface_ in place, since rect() and fillRect() both go through live(). This also takes
  // the version from 0 to 1.
  fillRect(rect(), fillColor);
}

BitmapData::~BitmapData() {
  if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* BitmapData::live() const {
  if (!surface_) throw invalidBitmap();
  return surface_;
}

// The stride is in bytes and may exceed width * 4, so the offset is added before the cast to
// pixels. y is not checked; callers keep it within 0 to height_ - 1.
uint32_t* BitmapData::row(int y) const {
  cairo_surface_t* s = live();
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
}

int BitmapData::width() const {
  // Called for its throw alone: width_ keeps its value after disposal but must no longer be
  // readable.
  live();
  return width_;
}
int BitmapData::height() const {
  live();
  return height_;
}
bool BitmapData::transparent() const {
  live();
  return transparent_;
}
geom::Rectangle BitmapData::rect() const {
  live();
  return {0, 0, double(width_), double(height_)};
}

// Does not need a live surface, so dispose() can use it too. noteChange() only writes stamps and
// leaves viewers_ alone, which keeps this loop's iterators valid.
void BitmapData::markChanged() {
  ++version_;
  for (DisplayObject* d : viewers_) d->noteChange();
}

// Removes one entry, matching one addViewer() call, which does not look for duplicates. An unknown
// pointer is ignored.
void BitmapData::forgetViewer(DisplayObject* d) const {
  auto it = std::find(viewers_.begin(), viewers_.end(), d);
  if (it != viewers_.end()) viewers_.erase(it);
}

uint32_t BitmapData::getPixel32(int x, int y) const {
  // Comes before the range check, so a disposed bitmap throws even for a point outside it.
  cairo_surface_t* s = live();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(s);
  uint32_t p = unpremultiply(row(y)[x]);
  return transparent_ ? p : (p | 0xFF000000u);
}

uint32_t BitmapData::getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }

void BitmapData::setPixel32(int x, int y, uint32_t argb) {
  cairo_surface_t* s = live();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (!transparent_) argb |= 0xFF000000u;
  cairo_surface_flush(s);
  row(y)[x] = premultiply(argb);
  cairo_surface_mark_dirty_rectangle(s, x, y, 1, 1);
  markChanged();
}

void BitmapData::setPixel(int x, int y, uint32_t rgb) {
  live();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Reading the alpha back and writing it again keeps it unchanged. On a pixel with alpha 0 the
  // new colour does not stick: premultiply() stores 0.
  uint32_t alpha = transparent_ ? (getPixel32(x, y) & 0xFF000000u) : 0xFF000000u;
  setPixel32(x, y, alpha | (rgb & 0xFFFFFF));
}

void BitmapData::fillRect(const geom::Rectangle& r, uint32_t argb) {
  cairo_surface_t* s = live();
  // Both edges are rounded down and then clipped to the bitmap: x = 1.5 with width 2 gives x0 = 1
  // and x1 = floor(3.5) = 3, so columns 1 and 2 are filled. An empty result returns without a
  // version change.
  int x0 = std::max(0, int(std::floor(r.x))), y0 = std::max(0, int(std::floor(r.y)));
  int x1 = std::min(width_, int(std::floor(r.x + r.width))), y1 = std::min(height_, int(std::floor(r.y + r.height)));
  if (x1 <= x0 || y1 <= y0) return;
  if (!transparent_) argb |= 0xFF000000u;
  uint32_t p = premultiply(argb);
  cairo_surface_flush(s);
  for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, p);
  cairo_surface_mark_dirty_rectangle(s, x0, y0, x1 - x0, y1 - y0);
  markChanged();
}

void BitmapData::draw(const DisplayObject& source, const geom::Matrix& matrix, bool smoothing) {
  cairo_surface_t* s = live();
  cairo_t* cr = cairo_create(s);
  backend::Renderer::instance().renderObject(cr, source, matrix, 1.0, smoothing);
  cairo_destroy(cr);
  markChanged();
}

void BitmapData::draw(const BitmapData& source, const geom::Matrix& matrix, bool smoothing) {
  cairo_surface_t* s = live();
  // A disposed source throws here, before a drawing context exists.
  cairo_surface_t* src = source.live();
  // Drawing a bitmap into itself reads from a copy.
  std::shared_ptr<BitmapData> copy;
  if (src == s) {
    copy = source.clone();
    src = copy->surface_;
  }
  cairo_t* cr = cairo_create(s);
  // Cairo's fields run xx, yx, xy, yy, x0, y0, which is the same order as a, b, c, d, tx, ty.
  cairo_matrix_t m{matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
  cairo_transform(cr, &m);
  cairo_set_source_surface(cr, src, 0, 0);
  // The filter belongs to the pattern that cairo_set_source_surface() has just created, so it has
  // to be set after that call.
  cairo_pattern_set_filter(cairo_get_source(cr), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // The transform is already in force, so this rectangle is in source pixels and covers exactly
  // the source's area. Filling it composites over what is there, Cairo's default operator.
  cairo_rectangle(cr, 0, 0, source.width_, source.height_);
  cairo_fill(cr);
  cairo_destroy(cr);
  markChanged();
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
  cairo_surface_t* s = live();
  auto out = std::make_shared<BitmapData>(width_, height_, transparent_, 0);
  cairo_surface_flush(s);
  cairo_surface_flush(out->surface_);
  // Copies the premultiplied values as they are, which avoids the rounding loss of getPixel32()
  // and setPixel32(). It goes row by row because the stride may include padding. The copy starts
  // with no viewers.
  for (int y = 0; y < height_; ++y) std::memcpy(out->row(y), row(y), size_t(width_) * 4);
  cairo_surface_mark_dirty(out->surface_);
  return out;
}

void BitmapData::dispose() {
  // A second call does nothing and does not stamp the viewers again.
  if (!surface_) return;
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  markChanged();
}

}  // namespace flash::display
