#pragma once
// Pixels in memory: 32-bit ARGB, premultiplied, kept in a Cairo image
// surface so that drawing into and out of it needs no conversion.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/ScriptObject.h"
#include "platform/geom/Geom.h"

typedef struct _cairo_surface cairo_surface_t;

namespace flash::display {

class DisplayObject;

class BitmapData : public ScriptObject {
  FLASH_CLASS()
 public:
  static constexpr int kMaxSide = 8191;
  static constexpr int64_t kMaxPixels = 16777215;

  // Whether a bitmap may be that large: 1 to kMaxSide per side, at most
  // kMaxPixels in all.
  static bool validSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
  }

  // Sizes that are not validSize throw ArgumentError #2015. An opaque bitmap
  // ignores the alpha of fillColor.
  BitmapData(int width, int height, bool transparent = true, uint32_t fillColor = 0xFFFFFFFF);
  ~BitmapData() override;
  bool isDynamic() const override { return false; }

  int width() const;
  int height() const;
  bool transparent() const;
  geom::Rectangle rect() const;

  // Colours are unpremultiplied 0xAARRGGBB (getPixel: 0xRRGGBB). Points
  // outside the bitmap read 0 and are not written.
  uint32_t getPixel(int x, int y) const;
  uint32_t getPixel32(int x, int y) const;
  // Keeps the pixel's alpha.
  void setPixel(int x, int y, uint32_t rgb);
  void setPixel32(int x, int y, uint32_t argb);
  void fillRect(const geom::Rectangle& r, uint32_t argb);

  // Draws a display object (its own transform, colour and filters aside)
  // through `matrix` over the current pixels. The colour transform, blend
  // mode and clip rectangle of the full signature are not supported.
  void draw(const DisplayObject& source, const geom::Matrix& matrix = {}, bool smoothing = false);
  void draw(const BitmapData& source, const geom::Matrix& matrix = {}, bool smoothing = false);

  std::shared_ptr<BitmapData> clone() const;
  // Frees the pixels; any later use throws ArgumentError #2015.
  void dispose();
  bool disposed() const { return surface_ == nullptr; }

  // The pixels (nullptr once disposed). Writers call markChanged() after.
  cairo_surface_t* surface() const { return surface_; }
  void markChanged();
  // Bumped on every change of the pixels.
  uint64_t version() const { return version_; }
  // The display objects showing these pixels: a change redraws them.
  void addViewer(DisplayObject* d) const { viewers_.push_back(d); }
  void forgetViewer(DisplayObject* d) const;

 private:
  cairo_surface_t* live() const;
  uint32_t* row(int y) const;

  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  bool transparent_ = true;
  uint64_t version_ = 0;
  mutable std::vector<DisplayObject*> viewers_;
};

}  // namespace flash::display
