/*
 * Answers the extension's named calls for a pretend Amazon interstitial. call() checks the name,
 * leaves early when not scripted, and otherwise drives the load and show state kept by
 * InterstitialStandIn. That base reports outcomes through loaded() and closed(), which become
 * status events on the context remembered from the latest scripted call.
 */
#include "platform/native/AmazonStandIn.h"

#include "platform/native/AmazonMobileAdsEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::amazon {

using flash::Value;

AmazonStandIn::AmazonStandIn(std::string id, NativeExtensions::Settings settings)
    : InterstitialStandIn(std::move(id), settings, "Amazon") {}

Value AmazonStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                          const flash::ValueList&) {
  static const char* const kFunctions[] = {"setApplicationKey",    "enableGeoLocation",  "registerApplication",
                                           "createInterstitialAd", "loadInterstitialAd", "isInterstitialAdReady",
                                           "showInterstitialAd"};
  bool known = false;
  for (const char* f : kFunctions) known = known || name == f;
  if (!known) noSuchFunction(name);
  const bool answers = name == "loadInterstitialAd" || name == "isInterstitialAdReady" || name == "showInterstitialAd";
  if (!scripted()) return answers ? Value(false) : Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();

  if (name == "registerApplication") {
    registered_ = true;
  } else if (name == "createInterstitialAd") {
    created_ = true;
  } else if (name == "loadInterstitialAd") {
    // Sampled before request(), which may change loading(). A load made before registration or
    // creation can still answer true here; its failure arrives later as an event.
    const bool starts = !loading() && !ready();
    request(!registered_ || !created_);
    return Value(starts);
  } else if (name == "isInterstitialAdReady") {
    return Value(ready());
  } else if (name == "showInterstitialAd") {
    const bool shown = show("Amazon Mobile Ads");
    if (shown) send(AmazonMobileAdsEvent::AD_EXPANDED);
    return Value(shown);
  }
  return Value();
}

void AmazonStandIn::loaded(bool ok) {
  // From the stand-in's own timer: delivered now.
  if (auto c = context_.lock())
    c->deliverStatusEvent(ok ? AmazonMobileAdsEvent::AD_LOADED : AmazonMobileAdsEvent::AD_FAILED_TO_LOAD,
                          "interstitial");
}

void AmazonStandIn::closed(bool clicked) {
  if (clicked) send(AmazonMobileAdsEvent::AD_COLLAPSED);
  send(AmazonMobileAdsEvent::AD_DISMISSED);
}

void AmazonStandIn::send(const std::string& code) {
  // The context is held weakly: once it is gone, lock() gives null and the event is dropped.
  if (auto c = context_.lock()) NativeExtension::send(*c, code, "interstitial");
}

}  // namespace native::amazon
