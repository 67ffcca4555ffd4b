/*
 * Works out the row size from the screen and draws library pictures into bitmaps, all kept in
 * static fields that prepare() fills and reset() empties, while pictureLimits() only computes
 * decode limits.
 */
#include "modules/appstore/UIData.h"

#include <algorithm>
#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"

namespace quillhaven::modules::appstore {

using core::GameInfo;
using core::GameResourceName;

void UIData::prepare() {
  auto& resources = core::GameResourceManager::instance();
  // Until the library is loaded, the pictures stay as they were; the sizes are still computed.
  if (resources.isLoaded()) {
    defaultIcon = toBitmapData(resources.getResource(GameResourceName::DEFAULT_ICON).get());
    freeBadge = toBitmapData(resources.getResource(GameResourceName::APP_STORE2_FREE).get());
    saleBadge = toBitmapData(resources.getResource(GameResourceName::APP_STORE2_SALE).get());
  }
  const double screenWidth = GameInfo::screenWidth();
  // Landscape, 1000 pixels wide: 1000 * 0.6 * 0.5 gives a row of 300, and 300 / 120 * 54 a height
  // of 135. Otherwise, 1080 wide at density 2: (1080 - 160) * 0.5 = 460.
  if (core::GameConfig::instance().aspectRatio == "landscape")
    itemWidth = static_cast<int>(screenWidth * 0.6 * 0.5);
  else
    itemWidth = static_cast<int>((screenWidth - 80 * GameInfo::densityScale) * 0.5);
  itemHeight = static_cast<int>(itemWidth / 120.0 * 54);
}

flash::display::ImageDecoder::Limits UIData::pictureLimits(double width, double height,
                                                           flash::display::ImageDecoder::Fit fit) {
  // A side past any bitmap's is cut to it.
  const auto side = [](double v) {
    // Rounds up, so 100.2 becomes 101. The cut comes before the cast because converting a double
    // beyond int's range is undefined.
    return std::isfinite(v) && v > 0 ? static_cast<int>(std::ceil(std::min(v, 8191.0))) : 0;
  };
  return {side(width), side(height), MAX_ICON_PIXELS, fit};
}

void UIData::reset() {
  itemWidth = itemHeight = 0;
  defaultIcon.reset();
  freeBadge.reset();
  saleBadge.reset();
  icons.clear();
  promotions.clear();
}

std::shared_ptr<flash::display::BitmapData> UIData::toBitmapData(const flash::display::DisplayObject* object) {
  if (!object) return nullptr;
  const int w = static_cast<int>(object->width()), h = static_cast<int>(object->height());
  // The casts truncate, so a side of 0.9 counts as empty too.
  if (w <= 0 || h <= 0) return nullptr;
  auto data = std::make_shared<flash::display::BitmapData>(w, h, true, 0);
  data->draw(*object);
  return data;
}

}  // namespace quillhaven::modules::appstore
