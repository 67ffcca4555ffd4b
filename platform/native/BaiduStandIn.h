#pragma once
// The native half of the Baidu ads extension on this desktop (see
// NativeExtensions for the modes). Scripted:
//
//   setKeys              sets the network up; a request before it fails
//   cacheInterstitial    fills fillMs later ("onInterstitialReceive") or
//                        fails by the settings
//                        ("onInterstitialFailedReceive"); a request while
//                        one loads or waits adds nothing
//   showInterstitial     shows the cached interstitial as a card over the
//                        stage ("onInterstitialPresent"); closing it, or
//                        dismissMs, sends "onInterstitialDismiss"; a click
//                        (the player's, or clickMs) sends
//                        "onInterstitialLeaveApplication" then
//                        "onInterstitialDismiss"
//
// Unsupported, supportDevice answers false, the other calls nothing, and no
// event comes.

#include <memory>
#include <string>

#include "platform/native/InterstitialStandIn.h"

namespace native::baidu {

class BaiduStandIn : public InterstitialStandIn {
 public:
  BaiduStandIn(std::string id, NativeExtensions::Settings settings);

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;

 private:
  void loaded(bool ok) override;
  void closed(bool clicked) override;
  void send(const std::string& code);

  std::weak_ptr<flash::external::ExtensionContext> context_;
  std::string appId_;
  bool keyed_ = false;
};

}  // namespace native::baidu
