#pragma once
// flash.system.Capabilities: what the runtime reports about the device it
// runs on (see DeviceProfile).

#include <string>

namespace flash::system {

class Capabilities {
 public:
  static constexpr const char* kClassName = "flash.system::Capabilities";

  static std::string language();
  static std::string os();
  static std::string manufacturer();
  static std::string version();
  static std::string playerType() { return "Desktop"; }
  static std::string touchscreenType();
  static std::string cpuArchitecture();
  static double screenDPI();
  static double screenResolutionX();
  static double screenResolutionY();
  static double pixelAspectRatio() { return 1; }
  static bool isDebugger() { return false; }
  static bool hasAudio() { return true; }
};

}  // namespace flash::system
