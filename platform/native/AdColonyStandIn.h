#pragma once
// The native half of the AdColony extension on this desktop (see
// NativeExtensions for the modes, AirAdColony for its events). Scripted, it
// plays the network's zones:
//
//   configure      (the application's id, the AdColony app id, zones ...)
//                  each zone loads a video: fillMs
//                  later it is "active", or "3" by the settings'
//                  readyStatus ("AdAvailabilityChange|true|ZONE"),
//                  or, failing by the settings, "off"
//                  ("AdAvailabilityChange|false|ZONE") and tried again
//                  RETRY_MS later
//   showVideoAd    an active zone plays its video as a card over the stage
//                  ("AdStarted"); played out it sends
//                  "AdFinished|true|ZONE" then "V4VCReward|true|ZONE",
//                  skipped "AdFinished|false|ZONE" (nothing when the
//                  settings lose the end of videos); either way the zone
//                  loads its next video
//
// Unsupported, isSupported answers false, every other call nothing, and no
// event comes.

#include <map>
#include <memory>
#include <string>

#include "platform/native/VideoStandIn.h"

namespace native::adcolony {

class AdColonyStandIn : public VideoStandIn {
 public:
  static constexpr double RETRY_MS = 30000;

  AdColonyStandIn(std::string id, NativeExtensions::Settings settings);

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;

 private:
  void load(const std::string& zone);
  void send(const std::string& code);

  std::weak_ptr<flash::external::ExtensionContext> context_;
  // Each configured zone's status.
  std::map<std::string, std::string> zones_;
  int requests_ = 0;
};

}  // namespace native::adcolony
