#pragma once
// The native half of the Chartboost extension on this desktop (see
// NativeExtensions for the modes). Scripted, it plays the network at each
// location on its own:
//
//   startWith            starts it; a cache request before that fails
//   cacheInterstitial    fills fillMs later ("didCacheInterstitial") or
//                        fails by the settings ("didFailToLoadInterstitial");
//                        a request while one loads or an ad waits adds nothing
//   showInterstitial     shows the waiting ad as a card over the stage
//                        ("didDisplayInterstitial"), or fails without one;
//                        closing the card, or dismissMs, sends
//                        "didCloseInterstitial" then "didDismissInterstitial";
//                        a click (the player's, or clickMs) sends
//                        "didClickInterstitial" then "didDismissInterstitial"
//   setAutoCacheAds      with true, a dismissed location caches its next ad
//
// Every event's level is the location. Unsupported, every call answers false
// or nothing and no event comes.

#include <map>
#include <memory>
#include <string>

#include "platform/native/NativeExtension.h"

namespace native {
class AdOverlay;
}

namespace native::chartboost {

class ChartboostStandIn : public NativeExtension {
 public:
  ChartboostStandIn(std::string id, NativeExtensions::Settings settings);
  ~ChartboostStandIn() override;

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;
  void takeDown() override;
  // The app signature of startWith.
  bool isSecret(const std::string& function, size_t index) const override {
    return function == "startWith" && index == 1;
  }

 private:
  struct Location {
    bool loading = false, cached = false;
    Pending dismissPending, clickPending;
    std::shared_ptr<AdOverlay> card;
  };
  void request(const std::string& location);
  void show(const std::string& location);
  void close(const std::string& location, bool clicked);

  std::weak_ptr<flash::external::ExtensionContext> context_;
  bool started_ = false, autoCache_ = true;
  int requests_ = 0;
  std::map<std::string, Location> locations_;
};

}  // namespace native::chartboost
