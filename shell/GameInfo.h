#pragma once
// Static facts about the stage, the screen, the device and the application,
// filled once at start-up and only read afterwards.

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/display/Stage.h"

namespace quillhaven::core {

class GameInfo {
 public:
  static constexpr const char* VERSION = "25";

  static inline std::shared_ptr<flash::display::Stage> stage;
  static inline bool isChineseLanguage = false;
  static inline bool isDesktop = false;
  static inline bool isTablet = false;
  static inline int densityScale = 1;
  static inline double uiScale = 0.7;
  // Text from the application descriptor; null when the descriptor lacks it.
  static inline flash::Value appId = flash::Value::null();
  static inline flash::Value gameName = flash::Value::null();
  static inline flash::Value chineseName = flash::Value::null();
  static inline flash::Value versionNumber = flash::Value::null();
  static inline double designWidth = std::numeric_limits<double>::quiet_NaN();
  static inline double designHeight = std::numeric_limits<double>::quiet_NaN();
  static inline double stageWidth = std::numeric_limits<double>::quiet_NaN();
  static inline double stageHeight = std::numeric_limits<double>::quiet_NaN();
  static inline double scaleX = 1;
  static inline double scaleY = 1;
  static inline double marginX = 0;
  static inline double screenInches = std::numeric_limits<double>::quiet_NaN();

  static double screenWidth() { return screenWidth_; }
  static double screenHeight() { return screenHeight_; }
  // Device details for analytics; filled by the system manager.
  static flash::Value deviceInfo() { return deviceInfo_; }

  // Reads the configured aspect ratio and scale mode from the configuration.
  static void init(const std::shared_ptr<flash::display::Stage>& stage);
  // The same with the two configuration values given.
  static void init(const std::shared_ptr<flash::display::Stage>& stage, const std::string& aspectRatio,
                   const std::string& configuredScaleMode);

  // The first capture of the first match of `pattern` in `text`, or null.
  static flash::Value descriptorField(const std::string& text, const std::string& pattern);

  // Back to the values before init (a fresh runtime, or a test).
  static void reset();

 private:
  static inline double screenWidth_ = std::numeric_limits<double>::quiet_NaN();
  static inline double screenHeight_ = std::numeric_limits<double>::quiet_NaN();
  static inline flash::Value deviceInfo_ = flash::Value::object();
};

}  // namespace quillhaven::core
