/*
 * Forwards video requests to an extension context and re-dispatches each status it sends as a
 * VungleEvent on the shared instance. create has to run first: it makes the instance if there is
 * none, then sends init. The instance owns the context's lifetime and disposes it when destroyed.
 */
#include "platform/native/Vungle.h"

#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/VungleEvent.h"

namespace native::vungle {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

// Never destroyed: adapters that outlive it at exit still reach it.
std::shared_ptr<Vungle>& theInstance() {
  static auto* instance = new std::shared_ptr<Vungle>;
  return *instance;
}

}  // namespace

flash::events::EventPtr VungleEvent::clone() const { return std::make_shared<VungleEvent>(type(), watched, length); }

flash::ClassInfo& VungleEvent::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<VungleEvent>("native.vungle::VungleEvent", &Event::classInfo())
                                   .field("watched", &VungleEvent::watched)
                                   .field("length", &VungleEvent::length)
                                   .build();
  return ci;
}

flash::ClassInfo& Vungle::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<Vungle>("native.vungle::Vungle", &flash::events::EventDispatcher::classInfo())
          .method("isAdAvailable", &Vungle::isAdAvailable)
          .build();
  return ci;
}

// A repeated call keeps the instance and its listeners but sends init again with the new
// arguments. When no context can be made, it throws before anything is stored, so a later call
// tries again.
void Vungle::create(const std::vector<std::string>& appIds, const Value& androidIds, const Value& config) {
  auto& instance = theInstance();
  if (!instance) {
    auto context = ExtensionContext::createExtensionContext(EXTENSION_ID);
    if (!context) throw flash::nullReferenceError();
    instance = std::make_shared<Vungle>(context);
  }
  std::vector<Value> ids;
  for (const auto& id : appIds) ids.emplace_back(id);
  instance->context_->call("init", {Value::array(ids), androidIds, config});
}

std::shared_ptr<Vungle> Vungle::vungle() {
  if (!theInstance()) throw flash::Error("Vungle has not been created: call Vungle.create first.");
  return theInstance();
}

// Releases only this reference; the context is disposed once the last holder of the instance lets
// go.
void Vungle::reset() { theInstance().reset(); }

Vungle::Vungle(std::shared_ptr<ExtensionContext> context) : context_(std::move(context)) {
  context_->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &Vungle::onStatus));
}

Vungle::~Vungle() {
  context_->removeEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &Vungle::onStatus));
  context_->dispose();
}

bool Vungle::isAdAvailable() { return context_->call("isAdAvailable").toBoolean(); }

void Vungle::playAd(const Value& config) { context_->call("playAd", {config}); }

// Other codes pass through with both numbers 0. "4000|15000" gives watched 4000 and length 15000;
// without a bar the whole level is read as watched and length is 0.
void Vungle::onStatus(flash::events::Event& e) {
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  double watched = 0, length = 0;
  if (status.code == VungleEvent::AD_VIEWED) {
    const size_t bar = status.level.find('|');
    watched = Value(status.level.substr(0, bar)).toNumber();
    length = bar == std::string::npos ? 0 : Value(status.level.substr(bar + 1)).toNumber();
  }
  // Keeps the instance alive if a listener calls reset during the dispatch.
  auto keep = sharedAs<Vungle>();
  dispatchEvent(std::make_shared<VungleEvent>(status.code, watched, length));
}

}  // namespace native::vungle
