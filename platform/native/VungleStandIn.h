#pragma once
// The native half of the Vungle extension on this desktop (see
// NativeExtensions for the modes, Vungle for its events). Scripted:
//
//   init         (application ids) with a first id that is not empty, a
//                video loads: fillMs later it is playable ("adPlayable"),
//                or, failing by the settings, it is tried again RETRY_MS
//                later
//   playAd       a playable video plays as a card over the stage
//                ("adStarted"); when it ends, played out or skipped, it
//                sends "adViewed" (level "WATCHED|LENGTH", in ms) then
//                "adFinished" (nothing when the settings lose the end of
//                videos), and the next video loads
//
// Unsupported, isAdAvailable answers false, the other calls nothing, and no
// event comes.

#include <memory>
#include <string>

#include "platform/native/VideoStandIn.h"

namespace native::vungle {

class VungleStandIn : public VideoStandIn {
 public:
  static constexpr double RETRY_MS = 30000;

  VungleStandIn(std::string id, NativeExtensions::Settings settings);

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;

 private:
  void load();
  void send(const std::string& code, const std::string& level = "");

  std::weak_ptr<flash::external::ExtensionContext> context_;
  std::string appId_;
  bool loading_ = false, available_ = false;
  int requests_ = 0;
};

}  // namespace native::vungle
