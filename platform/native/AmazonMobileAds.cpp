/*
 * Static operations that share one extension context and one event dispatcher. The first operation
 * that needs the context creates it; each then calls the native function by name and wraps the
 * answer in a value type. Status events from the context go through onStatus(), which sends them
 * on under their code as the event type.
 */
#include "platform/native/AmazonMobileAds.h"

#include <memory>

#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/AmazonMobileAdsEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::amazon {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

struct State {
  bool tried = false;
  std::shared_ptr<ExtensionContext> context;
  std::shared_ptr<flash::events::EventDispatcher> dispatcher = std::make_shared<flash::events::EventDispatcher>();
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

void onStatus(flash::events::Event& e) {
  // The cast holds because this handler is registered for STATUS events alone.
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  // Kept alive through the dispatch, whatever a listener resets.
  auto dispatcher = state().dispatcher;
  dispatcher->dispatchEvent(std::make_shared<AmazonMobileAdsEvent>(status.code));
}

ExtensionContext& context() {
  auto& s = state();
  if (!s.tried) {
    // Set before the attempt, so a failed creation is not repeated: later calls throw straight
    // away until reset().
    s.tried = true;
    s.context = ExtensionContext::createExtensionContext(AmazonMobileAds::EXTENSION_ID);
    if (s.context) s.context->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(&onStatus));
  }
  if (!s.context) throw flash::nullReferenceError();
  return *s.context;
}

}  // namespace

flash::events::EventPtr AmazonMobileAdsEvent::clone() const { return std::make_shared<AmazonMobileAdsEvent>(type()); }

flash::ClassInfo& AmazonMobileAdsEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AmazonMobileAdsEvent>("native.amazon::AmazonMobileAdsEvent", &Event::classInfo()).build();
  return ci;
}

void AmazonMobileAds::setApplicationKey(const ApplicationKey& key) {
  context().call("setApplicationKey", {Value(key.stringValue)});
}

void AmazonMobileAds::enableGeoLocation(const ShouldEnable& flag) {
  context().call("enableGeoLocation", {Value(flag.booleanValue)});
}

void AmazonMobileAds::addEventListener(const std::string& type, const flash::events::Listener& listener) {
  // Called for its effect: it creates the context, or throws before the listener is added.
  context();
  state().dispatcher->addEventListener(type, listener);
}

void AmazonMobileAds::removeEventListener(const std::string& type, const flash::events::Listener& listener) {
  // Needs no context, so it does not throw when the extension is absent.
  state().dispatcher->removeEventListener(type, listener);
}

void AmazonMobileAds::registerApplication() { context().call("registerApplication"); }

Ad AmazonMobileAds::createInterstitialAd() {
  context().call("createInterstitialAd");
  return Ad{};
}

LoadingStarted AmazonMobileAds::loadInterstitialAd() {
  return LoadingStarted{context().call("loadInterstitialAd").toBoolean()};
}

IsReady AmazonMobileAds::isInterstitialAdReady() {
  return IsReady{context().call("isInterstitialAdReady").toBoolean()};
}

AdShown AmazonMobileAds::showInterstitialAd() { return AdShown{context().call("showInterstitialAd").toBoolean()}; }

void AmazonMobileAds::reset() {
  auto& s = state();
  if (s.context) s.context->dispose();
  // Clears `tried` as well and makes a new dispatcher, so the old listeners are gone and the next
  // operation creates a context again.
  s = State{};
}

}  // namespace native::amazon
