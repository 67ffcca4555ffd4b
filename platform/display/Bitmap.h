#pragma once

#include <memory>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace flash::display {

namespace PixelSnapping {
inline constexpr const char* AUTO = "auto";
inline constexpr const char* ALWAYS = "always";
inline constexpr const char* NEVER = "never";
}  // namespace PixelSnapping

// Shows a BitmapData; several Bitmaps may share one.
class Bitmap : public DisplayObject {
  FLASH_CLASS()
 public:
  explicit Bitmap(std::shared_ptr<BitmapData> data = nullptr, std::string pixelSnapping = PixelSnapping::AUTO,
                  bool smoothing = false);
  ~Bitmap() override;

  std::shared_ptr<BitmapData> bitmapData() const { return data_; }
  void setBitmapData(std::shared_ptr<BitmapData> d);
  // "auto" snaps to whole pixels when drawn unrotated at 100 %, "always" whenever unrotated.
  const std::string& pixelSnapping() const { return snapping_; }
  // Unknown values throw ArgumentError.
  void setPixelSnapping(const std::string& s);
  bool smoothing() const { return smoothing_; }
  void setSmoothing(bool s);

  geom::Rectangle localBounds() const override;
  bool hitContent(double x, double y) const override;

 private:
  std::shared_ptr<BitmapData> data_;
  std::string snapping_;
  bool smoothing_;
};

}  // namespace flash::display
