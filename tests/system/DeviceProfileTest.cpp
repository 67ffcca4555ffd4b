/*
 * Checks how a device profile is looked up, turned and given a language, and what the program then
 * sees of it. A profile is a plain value until apply() publishes it to Capabilities, Multitouch
 * and Accelerometer, which are read through static calls and so keep the last applied profile from
 * one test to the next. Language tests pin the locale variables with LocaleEnv, since the desktop
 * profile reads them. The last tests cover the built-in application descriptor and the command
 * line options for language, window and screenshots.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/core/Error.h"
#include "platform/system/Accelerometer.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/Capabilities.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/Multitouch.h"
#include "platform/system/NativeApplication.h"

using namespace flash;
using flash::system::Capabilities;
using flash::system::DeviceProfile;

namespace {

// Sets locale variables for one test and puts the old values back.
class LocaleEnv {
 public:
  // A null argument means the variable is unset, not empty. All the old values are saved before
  // the first one changes. LC_MESSAGES is cleared as well, so that a value from the developer's
  // shell cannot decide a result.
  LocaleEnv(const char* lcAll, const char* lang) {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", nullptr);
    set("LANG", lang);
  }
  // saved_ was filled in the order of kVars, so one index serves both. A variable that did not
  // exist before is removed again instead of being left behind as "".
  ~LocaleEnv() {
    for (size_t i = 0; i < 3; ++i) set(kVars[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

 private:
  static void set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(DeviceProfile, Table) {
  // With a Chinese locale around it, the desktop row must report zh-CN while the device rows still
  // report en, which shows that those do not follow the environment.
  LocaleEnv env(nullptr, "zh_CN.UTF-8");
  struct Case {
    const char* name;
    int w, h;
    double dpi;
    const char* os;
    const char* manufacturer;
    const char* language;
    bool touch;
  } cases[] = {
      {"iphone4", 960, 640, 326, "iPhone OS 7.1 iPhone3,1", "Adobe iOS", "en", true},
      {"iphone5", 1136, 640, 326, "iPhone OS 7.1 iPhone5,2", "Adobe iOS", "en", true},
      {"ipad", 1024, 768, 132, "iPhone OS 7.1 iPad2,1", "Adobe iOS", "en", true},
      {"ipad-retina", 2048, 1536, 264, "iPhone OS 7.1 iPad3,4", "Adobe iOS", "en", true},
      {"desktop", 1400, 960, 96, "Linux", "Adobe Linux", "zh-CN", false},
  };
  // A profile added to the program without a row here fails at once. ASSERT stops the test, since
  // the table would no longer cover the whole list.
  ASSERT_EQ(DeviceProfile::names().size(), std::size(cases));
  for (const auto& c : cases) {
    DeviceProfile p = DeviceProfile::named(c.name);
    EXPECT_EQ(p.screenWidth, c.w) << c.name;
    EXPECT_EQ(p.screenHeight, c.h) << c.name;
    EXPECT_GT(p.screenWidth, p.screenHeight) << c.name << ": the game is landscape";

    // Applying it is what the program sees.
    p.apply();
    EXPECT_EQ(Capabilities::screenResolutionX(), c.w) << c.name;
    EXPECT_EQ(Capabilities::screenResolutionY(), c.h) << c.name;
    EXPECT_EQ(Capabilities::screenDPI(), c.dpi) << c.name;
    EXPECT_EQ(Capabilities::os(), c.os) << c.name;
    EXPECT_EQ(Capabilities::manufacturer(), c.manufacturer) << c.name;
    EXPECT_EQ(Capabilities::language(), c.language) << c.name;
    // One touch flag decides several answers together: the version prefix, the touchscreen type,
    // touch events and the accelerometer.
    EXPECT_EQ(Capabilities::version().substr(0, 4), c.touch ? "IOS " : "LNX ") << c.name;
    EXPECT_EQ(Capabilities::touchscreenType(), c.touch ? "finger" : "none") << c.name;
    EXPECT_EQ(ui::Multitouch::supportsTouchEvents(), c.touch) << c.name;
    EXPECT_EQ(sensors::Accelerometer::isSupported(), c.touch) << c.name;
    EXPECT_EQ(DeviceProfile::current().name, c.name);
  }
  EXPECT_THROW(DeviceProfile::named("nokia"), ArgumentError);
  // The applied profile stays in force after the test, so the desktop one is put back for whatever
  // runs next in this process.
  DeviceProfile::named("desktop").apply();
}

// A portrait app turns the device upright; anything else keeps it as held.
TEST(DeviceProfile, HeldForTheAppsAspectRatio) {
  for (const auto& name : DeviceProfile::names()) {
    const DeviceProfile held = DeviceProfile::named(name);
    struct Case {
      const char* aspect;
      bool upright;
    };
    // Only "portrait" swaps the sides: the iphone4 goes from 960 x 640 to 640 x 960. "any" and an
    // absent ratio leave the profile as it is.
    for (const Case c : {Case{"portrait", true}, Case{"landscape", false}, Case{"any", false}, Case{"", false}}) {
      SCOPED_TRACE(name + " for \"" + c.aspect + "\"");
      const DeviceProfile shown = held.heldFor(c.aspect);
      EXPECT_EQ(shown.screenWidth, c.upright ? held.screenHeight : held.screenWidth);
      EXPECT_EQ(shown.screenHeight, c.upright ? held.screenWidth : held.screenHeight);
      EXPECT_EQ(shown.name, held.name);
      EXPECT_EQ(shown.dpi, held.dpi);
      // Turning twice ends where it began; an upright device stays upright.
      EXPECT_EQ(shown.heldFor("landscape").screenWidth, held.screenWidth);
      EXPECT_EQ(shown.heldFor(c.aspect).screenWidth, shown.screenWidth);
    }
  }
  // With equal sides there is nothing to turn, so 800 x 800 must come back unchanged.
  DeviceProfile square = DeviceProfile::named("ipad");
  square.screenWidth = square.screenHeight = 800;
  EXPECT_EQ(square.heldFor("portrait").screenWidth, 800);
}

// The language is settled in steps: an override wins on any device, then a handheld device uses
// its own, and the desktop takes LC_ALL before LANG. Encoding and modifier are dropped, so
// fr_FR@euro gives fr. Chinese keeps a region, reduced to two forms: HK and TW give zh-TW, SG and
// CN give zh-CN. "C" or no locale at all gives en. Overrides are tidied too: zh_cn becomes zh-CN
// and JA becomes ja.
TEST(DeviceProfile, Language) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* device;
    const char* override_;
    const char* expected;
  } cases[] = {
      {nullptr, "en_US.UTF-8", "desktop", "", "en"},
      {nullptr, "zh_TW.UTF-8", "desktop", "", "zh-TW"},
      {nullptr, "zh_HK", "desktop", "", "zh-TW"},
      {nullptr, "zh_SG.GB2312", "desktop", "", "zh-CN"},
      {"fr_FR@euro", "de_DE.UTF-8", "desktop", "", "fr"},  // LC_ALL wins
      {nullptr, "C", "desktop", "", "en"},
      {nullptr, nullptr, "desktop", "", "en"},
      {nullptr, "de_DE.UTF-8", "desktop", "zh-CN", "zh-CN"},
      {nullptr, "de_DE.UTF-8", "iphone4", "", "en"},  // a device has its own
      {nullptr, "de_DE.UTF-8", "ipad", "zh_cn", "zh-CN"},
      {nullptr, "de_DE.UTF-8", "ipad", "JA", "ja"},
  };
  for (const auto& c : cases) {
    LocaleEnv env(c.lcAll, c.lang);
    auto p = DeviceProfile::named(c.device, c.override_);
    EXPECT_EQ(p.language, c.expected) << c.device << " LANG=" << (c.lang ? c.lang : "") << " --lang "
                                      << c.override_;
  }
}

TEST(Multitouch, InputModes) {
  DeviceProfile::named("iphone5").apply();
  EXPECT_EQ(ui::Multitouch::inputMode(), "gesture");
  EXPECT_EQ(ui::Multitouch::maxTouchPoints(), 5);
  ui::Multitouch::setInputMode(ui::MultitouchInputMode::TOUCH_POINT);
  EXPECT_EQ(ui::Multitouch::inputMode(), "touchPoint");
  // A refused mode must leave the earlier one in place, which the next line confirms.
  EXPECT_THROW(ui::Multitouch::setInputMode("pen"), ArgumentError);
  EXPECT_EQ(ui::Multitouch::inputMode(), "touchPoint");
  // Applying a profile also resets the input mode: touchPoint was still set here, and gesture is
  // what comes back.
  DeviceProfile::named("desktop").apply();
  EXPECT_EQ(ui::Multitouch::inputMode(), "gesture");
  EXPECT_FALSE(ui::Multitouch::supportsGestureEvents());
}

TEST(ApplicationDescriptor, IsBuiltInAsWritten) {
  std::ifstream in(MOSSGATE_SOURCE_DIR "/assets/application.xml", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream file;
  file << in.rdbuf();
  // The comparison is byte for byte, hence the binary read above. It catches a build that still
  // carries an earlier copy of the XML.
  EXPECT_EQ(desktop::builtInApplicationDescriptor(), file.str())
      << "the built-in copy is stale: touch platform/system/ApplicationDescriptor.cpp and rebuild";

  auto app = desktop::NativeApplication::nativeApplication();
  EXPECT_EQ(app->applicationDescriptor(), file.str());
  EXPECT_EQ(app->applicationID(), "ios.com.quillhaven.mossgate");
  EXPECT_EQ(desktop::descriptorElement(app->applicationDescriptor(), "versionNumber"), "1.0.0");
  EXPECT_NE(app->applicationDescriptor().find(R"(<text xml:lang="zh-CN">苔门</text>)"), std::string::npos);
  // An element that is not there yields "" and not an error.
  EXPECT_EQ(desktop::descriptorElement("<a> x </a>", "b"), "");
}

TEST(Options, DeviceAndWindow) {
  struct Case {
    std::vector<const char*> args;
    int status;  // -1: parsed
    std::string lang;
    bool fullscreen;
    std::string screenshot;
    bool headless;
  } cases[] = {
      {{}, -1, "", false, "", false},
      {{"--lang", "zh-CN", "--fullscreen"}, -1, "zh-CN", true, "", false},
      {{"--screenshot", "out.png", "--frames", "3"}, -1, "", false, "out.png", true},
      {{"--screenshot", "out.jpg"}, 2, "", false, "", false},
      {{"--screenshot", "a.png", "--replay", "x.replay"}, 2, "", false, "", false},
      {{"--lang", "en us"}, 2, "", false, "", false},
  };
  // Options are parsed as main would get them, with the program name first. A refused command line
  // returns no options and sets status to 2; here those are a screenshot not named .png, a
  // screenshot combined with a replay, and a language with a space in it.
  for (auto& c : cases) {
    std::vector<const char*> argv = {"mossgate"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    int status = -1;
    auto o = mossgate::app::parseOptions(static_cast<int>(argv.size()), argv.data(), status, out, err);
    // This reads args[1] whenever args is not empty, so a new case needs either no arguments or at
    // least two.
    std::string label = c.args.empty() ? "(none)" : std::string(c.args[0]) + " " + c.args[1];
    ASSERT_EQ(o.has_value(), c.status == -1) << label << ": " << err.str();
    if (!o) {
      EXPECT_EQ(status, c.status) << label;
      continue;
    }
    EXPECT_EQ(o->lang, c.lang) << label;
    EXPECT_EQ(o->fullscreen, c.fullscreen) << label;
    EXPECT_EQ(o->screenshot.value_or(""), c.screenshot) << label;
    EXPECT_EQ(o->runsHeadless(), c.headless) << label;
  }
}

}  // namespace
