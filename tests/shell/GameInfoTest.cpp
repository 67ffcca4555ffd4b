/*
 * Checks what the shell derives from a device, a screen size and an application descriptor: scale
 * factors, margins, language, tablet and density values. Each fixture test builds a stage with
 * stageOn, passes it to GameInfo::init and reads the static results. Those results, the descriptor
 * and the device profile belong to the whole process, so the fixture resets them around each test
 * and the table loops reset GameInfo before every init. The density rules are called directly with
 * a system name and a dpi, without a stage.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/NativeApplication.h"
#include "shell/GameInfo.h"
#include "shell/vorn/DeviceInfo.h"

using flash::display::Stage;
using flash::runtime::Player;
using flash::system::DeviceProfile;
using quillhaven::core::GameInfo;
using vorn::air::DeviceInfo;

namespace {

class GameInfoTest : public ::testing::Test {
 protected:
  // The descriptor is kept here because one test replaces it; TearDown puts it back so that later
  // tests in the process read the usual fields.
  void SetUp() override {
    GameInfo::reset();
    descriptor = flash::desktop::NativeApplication::nativeApplication()->applicationDescriptor();
  }
  void TearDown() override {
    GameInfo::reset();
    flash::desktop::NativeApplication::nativeApplication()->setApplicationDescriptor(descriptor);
    DeviceProfile::named("desktop").apply();
  }
  // A stage of the given design size on a screen of the given size, on a device.
  std::shared_ptr<Stage> stageOn(double designW, double designH, int screenW, int screenH, const std::string& os,
                                 double dpi, const std::string& lang = "en") {
    // The iphone5 profile is just a base: system, dpi and screen size are overwritten before
    // apply. The screen size goes both to the profile and to the player's options, so the device
    // and the stage agree on it.
    auto p = DeviceProfile::named("iphone5", lang);
    p.os = os;
    p.dpi = dpi;
    p.screenWidth = screenW;
    p.screenHeight = screenH;
    p.apply();
    Player::Options o;
    o.width = designW;
    o.height = designH;
    o.screenWidth = screenW;
    o.screenHeight = screenH;
    Player::instance().reset(o);
    return Player::instance().stage();
  }
  std::string descriptor;
};

TEST_F(GameInfoTest, ScreenAndScaleFactors) {
  // Show-all takes the smaller of the two ratios. On the tall tablet these are 1536 / 480 = 3.2
  // and 2048 / 800 = 2.56, so the scale is 2.56. The design then covers 1228.8 of 1536 pixels,
  // which leaves 153.6 on each side, or 60 in design units: marginX is not in screen pixels. Exact
  // fit keeps a ratio for each axis, and no-scale widens the design width to the screen's 1136.
  struct Case {
    const char* what;
    double designW, designH;
    int screenW, screenH;
    const char* aspect;
    const char* mode;
    double screenWidth, screenHeight, scaleX, scaleY, marginX, designWidth;
  } cases[] = {
      {"portrait on a landscape-reported screen", 480, 800, 1136, 640, "portrait", "showAll", 640, 1136, 640.0 / 480,
       640.0 / 480, 0, 480},
      {"show all on a tall tablet", 480, 800, 1536, 2048, "portrait", "showAll", 1536, 2048, 2.56, 2.56, 60, 480},
      {"exact fit", 700, 480, 1136, 640, "landscape", "exactFit", 1136, 640, 1136.0 / 700, 640.0 / 480, 0, 700},
      {"no scale", 700, 480, 1136, 640, "landscape", "noScale", 1136, 640, 1, 1, 0, 1136},
  };
  for (auto& c : cases) {
    GameInfo::reset();
    auto stage = stageOn(c.designW, c.designH, c.screenW, c.screenH, "iPhone OS 7.1", 326);
    stage->setScaleMode(c.mode);
    GameInfo::init(stage, c.aspect, c.mode);
    EXPECT_DOUBLE_EQ(GameInfo::screenWidth(), c.screenWidth) << c.what;
    EXPECT_DOUBLE_EQ(GameInfo::screenHeight(), c.screenHeight) << c.what;
    EXPECT_NEAR(GameInfo::scaleX, c.scaleX, 1e-9) << c.what;
    EXPECT_NEAR(GameInfo::scaleY, c.scaleY, 1e-9) << c.what;
    EXPECT_NEAR(GameInfo::marginX, c.marginX, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(GameInfo::designWidth, c.designWidth) << c.what;
    // The configured mode is back on the stage, except no-scale, which the start-up watcher restores.
    EXPECT_EQ(stage->scaleMode(), std::string(c.mode) == "noScale" ? "exactFit" : c.mode) << c.what;
  }
}

TEST_F(GameInfoTest, DeviceLanguageAndTabletFacts) {
  // The tablet flag follows the diagonal in inches. The iPhone row has about 1304 pixels at 326
  // dpi, 4 inches; the iPad row has 1280 at 132 dpi, about 9.7. Both "zh-CN" and a bare "CN" count
  // as Chinese here, while "zh-TW" does not.
  struct Case {
    const char* os;
    double dpi;
    const char* lang;
    int screenW, screenH;
    bool chinese, desktop, tablet;
    int density;
  } cases[] = {
      {"iPhone OS 7.1 iPhone5,2", 326, "zh-CN", 1136, 640, true, false, false, 2},
      {"iPad OS", 132, "CN", 1024, 768, true, false, true, 1},
      {"Linux", 320, "zh-TW", 1400, 960, false, false, false, 2},
      {"Linux", 321, "en", 1400, 960, false, false, false, 3},
      // A desktop's screen is the design size: 700 x 480 at 96 dpi is 8.8 inches.
      {"Windows 10", 96, "en", 1400, 960, false, true, true, 1},
  };
  for (auto& c : cases) {
    GameInfo::reset();
    auto stage = stageOn(700, 480, c.screenW, c.screenH, c.os, c.dpi, c.lang);
    GameInfo::init(stage, "landscape", "showAll");
    EXPECT_EQ(GameInfo::isChineseLanguage, c.chinese) << c.os << " " << c.lang;
    EXPECT_EQ(GameInfo::isDesktop, c.desktop) << c.os;
    EXPECT_EQ(GameInfo::isTablet, c.tablet) << c.os;
    EXPECT_EQ(GameInfo::uiScale, c.tablet ? 1 : 0.7) << c.os;
    // On Linux 320 dpi still gives 2 and 321 gives 3, so the upper end of a density band belongs
    // to that band.
    EXPECT_EQ(GameInfo::densityScale, c.density) << c.os;
  }
  // A diagonal of exactly 6.8 inches is not a tablet: 600 x 320 px at 100 dpi.
  GameInfo::reset();
  GameInfo::init(stageOn(700, 480, 600, 320, "Linux", 100), "landscape", "showAll");
  EXPECT_DOUBLE_EQ(GameInfo::screenInches, 6.8);
  EXPECT_FALSE(GameInfo::isTablet);
}

TEST_F(GameInfoTest, DescriptorFieldsAndMissingOnes) {
  auto stage = stageOn(700, 480, 1136, 640, "iPhone OS", 326);
  GameInfo::init(stage, "landscape", "showAll");
  EXPECT_EQ(GameInfo::appId.toString(), "ios.com.quillhaven.mossgate");
  EXPECT_EQ(GameInfo::gameName.toString(), "Mossgate");
  EXPECT_FALSE(GameInfo::chineseName.isNull());
  EXPECT_FALSE(GameInfo::versionNumber.isNull());
  // A descriptor without a field leaves that field null; the others are still read.
  flash::desktop::NativeApplication::nativeApplication()->setApplicationDescriptor(
      "<application><id>ios.x.y</id><versionNumber>2.0</versionNumber></application>");
  // The reset and a second init are needed for the replaced descriptor to show in the static
  // fields.
  GameInfo::reset();
  GameInfo::init(stageOn(700, 480, 1136, 640, "iPhone OS", 326), "landscape", "showAll");
  EXPECT_EQ(GameInfo::appId.toString(), "ios.x.y");
  EXPECT_TRUE(GameInfo::gameName.isNull());
  EXPECT_TRUE(GameInfo::chineseName.isNull());
  EXPECT_EQ(GameInfo::versionNumber.toString(), "2.0");
  EXPECT_THROW(GameInfo::init(nullptr, "landscape", "showAll"), flash::Error);
}

TEST(DeviceInfoTest, DensityRules) {
  // The scale depends on system and dpi, the name on dpi alone. An iPhone at 326 has scale 2,
  // while Linux at 321 already has 3, yet both are "xxhdpi". The Linux rows stand on both sides of
  // the band edges at 200, 320 and 640; past 640 the result drops back to scale 1 and "mdpi".
  struct Case {
    const char* os;
    double dpi;
    double scale;
    const char* name;
  } cases[] = {
      {"iPhone OS", 326, 2, "xxhdpi"}, {"iPod", 163, 1, "hdpi"},     {"iPad", 264, 2, "xhdpi"},
      {"Linux", 199, 1, "hdpi"},       {"Linux", 200, 1.5, "hdpi"},  {"Linux", 320, 2, "xhdpi"},
      {"Linux", 321, 3, "xxhdpi"},     {"Linux", 640, 4, "xxxhdpi"}, {"Linux", 641, 1, "mdpi"},
      {"Linux", 120, 1, "ldpi"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(DeviceInfo::densityScaleFor(c.os, c.dpi), c.scale) << c.os << " " << c.dpi;
    EXPECT_EQ(DeviceInfo::densityNameFor(c.dpi), c.name) << c.dpi;
  }
}

}  // namespace
