#pragma once
// The native half of the AdMob extension on this desktop (see
// NativeExtensions for the modes). Scripted, it plays an ad network:
//
//   loadInterstitial   the request fills fillMs later ("onReceivedAd",
//                      level "interstitial"), or fails by the settings
//                      ("onFailedToReceiveAd"); a request while one is
//                      loading or an ad is waiting adds nothing; with
//                      autoShow the ad shows as soon as it arrives
//   showPendingInterstitial   shows the waiting ad as a card over the stage
//                      ("onScreenPresented"); closing it, or dismissMs,
//                      sends "onScreenDismissed"; a click on it (the
//                      player's, or clickMs) sends "onLeaveApplication",
//                      then the card goes ("onScreenDismissed")
//   showAd             places the banner strip and requests its ad; it
//                      shows once the ad arrives ("onReceivedAd", level
//                      "banner") and while the visibility is on; refreshAd
//                      requests the next one, destroyAd takes it away; a
//                      tap on it sends "onLeaveApplication" (banner)
//
// Unsupported, every call answers false or nothing and no event comes.

#include <memory>
#include <string>

#include "platform/native/NativeExtension.h"

namespace native {
class AdOverlay;
}

namespace native::admob {

class AdMobStandIn : public NativeExtension {
 public:
  AdMobStandIn(std::string id, NativeExtensions::Settings settings);
  ~AdMobStandIn() override;

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;
  void takeDown() override;

 private:
  void requestInterstitial();
  void presentInterstitial();
  void dismissInterstitial();
  void clickInterstitial();
  void requestBanner();

  std::weak_ptr<flash::external::ExtensionContext> context_;
  std::string interstitialUnit_;
  bool loading_ = false, ready_ = false, autoShow_ = false;
  int requests_ = 0;
  Pending loadPending_, dismissPending_, clickPending_;
  std::shared_ptr<AdOverlay> card_;

  std::shared_ptr<AdOverlay> banner_;
  bool bannerLoading_ = false, bannerFilled_ = false, bannerVisible_ = true;
  int bannerRequests_ = 0;
  Pending bannerPending_;
};

}  // namespace native::admob
