#pragma once
// The devices the program can present itself as: the screen it gets, the
// facts Capabilities reports, touch and motion sensing.

#include <string>
#include <string_view>
#include <vector>

namespace flash::system {

struct DeviceProfile {
  std::string name;
  // Pixels, as the device is held: the profiles are held landscape (see
  // heldFor).
  int screenWidth = 0;
  int screenHeight = 0;
  double dpi = 72;
  std::string os;
  std::string manufacturer;
  std::string version;
  std::string language;
  std::string touchscreenType;  // "finger", "stylus" or "none"
  std::string cpuArchitecture;
  int maxTouchPoints = 0;
  bool accelerometer = false;

  // iphone4, iphone5, ipad, ipad-retina, desktop.
  static std::vector<std::string> names();
  // The profile of that name; `language`, when not empty, replaces its
  // language. The desktop takes its language from the environment (LC_ALL,
  // LC_MESSAGES, LANG). Throws ArgumentError for an unknown name.
  static DeviceProfile named(std::string_view name, std::string_view language = {});

  // The device as an application of that aspect ratio (a StageAspectRatio
  // value) is shown on it: turned upright for "portrait", its screen's
  // shorter side across, as a phone shows a portrait app; held landscape,
  // the longer side across, for anything else.
  DeviceProfile heldFor(std::string_view aspectRatio) const;

  // The smallest text a person reads comfortably on this screen, in pixels:
  // the height of 11 points at the 163 points an inch of a phone's screen,
  // and never under 11 pixels.
  double legibleTextPixels() const;

  // Makes this the device the runtime runs on: Capabilities, Multitouch and
  // the accelerometer's support follow it.
  void apply() const;
  static const DeviceProfile& current();
};

// "zh_CN.UTF-8" -> "zh-CN", "zh_TW" -> "zh-TW", "fr_FR@euro" -> "fr";
// "", "C" and "POSIX" -> "en".
std::string languageFromLocale(std::string_view locale);

}  // namespace flash::system
