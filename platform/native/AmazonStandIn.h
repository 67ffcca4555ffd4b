#pragma once
// The native half of the Amazon Mobile Ads extension on this desktop (see
// NativeExtensions for the modes). Scripted:
//
//   registerApplication    sets the network up; a load before it fails
//   createInterstitialAd   prepares an interstitial; a load before it fails
//   loadInterstitialAd     fills fillMs later ("adLoaded") or fails by the
//                          settings ("adFailedToLoad"); a load while one
//                          loads or waits adds nothing
//   showInterstitialAd     shows the loaded interstitial as a card over the
//                          stage ("adExpanded"; answers true), or answers
//                          false; closing the card, or dismissMs, sends
//                          "adDismissed"; a click (the player's, or
//                          clickMs) sends "adCollapsed" then "adDismissed"
//
// Unsupported, every call answers false or nothing and no event comes.

#include <memory>
#include <string>

#include "platform/native/InterstitialStandIn.h"

namespace native::amazon {

class AmazonStandIn : public InterstitialStandIn {
 public:
  AmazonStandIn(std::string id, NativeExtensions::Settings settings);

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;
  // The application key.
  bool isSecret(const std::string& function, size_t index) const override {
    return function == "setApplicationKey" && index == 0;
  }

 private:
  void loaded(bool ok) override;
  void closed(bool clicked) override;
  void send(const std::string& code);

  std::weak_ptr<flash::external::ExtensionContext> context_;
  bool registered_ = false, created_ = false;
};

}  // namespace native::amazon
