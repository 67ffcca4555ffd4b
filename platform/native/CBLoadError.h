#pragma once
// Why Chartboost could not load an interstitial.

#include "platform/core/ScriptObject.h"

namespace native::chartboost {

class CBLoadError : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  static constexpr int INTERNAL = 0;
  static constexpr int INTERNET_UNAVAILABLE = 1;
  static constexpr int NO_AD_FOUND = 6;

  explicit CBLoadError(int code) : code(code) {}
  bool isDynamic() const override { return false; }

  int code;
};

}  // namespace native::chartboost
