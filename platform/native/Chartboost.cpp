/*
 * Gives scripts one Chartboost object that passes operations to the native context and fans the
 * answers out to delegates. Status events come in at onStatus(), which looks up the handlers by
 * status code and calls them with the level as the location. The instance subscribes on
 * construction, and on destruction unsubscribes and disposes of the context.
 */
#include "platform/native/Chartboost.h"

#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/CBLoadError.h"
#include "platform/native/ChartboostEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::chartboost {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

// tried tells a failed creation from one not yet attempted: with tried true and instance null,
// getInstance() throws on each call without asking for a context again.
struct State {
  bool tried = false;
  std::shared_ptr<Chartboost> instance;
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

flash::ClassInfo& CBLoadError::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<CBLoadError>("native.chartboost::CBLoadError", &flash::ScriptObject::classInfo())
          .field("code", &CBLoadError::code)
          .build();
  return ci;
}

flash::ClassInfo& Chartboost::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<Chartboost>("native.chartboost::Chartboost", &flash::events::EventDispatcher::classInfo())
          .method("isSupported", &Chartboost::isSupported)
          .method("startWith", &Chartboost::startWith)
          .method("setAutoCacheAds", &Chartboost::setAutoCacheAds)
          .method("hasInterstitial", &Chartboost::hasInterstitial)
          .method("cacheInterstitial", &Chartboost::cacheInterstitial)
          .method("showInterstitial", &Chartboost::showInterstitial)
          .build();
  return ci;
}

std::shared_ptr<Chartboost> Chartboost::getInstance() {
  auto& s = state();
  if (!s.tried) {
    s.tried = true;
    if (auto context = ExtensionContext::createExtensionContext(EXTENSION_ID))
      s.instance = std::make_shared<Chartboost>(context);
  }
  if (!s.instance) throw flash::ReferenceError("Error #1065: Variable Chartboost is not defined.", 1065);
  return s.instance;
}

// Clears tried along with the instance, so the next getInstance() looks for the extension afresh.
void Chartboost::reset() { state() = State{}; }

Chartboost::Chartboost(std::shared_ptr<ExtensionContext> context) : context_(std::move(context)) {
  // The context is used without a null check here and in the methods below, so callers must pass a
  // real one, as getInstance() does.
  context_->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &Chartboost::onStatus));
}

Chartboost::~Chartboost() {
  context_->removeEventListener(flash::events::StatusEvent::STATUS,
                                flash::events::Listener(this, &Chartboost::onStatus));
  context_->dispose();
}

bool Chartboost::isSupported() { return context_->call("isSupported").toBoolean(); }

void Chartboost::startWith(const std::string& appId, const std::string& appSignature) {
  context_->call("startWith", {Value(appId), Value(appSignature)});
}

void Chartboost::setAutoCacheAds(bool autoCache) { context_->call("setAutoCacheAds", {Value(autoCache)}); }

void Chartboost::addDelegateEvent(const std::string& eventType, Delegate handler) {
  // An empty std::function would throw when called, so it is never stored.
  if (handler) delegates_[eventType].push_back(std::move(handler));
}

bool Chartboost::hasInterstitial(const std::string& location) {
  return context_->call("hasInterstitial", {Value(location)}).toBoolean();
}

void Chartboost::cacheInterstitial(const std::string& location) {
  context_->call("cacheInterstitial", {Value(location)});
}

void Chartboost::showInterstitial(const std::string& location) {
  context_->call("showInterstitial", {Value(location)});
}

void Chartboost::onStatus(flash::events::Event& e) {
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  auto it = delegates_.find(status.code);
  if (it == delegates_.end()) return;
  // The status event brings only a code and a location, so a failed load is reported as
  // NO_AD_FOUND (6) whatever its cause. Other events pass undefined.
  const Value error = status.code == ChartboostEvent::DID_FAIL_TO_LOAD_INTERSTITIAL
                          ? Value(std::make_shared<CBLoadError>(CBLoadError::NO_AD_FOUND))
                          : Value();
  // A handler may add others; those run from the next event on.
  const std::vector<Delegate> handlers = it->second;
  // A handler may call reset(); this reference keeps the object alive until the loop ends.
  auto keep = sharedAs<Chartboost>();
  for (const auto& handler : handlers) handler(status.level, error);
}

}  // namespace native::chartboost
