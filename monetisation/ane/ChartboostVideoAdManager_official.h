#pragma once
// Chartboost at the location "Main Menu", listed among the video adapters
// (network "CHARTBOOST_V"); otherwise the interstitial adapter. It never
// reports a finished video.

#include <memory>

#include "monetisation/ane/ChartboostAdManager_official.h"

namespace quillhaven::core::ane {

class ChartboostVideoAdManager_official : public ChartboostAdManager_official {
  FLASH_CLASS()
 public:
  static std::shared_ptr<ChartboostVideoAdManager_official> instance();
  static void reset();

  std::string name() const override;
  void init() override;

 private:
  static inline std::shared_ptr<ChartboostVideoAdManager_official> _instance;
};

}  // namespace quillhaven::core::ane
