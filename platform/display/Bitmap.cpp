/*
 * Puts a pixel buffer on the display list and keeps the buffer's viewer list in step with this
 * object's lifetime. The buffer holds plain pointers back, so construction, replacement and
 * destruction pair each add with a forget. A change to the pixels then reaches this object as a
 * new change stamp.
 */
#include "platform/display/Bitmap.h"

namespace flash::display {

ClassInfo& Bitmap::classInfo() {
  static ClassInfo ci = ClassBuilder<Bitmap>("flash.display::Bitmap", &DisplayObject::classInfo())
                            .prop("bitmapData", &Bitmap::bitmapData, &Bitmap::setBitmapData)
                            .prop("pixelSnapping", &Bitmap::pixelSnapping, &Bitmap::setPixelSnapping)
                            .prop("smoothing", &Bitmap::smoothing, &Bitmap::setSmoothing)
                            .build();
  return ci;
}

Bitmap::Bitmap(std::shared_ptr<BitmapData> data, std::string pixelSnapping, bool smoothing)
    : data_(std::move(data)), smoothing_(smoothing) {
  // Must come before the registration below: when a bad value throws here the destructor does not
  // run, and a registered pointer would be left dangling.
  setPixelSnapping(pixelSnapping);
  if (data_) data_->addViewer(this);
}

Bitmap::~Bitmap() {
  if (data_) data_->forgetViewer(this);
}

void Bitmap::setBitmapData(std::shared_ptr<BitmapData> d) {
  if (data_ == d) return;
  if (data_) data_->forgetViewer(this);
  data_ = std::move(d);
  if (data_) data_->addViewer(this);
  noteChange();
}

void Bitmap::setPixelSnapping(const std::string& s) {
  if (s != PixelSnapping::AUTO && s != PixelSnapping::ALWAYS && s != PixelSnapping::NEVER)
    throw ArgumentError("Error #2008: Parameter pixelSnapping must be one of the accepted values.", 2008);
  if (snapping_ == s) return;
  snapping_ = s;
  noteChange();
}

void Bitmap::setSmoothing(bool s) {
  if (smoothing_ == s) return;
  smoothing_ = s;
  noteChange();
}

geom::Rectangle Bitmap::localBounds() const {
  // width() and height() throw once the data is disposed, so that case yields an empty rectangle
  // first.
  if (!data_ || data_->disposed()) return {};
  return {0, 0, double(data_->width()), double(data_->height())};
}

// The bounds alone decide, so transparent pixels count as hit.
bool Bitmap::hitContent(double x, double y) const { return localBounds().contains(x, y); }

}  // namespace flash::display
