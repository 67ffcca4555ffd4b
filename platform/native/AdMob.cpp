/*
 * Forwards static calls to one extension context, created on first need, and turns its status
 * events into typed ad events. context() makes a single attempt to create it and attaches
 * onStatus(), which dispatches to listeners through a dispatcher separate from the context.
 * reset() replaces all of this shared state, so the next operation that needs the context tries
 * again.
 */
#include "platform/native/AdMob.h"

#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/AdMobErrorEvent.h"
#include "platform/native/AdMobEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::admob {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

struct State {
  // Kept apart from context, because a null context alone could mean either not tried yet or tried
  // and absent.
  bool tried = false;
  std::shared_ptr<ExtensionContext> context;
  std::shared_ptr<flash::events::EventDispatcher> dispatcher = std::make_shared<flash::events::EventDispatcher>();
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

// Copies the flag as well as the type, which a plain Event would lose.
flash::events::EventPtr AdMobEvent::clone() const { return std::make_shared<AdMobEvent>(type(), isInterstitial); }

flash::ClassInfo& AdMobEvent::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<AdMobEvent>("native.admob::AdMobEvent", &Event::classInfo())
                                   .field("isInterstitial", &AdMobEvent::isInterstitial)
                                   .build();
  return ci;
}

flash::events::EventPtr AdMobErrorEvent::clone() const {
  return std::make_shared<AdMobErrorEvent>(type(), isInterstitial);
}

flash::ClassInfo& AdMobErrorEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AdMobErrorEvent>("native.admob::AdMobErrorEvent", &Event::classInfo())
          .field("isInterstitial", &AdMobErrorEvent::isInterstitial)
          .build();
  return ci;
}

ExtensionContext& AdMob::context() {
  auto& s = state();
  if (!s.tried) {
    // Set before the attempt, so a missing extension is looked for once and later calls go
    // straight to the throw.
    s.tried = true;
    s.context = ExtensionContext::createExtensionContext(EXTENSION_ID);
    if (s.context)
      s.context->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(&AdMob::onStatus));
  }
  if (!s.context) throw flash::ReferenceError("Error #1065: Variable AdMob is not defined.", 1065);
  return *s.context;
}

void AdMob::onStatus(flash::events::Event& e) {
  // The cast holds because context() registers this listener for STATUS alone.
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  // Any other level counts as the banner. The status code becomes the event type unchanged, so
  // listeners register under the native code names.
  const bool interstitial = status.level == "interstitial";
  flash::events::EventPtr event;
  if (status.code == AdMobErrorEvent::FAILED_TO_RECEIVE_AD)
    event = std::make_shared<AdMobErrorEvent>(status.code, interstitial);
  else
    event = std::make_shared<AdMobEvent>(status.code, interstitial);
  // Kept alive through the dispatch, whatever a listener resets.
  auto dispatcher = state().dispatcher;
  dispatcher->dispatchEvent(event);
}

// With the extension absent this throws instead of answering false.
bool AdMob::isSupported() { return context().call("isSupported").toBoolean(); }

void AdMob::init(const Value& iosUnitId, const Value& androidUnitId) {
  context().call("init", {iosUnitId, androidUnitId});
}

void AdMob::addEventListener(const std::string& type, const flash::events::Listener& listener) {
  // Called for its effects: it throws when the extension is absent, and otherwise makes sure
  // onStatus() is attached before anyone waits for events.
  context();
  state().dispatcher->addEventListener(type, listener);
}

void AdMob::removeEventListener(const std::string& type, const flash::events::Listener& listener) {
  // Goes straight to the dispatcher, so it neither creates the context nor throws when there is
  // none.
  state().dispatcher->removeEventListener(type, listener);
}

void AdMob::loadInterstitial(const Value& iosUnitId, bool autoShow, const Value& androidUnitId) {
  // The native half reads arguments by position: the iOS unit is 0, the autoShow flag 1, the
  // Android unit 2.
  context().call("loadInterstitial", {iosUnitId, Value(autoShow), androidUnitId});
}

bool AdMob::isInterstitialReady() { return context().call("isInterstitialReady").toBoolean(); }

void AdMob::showPendingInterstitial() { context().call("showPendingInterstitial"); }

void AdMob::showAd(const std::string& adType, const std::string& horizontalAlign, const std::string& verticalAlign,
                   double xOffset, double yOffset) {
  context().call("showAd",
                 {Value(adType), Value(horizontalAlign), Value(verticalAlign), Value(xOffset), Value(yOffset)});
}

void AdMob::setVisibility(bool visible) { context().call("setVisibility", {Value(visible)}); }

void AdMob::refreshAd() { context().call("refreshAd"); }

void AdMob::destroyAd() { context().call("destroyAd"); }

void AdMob::reset() {
  auto& s = state();
  if (s.context) s.context->dispose();
  // The new State has an empty dispatcher and tried set to false, which drops every listener and
  // allows a fresh attempt.
  s = State{};
}

}  // namespace native::admob
