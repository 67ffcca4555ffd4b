/*
 * Measures the stage and screen once and derives the static facts the shell reads: scale factors,
 * side margin, physical size and tablet flag, plus names and version cut from the application
 * descriptor. The short init only fetches two configuration values and passes them to the long
 * one, which does all the work. The stage's scale mode is switched on the way, because the sizes
 * it reports depend on that mode.
 */
#include "shell/GameInfo.h"

#include <algorithm>

#include "platform/core/RegExp.h"
#include "platform/system/Capabilities.h"
#include "platform/system/NativeApplication.h"
#include "shell/GameConfig.h"
#include "shell/vorn/DeviceInfo.h"

namespace quillhaven::core {

using flash::Value;
namespace StageScaleMode = flash::display::StageScaleMode;
using flash::system::Capabilities;

namespace {
constexpr const char* kPortrait = "portrait";
}

Value GameInfo::descriptorField(const std::string& text, const std::string& pattern) {
  flash::RegExp re(pattern);
  auto m = re.exec(text);
  // A pattern without a capture, or one whose capture took no part in the match, gives null just
  // as no match does.
  if (!m || m->groups.size() < 2 || !m->groups[1]) return Value::null();
  return Value(*m->groups[1]);
}

void GameInfo::init(const std::shared_ptr<flash::display::Stage>& s) {
  auto& config = GameConfig::instance();
  init(s, config.aspectRatio.value_or(""), config.scaleMode.value_or(""));
}

void GameInfo::init(const std::shared_ptr<flash::display::Stage>& s, const std::string& aspectRatio,
                    const std::string& configuredScaleMode) {
  if (!s) throw flash::Error("The stage should not be null!");
  stage = s;
  isChineseLanguage = flash::RegExp("cn", "i").test(Capabilities::language());
  isDesktop = flash::RegExp("(win|mac)", "i").test(Capabilities::os());
  densityScale = static_cast<int>(vorn::air::DeviceInfo::densityScale());
  std::string descriptor = flash::desktop::NativeApplication::nativeApplication()->applicationDescriptor();

  // The mode must be read before the next line replaces it, since it picks the branch below. Under
  // EXACT_FIT the stage reports its authored size, which is what the design size needs.
  std::string previousMode = s->scaleMode();
  s->setScaleMode(StageScaleMode::EXACT_FIT);
  designWidth = s->stageWidth();
  designHeight = s->stageHeight();
  double fw = s->fullScreenWidth(), fh = s->fullScreenHeight();
  // The sides are sorted, so the orientation at start-up does not matter: 1920 by 1080 becomes
  // 1080 by 1920 for portrait. Any other ratio text, the empty one included, means landscape.
  if (aspectRatio == kPortrait) {
    screenWidth_ = std::min(fw, fh);
    screenHeight_ = std::max(fw, fh);
  } else {
    screenWidth_ = std::max(fw, fh);
    screenHeight_ = std::min(fw, fh);
  }
  if (isDesktop) {
    screenWidth_ = designWidth;
    screenHeight_ = designHeight;
  }
  if (previousMode != StageScaleMode::NO_SCALE) {
    stageWidth = designWidth;
    stageHeight = designHeight;
    s->setScaleMode(StageScaleMode::NO_SCALE);
    scaleX = screenWidth_ / designWidth;
    scaleY = screenHeight_ / designHeight;
    // One factor for both axes keeps the proportions. A design of 800 by 600 on 1920 by 1080 gives
    // 2.4 and 1.8, so both become 1.8; the picture is 1440 wide, and half of the spare 480,
    // divided by 1.8, makes a margin of about 133 design units.
    if (configuredScaleMode == StageScaleMode::SHOW_ALL) {
      scaleX = scaleY = std::min(scaleX, scaleY);
      marginX = (screenWidth_ - designWidth * scaleX) * 0.5 / scaleX;
    }
    s->setScaleMode(configuredScaleMode.empty() ? StageScaleMode::EXACT_FIT : configuredScaleMode);
  } else {
    stageWidth = designWidth = screenWidth_;
    stageHeight = designHeight = screenHeight_;
  }
  // The diagonal by Pythagoras: 1920 by 1080 at 320 dpi is 6 by 3.375 inches, about 6.88, just
  // enough for a tablet.
  double dpi = Capabilities::screenDPI();
  screenInches = std::sqrt(std::pow(screenWidth_ / dpi, 2) + std::pow(screenHeight_ / dpi, 2));
  isTablet = screenInches > 6.8;
  if (isTablet) uiScale = 1;
  // A field the descriptor lacks stays null; start-up goes on.
  appId = descriptorField(descriptor, "<id>(.*?)<\\/id>");
  gameName = descriptorField(descriptor, "lang=\"en\"[^>]*>(.*?)<\\/text>");
  chineseName = descriptorField(descriptor, "lang=\"zh-CN\"[^>]*>(.*?)<\\/text>");
  versionNumber = descriptorField(descriptor, "<versionNumber>(.*?)<\\/versionNumber>");
}

void GameInfo::reset() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  stage.reset();
  isChineseLanguage = isDesktop = isTablet = false;
  densityScale = 1;
  uiScale = 0.7;
  appId = gameName = chineseName = versionNumber = Value::null();
  designWidth = designHeight = stageWidth = stageHeight = screenInches = nan;
  screenWidth_ = screenHeight_ = nan;
  scaleX = scaleY = 1;
  marginX = 0;
  deviceInfo_ = Value::object();
}

}  // namespace quillhaven::core
