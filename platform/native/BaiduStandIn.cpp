/*
 * Plays the native side of one Baidu interstitial. call() records the keys and hands cache and
 * show requests to InterstitialStandIn, whose callbacks loaded() and closed() become status events
 * on a weakly held context.
 */
#include "platform/native/BaiduStandIn.h"

#include "platform/native/BaiDuAdEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::baidu {

using flash::Value;

BaiduStandIn::BaiduStandIn(std::string id, NativeExtensions::Settings settings)
    : InterstitialStandIn(std::move(id), settings, "Baidu") {}

Value BaiduStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                         const flash::ValueList& args) {
  const bool known =
      name == "supportDevice" || name == "setKeys" || name == "cacheInterstitial" || name == "showInterstitial";
  if (!known) noSuchFunction(name);
  // Answered ahead of the mode check, because this call must give a Boolean in both modes while
  // the others give undefined when unsupported.
  if (name == "supportDevice") return Value(scripted());
  if (!scripted()) return Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();

  if (name == "setKeys") {
    // A missing or null id becomes an empty string, and the keys still count as set.
    appId_ = args.empty() || args[0].isNullish() ? std::string() : args[0].toString();
    keyed_ = true;
  } else if (name == "cacheInterstitial") {
    request(!keyed_);
  } else if (name == "showInterstitial") {
    if (show("App: " + appId_)) send(BaiDuAdEvent::onInterstitialPresent);
  }
  return Value();
}

void BaiduStandIn::loaded(bool ok) {
  // From the stand-in's own timer: delivered now.
  if (auto c = context_.lock())
    c->deliverStatusEvent(ok ? BaiDuAdEvent::onInterstitialReceive : BaiDuAdEvent::onInterstitialFailedReceive,
                          "interstitial");
}

void BaiduStandIn::closed(bool clicked) {
  if (clicked) send(BaiDuAdEvent::onInterstitialLeaveApplication);
  send(BaiDuAdEvent::onInterstitialDismiss);
}

void BaiduStandIn::send(const std::string& code) {
  if (auto c = context_.lock()) NativeExtension::send(*c, code, "interstitial");
}

}  // namespace native::baidu
