/*
 * Derives a scale factor, a bucket name and centimetre conversions from the screen's dpi. The
 * calls without an os or dpi argument read Capabilities afresh each time.
 */
#include "shell/vorn/DeviceInfo.h"

#include <cmath>

#include "platform/core/RegExp.h"
#include "platform/system/Capabilities.h"

namespace vorn::air {

using flash::system::Capabilities;

double DeviceInfo::densityScaleFor(const std::string& os, double dpi) {
  // Rounds up to a whole factor: 326 dpi gives 2, and 401 dpi (about 2.46) gives 3.
  if (flash::RegExp("(iphone|ipod)", "i").test(os)) return std::ceil(dpi / 163);
  if (flash::RegExp("ipad", "i").test(os)) return std::ceil(dpi / 132);
  // The first two bounds are exclusive and the rest inclusive: 200 gives 1.5, while both 280 and
  // 320 give 2.
  if (dpi < 200) return 1;
  if (dpi < 280) return 1.5;
  if (dpi <= 320) return 2;
  if (dpi <= 480) return 3;
  if (dpi <= 640) return 4;
  return 1;  // above 640, or not a number
}

std::string DeviceInfo::densityNameFor(double dpi) {
  if (dpi <= 120) return LDPI;
  if (dpi <= 160) return MDPI;
  if (dpi <= 240) return HDPI;
  if (dpi <= 320) return XHDPI;
  if (dpi <= 480) return XXHDPI;
  if (dpi <= 640) return XXXHDPI;
  return MDPI;
}

double DeviceInfo::densityScale() { return densityScaleFor(Capabilities::os(), Capabilities::screenDPI()); }

std::string DeviceInfo::densityName() { return densityNameFor(Capabilities::screenDPI()); }

int DeviceInfo::cmToPixels(double cm) {
  return flash::doubleToInt32(cm / 2.54 * Capabilities::screenDPI());
}

double DeviceInfo::pixelsToCm(int pixels) { return pixels / Capabilities::screenDPI() * 2.54; }

}  // namespace vorn::air
