#pragma once
// The AdColony extension's scripted interface: video ads by zone. A new
// AirAdColony makes the extension's context ("adcolony"), public as
// `adcContext`, on which the native half's status events arrive (level
// "AdColony"):
//
//   "AdStarted"                       a video started
//   "AdFinished|<true|false>|ZONE"    it ended; true when it was played out
//   "V4VCReward|true|ZONE"            the reward of a video played out
//   "AdAvailabilityChange|<true|false>|ZONE"   a zone can (not) play now
//
// statusForZone answers "active" when the zone can play a video now
// ("loading", "off" or, for a zone never configured, "invalid" otherwise).
//
// Without the extension (absent) the constructor throws ReferenceError
// ("Error #1065: Variable AirAdColony is not defined.").

#include <memory>
#include <string>

#include "platform/core/Value.h"

namespace flash::external {
class ExtensionContext;
}

namespace native::adcolony {

class AirAdColony {
 public:
  static constexpr const char* EXTENSION_ID = "adcolony";
  static constexpr const char* LEVEL = "AdColony";

  AirAdColony();
  ~AirAdColony();
  AirAdColony(const AirAdColony&) = delete;
  AirAdColony& operator=(const AirAdColony&) = delete;

  bool isSupported();
  void setCustomID(const std::string& id);
  // (the application's id, the AdColony app id, zone ids ...)
  void configure(const flash::ValueList& args);
  std::string statusForZone(const std::string& zone);
  void showVideoAd(const std::string& zone);

  std::shared_ptr<flash::external::ExtensionContext> adcContext;
};

}  // namespace native::adcolony
