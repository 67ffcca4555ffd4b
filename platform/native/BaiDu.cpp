/*
 * Forwards scripted operations to the extension's context and turns the status events coming back
 * into BaiDuAdEvents on the one shared instance. The constructor subscribes to the context; the
 * destructor unsubscribes and disposes of it, so the context must not be used elsewhere after the
 * instance dies.
 */
#include "platform/native/BaiDu.h"

#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/BaiDuAdEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::baidu {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

// Never destroyed: adapters that outlive it at exit still reach it.
std::shared_ptr<BaiDu>& theInstance() {
  static auto* instance = new std::shared_ptr<BaiDu>;
  return *instance;
}

}  // namespace

flash::events::EventPtr BaiDuAdEvent::clone() const { return std::make_shared<BaiDuAdEvent>(type()); }

flash::ClassInfo& BaiDuAdEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<BaiDuAdEvent>("native.baidu::BaiDuAdEvent", &Event::classInfo()).build();
  return ci;
}

flash::ClassInfo& BaiDu::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<BaiDu>("native.baidu::BaiDu", &flash::events::EventDispatcher::classInfo())
          .method("supportDevice", &BaiDu::supportDevice)
          .build();
  return ci;
}

std::shared_ptr<BaiDu> BaiDu::getInstance() {
  auto& instance = theInstance();
  // The context may be null here. The instance is made and kept all the same, so the extension is
  // not looked for again until reset().
  if (!instance) instance = std::make_shared<BaiDu>(ExtensionContext::createExtensionContext(EXTENSION_ID));
  return instance;
}

void BaiDu::reset() { theInstance().reset(); }

BaiDu::BaiDu(std::shared_ptr<ExtensionContext> context) : context_(std::move(context)) {
  if (context_)
    context_->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &BaiDu::onStatus));
}

BaiDu::~BaiDu() {
  if (!context_) return;
  // The listener is built from a raw this pointer, so it has to come off before the object is
  // gone, and before the context is disposed of.
  context_->removeEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &BaiDu::onStatus));
  context_->dispose();
}

ExtensionContext& BaiDu::context() {
  if (!context_) throw flash::nullReferenceError();
  return *context_;
}

bool BaiDu::supportDevice() { return context().call("supportDevice").toBoolean(); }

void BaiDu::setKeys(const std::string& appId, const Value& appKey) {
  context().call("setKeys", {Value(appId), appKey});
}

void BaiDu::cacheInterstitial(int n) { context().call("cacheInterstitial", {Value(n)}); }

void BaiDu::showInterstitial() { context().call("showInterstitial"); }

void BaiDu::onStatus(flash::events::Event& e) {
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  // A handler may call reset() and drop the shared instance; this reference keeps the object alive
  // until dispatchEvent() has returned.
  auto keep = sharedAs<BaiDu>();
  dispatchEvent(std::make_shared<BaiDuAdEvent>(status.code));
}

}  // namespace native::baidu
