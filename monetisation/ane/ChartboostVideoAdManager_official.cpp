/*
 * Reuses the whole interstitial adapter at another location, with an instance and a network name
 * of its own.
 */
#include "monetisation/ane/ChartboostVideoAdManager_official.h"

#include "monetisation/ad/GameAdNames.h"
#include "platform/native/CBLocation.h"

namespace quillhaven::core::ane {

flash::ClassInfo& ChartboostVideoAdManager_official::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ChartboostVideoAdManager_official>(
          "com.quillhaven.core.ane::ChartboostVideoAdManager_official", &ChartboostAdManager_official::classInfo())
          .build();
  return ci;
}

std::shared_ptr<ChartboostVideoAdManager_official> ChartboostVideoAdManager_official::instance() {
  if (!_instance) _instance = std::make_shared<ChartboostVideoAdManager_official>();
  return _instance;
}

void ChartboostVideoAdManager_official::reset() { _instance.reset(); }

std::string ChartboostVideoAdManager_official::name() const { return ad::GameAdNames::CHARTBOOST_V; }

void ChartboostVideoAdManager_official::init() {
  // Must come before the base start, which may cache an ad at once for cbLocation; the event
  // filter and the timer's name are also taken from this value.
  cbLocation = native::chartboost::CBLocation::MAIN_MENU;
  ChartboostAdManager_official::init();
}

}  // namespace quillhaven::core::ane
