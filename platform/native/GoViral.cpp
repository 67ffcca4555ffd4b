/*
 * Passes sharing calls to the native extension's context and routes its answers back to the
 * composer they belong to. The context is made on first need and shared by the support check and
 * the one instance. Opening a composer files a dispatcher under the id the context returned; a
 * later status event carrying that id finds the dispatcher, removes it and closes it, which calls
 * its listeners.
 */
#include "platform/native/GoViral.h"

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/display/BitmapData.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::goviral {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

struct State {
  // Set once making the context has been tried, whatever the outcome, so that a null context is
  // told apart from one not yet asked for.
  bool probed = false;
  std::shared_ptr<ExtensionContext> context;
  std::shared_ptr<GoViral> instance;
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

// A failed attempt is remembered too: later calls return null without trying again until reset()
// clears the state.
std::shared_ptr<ExtensionContext> sharedContext() {
  auto& s = state();
  if (!s.probed) {
    s.probed = true;
    s.context = ExtensionContext::createExtensionContext(GoViral::EXTENSION_ID);
  }
  return s.context;
}

}  // namespace

flash::ClassInfo& GoViral::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GoViral>("native.goviral::GoViral", &flash::events::EventDispatcher::classInfo())
          .method("isFacebookSupported", &GoViral::isFacebookSupported)
          .method("isSocialServiceAvailable", &GoViral::isSocialServiceAvailable)
          .build();
  return ci;
}

bool GoViral::isSupported() {
  auto c = sharedContext();
  return c && !c->disposed() && c->call("isSupported").toBoolean();
}

// The instance is stored only after the context has agreed, so a refused create() leaves nothing
// behind and may be called again.
void GoViral::create() {
  auto& s = state();
  if (s.instance) throw flash::IllegalOperationError("GoViral has been created already.", 0);
  auto c = sharedContext();
  if (!c) throw flash::ReferenceError("Error #1065: Variable GoViral is not defined.", 1065);
  // A device without the service behind the extension cannot make it.
  if (!c->call("create").toBoolean())
    throw flash::IllegalOperationError("GoViral cannot be created on this device.", 0);
  s.instance = std::make_shared<GoViral>(c);
}

std::shared_ptr<GoViral> GoViral::goViral() {
  if (!state().instance) throw flash::IllegalOperationError("GoViral has not been created: call GoViral.create().", 0);
  return state().instance;
}

void GoViral::reset() {
  auto& s = state();
  if (s.context) s.context->dispose();
  // Clears the probed flag too, so the next use makes a new context. The instance holds its own
  // reference to the old one, which its destructor needs to remove the listener.
  s = State{};
}

GoViral::GoViral(std::shared_ptr<ExtensionContext> context) : context_(std::move(context)) {
  // The destructor removes the listener with the same object and method pair, so the two must stay
  // matched.
  context_->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &GoViral::onStatus));
}

GoViral::~GoViral() {
  context_->removeEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &GoViral::onStatus));
}

bool GoViral::isFacebookSupported() { return context_->call("isFacebookSupported").toBoolean(); }

void GoViral::initFacebook(const std::string& appId, const std::string& permissions, bool frictionless) {
  context_->call("initFacebook", {Value(appId), Value(permissions), Value(frictionless)});
}

bool GoViral::isSocialServiceAvailable(const std::string& type) {
  return context_->call("isSocialServiceAvailable", {Value(type)}).toBoolean();
}

std::shared_ptr<GVShareDispatcher> GoViral::displaySocialComposerView(
    const std::string& type, const std::string& message, const std::shared_ptr<flash::display::BitmapData>& image,
    const std::string& url) {
  const Value id = context_->call("displaySocialComposerView",
                                  {Value(type), Value(message), image ? Value(image) : Value::null(), Value(url)});
  auto dispatcher = std::make_shared<GVShareDispatcher>();
  // Without a numeric id nothing is filed: the caller still gets a dispatcher, but onStatus()
  // cannot find it.
  if (id.isNumber()) composers_[id.toInt()] = dispatcher;
  return dispatcher;
}

// Other codes, unreadable JSON, missing or mistyped fields and unknown ids are ignored. A level of
// {"id":3,"type":"onSocialComposerFinished"} closes the dispatcher filed under 3.
void GoViral::onStatus(flash::events::Event& e) {
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  if (status.code != COMPOSER_CLOSED) return;
  const auto read = flash::json::read(status.level);
  if (!read) return;
  const nlohmann::json& data = *read;
  if (!data.is_object() || !data.contains("id") || !data["id"].is_number() || !data.contains("type") ||
      !data["type"].is_string())
    return;
  auto it = composers_.find(data["id"].get<int>());
  if (it == composers_.end()) return;
  auto dispatcher = it->second;
  // Removed before the listeners run, so a listener can open another composer without disturbing
  // this lookup, and a repeated status for the id finds nothing.
  composers_.erase(it);
  // A listener may drop the last outside reference, for example through reset(); this one keeps
  // the object alive until close() returns.
  auto keep = sharedAs<GoViral>();
  dispatcher->close(data["type"].get<std::string>());
}

}  // namespace native::goviral
