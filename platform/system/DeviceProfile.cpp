/*
 * Holds the table of built-in devices and the one profile the process currently presents. A caller
 * picks a profile with named(), may turn it with heldFor(), and makes it current with apply(),
 * which also hands the touch count and motion support to Multitouch and Accelerometer. The
 * Capabilities getters read the current profile at the moment of the call, so they follow a later
 * apply() at once.
 */
#include "platform/system/DeviceProfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/core/Error.h"
#include "platform/display/Stage.h"
#include "platform/system/Accelerometer.h"
#include "platform/system/Capabilities.h"
#include "platform/system/Multitouch.h"

namespace flash::system {

namespace {

DeviceProfile iosDevice(std::string name, int w, int h, double dpi, std::string model, int touches) {
  DeviceProfile p;
  p.name = std::move(name);
  p.screenWidth = w;
  p.screenHeight = h;
  p.dpi = dpi;
  p.os = "iPhone OS 7.1 " + model;
  p.manufacturer = "Adobe iOS";
  p.version = "IOS 20,0,0,0";
  p.language = "en";
  p.touchscreenType = "finger";
  p.cpuArchitecture = "ARM";
  p.maxTouchPoints = touches;
  p.accelerometer = true;
  return p;
}

const std::vector<DeviceProfile>& table() {
  static const std::vector<DeviceProfile> t = [] {
    std::vector<DeviceProfile> v = {
        iosDevice("iphone4", 960, 640, 326, "iPhone3,1", 5),
        iosDevice("iphone5", 1136, 640, 326, "iPhone5,2", 5),
        iosDevice("ipad", 1024, 768, 132, "iPad2,1", 11),
        iosDevice("ipad-retina", 2048, 1536, 264, "iPad3,4", 11),
    };
    // The language is left empty here, which is how named() knows to ask the environment; the iOS
    // entries carry "en".
    DeviceProfile d;
    d.name = "desktop";
    d.screenWidth = 1400;
    d.screenHeight = 960;
    d.dpi = 96;
    d.os = "Linux";
    d.manufacturer = "Adobe Linux";
    d.version = "LNX 20,0,0,0";
    d.touchscreenType = "none";
    d.cpuArchitecture = "x86";
    v.push_back(d);
    return v;
  }();
  return t;
}

std::string environmentLanguage() {
  // The first variable that is set and not empty decides, whatever it holds: LC_ALL="C" with
  // LANG="fr_FR" gives "en", and LANG is not looked at.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return languageFromLocale(v);
  return "en";
}

// "zh_cn" -> "zh-CN", "EN" -> "en".
std::string normalizeLanguage(std::string_view code) {
  std::string out;
  bool region = false;
  for (char c : code) {
    if (c == '_' || c == '-') {
      region = true;
      out += '-';
      continue;
    }
    // toupper and tolower are undefined for negative values, which a plain char may hold for bytes
    // outside ASCII.
    auto u = static_cast<unsigned char>(c);
    out += static_cast<char>(region ? std::toupper(u) : std::tolower(u));
  }
  return out;
}

std::optional<DeviceProfile>& currentSlot() {
  static std::optional<DeviceProfile> current;
  return current;
}

}  // namespace

// Drops the encoding and modifier, then splits at the first separator. Only Chinese keeps a
// region, reduced to two choices: "zh_HK.UTF-8" gives "zh-TW", while "zh_SG" and a bare "zh" give
// "zh-CN".
std::string languageFromLocale(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  size_t sep = locale.find_first_of("_-");
  std::string primary = normalizeLanguage(locale.substr(0, sep));
  std::string region = sep == std::string_view::npos ? "" : normalizeLanguage(locale.substr(sep + 1));
  for (auto& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (primary.empty() || primary == "c" || primary == "posix") return "en";
  if (primary == "zh") return region == "TW" || region == "HK" || region == "MO" ? "zh-TW" : "zh-CN";
  return primary;
}

std::vector<std::string> DeviceProfile::names() {
  std::vector<std::string> out;
  for (auto& p : table()) out.push_back(p.name);
  return out;
}

DeviceProfile DeviceProfile::named(std::string_view name, std::string_view language) {
  for (auto& p : table()) {
    if (p.name != name) continue;
    DeviceProfile out = p;
    if (out.language.empty()) out.language = environmentLanguage();
    // A language given by the caller is only normalized, not mapped as a locale is: "zh_hk"
    // becomes "zh-HK" here, not "zh-TW".
    if (!language.empty()) out.language = normalizeLanguage(language);
    return out;
  }
  throw ArgumentError("Unknown device '" + std::string(name) + "'");
}

DeviceProfile DeviceProfile::heldFor(std::string_view aspectRatio) const {
  DeviceProfile held = *this;
  const bool upright = aspectRatio == display::StageAspectRatio::PORTRAIT;
  // Swaps only when the present orientation is not the wanted one: 960x640 held for "portrait"
  // becomes 640x960. A square screen has nothing to turn.
  if ((screenWidth < screenHeight) != upright && screenWidth != screenHeight)
    std::swap(held.screenWidth, held.screenHeight);
  return held;
}

double DeviceProfile::legibleTextPixels() const {
  constexpr double kPoints = 11, kPointsPerInch = 163;
  // At 326 dpi this gives 11 * 326 / 163 = 22 pixels. At 96 dpi the product is about 6.5, so the
  // floor of 11 holds.
  return std::max(kPoints, kPoints * dpi / kPointsPerInch);
}

void DeviceProfile::apply() const {
  currentSlot() = *this;
  ui::Multitouch::setDevice(maxTouchPoints);
  sensors::Accelerometer::setSupported(accelerometer);
}

// The reference is to the shared slot, so a later apply() changes what a caller still holding it
// sees.
const DeviceProfile& DeviceProfile::current() {
  auto& slot = currentSlot();
  // Filling the slot without apply() is enough: the desktop has no touch points and no
  // accelerometer, the same values Multitouch and Accelerometer start with.
  if (!slot) slot = named("desktop");
  return *slot;
}

// ---- Capabilities ----

std::string Capabilities::language() { return DeviceProfile::current().language; }
std::string Capabilities::os() { return DeviceProfile::current().os; }
std::string Capabilities::manufacturer() { return DeviceProfile::current().manufacturer; }
std::string Capabilities::version() { return DeviceProfile::current().version; }
std::string Capabilities::touchscreenType() { return DeviceProfile::current().touchscreenType; }
std::string Capabilities::cpuArchitecture() { return DeviceProfile::current().cpuArchitecture; }
double Capabilities::screenDPI() { return DeviceProfile::current().dpi; }
double Capabilities::screenResolutionX() { return DeviceProfile::current().screenWidth; }
double Capabilities::screenResolutionY() { return DeviceProfile::current().screenHeight; }

}  // namespace flash::system
