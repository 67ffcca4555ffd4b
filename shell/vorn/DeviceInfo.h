#pragma once
// Screen density as a factor and a bucket name.

#include <string>

namespace vorn::air {

class DeviceInfo {
 public:
  static constexpr const char* LDPI = "ldpi";
  static constexpr const char* MDPI = "mdpi";
  static constexpr const char* HDPI = "hdpi";
  static constexpr const char* XHDPI = "xhdpi";
  static constexpr const char* XXHDPI = "xxhdpi";
  static constexpr const char* XXXHDPI = "xxxhdpi";

  static double densityScale();
  static std::string densityName();
  static int cmToPixels(double cm);
  static double pixelsToCm(int pixels);

  // The rules themselves, for a given operating-system string and dpi.
  static double densityScaleFor(const std::string& os, double dpi);
  static std::string densityNameFor(double dpi);
};

}  // namespace vorn::air
