/*
 * Passes store operations to an extension context as calls by name, and turns the statuses that
 * come back into typed events on the StoreKit instance. The context and the instance sit in one
 * process-wide state that is filled on demand and emptied by reset. Each status goes through
 * onStatus, which parses its level as JSON, picks the event class by the code and dispatches the
 * event. create has to come before storeKit, while isSupported needs no instance and uses the same
 * context that create hands to the constructor.
 */
#include "platform/native/StoreKit.h"

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/StoreKitErrorEvent.h"
#include "platform/native/StoreKitEvent.h"

namespace native::storekit {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

struct State {
  bool probed = false;
  std::shared_ptr<ExtensionContext> context;  // made by the first isSupported or create
  std::shared_ptr<StoreKit> instance;
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

// A failed attempt is remembered too: probed is set before the extension is asked for, so a null
// context is returned again without a new attempt until reset clears the flag.
std::shared_ptr<ExtensionContext> sharedContext() {
  auto& s = state();
  if (!s.probed) {
    s.probed = true;
    s.context = ExtensionContext::createExtensionContext(StoreKit::EXTENSION_ID);
  }
  return s.context;
}

// Looks the key up first because operator[] on a const JSON object must not be given a missing
// key. A value of another type counts as missing: {"productId": 5} yields "".
std::string textField(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

flash::ClassInfo& StoreKit::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<StoreKit>("native.storekit::StoreKit", &flash::events::EventDispatcher::classInfo())
          .method("isStoreKitAvailable", &StoreKit::isStoreKitAvailable)
          .method("restoreTransactions", &StoreKit::restoreTransactions)
          .method("isProductViewAvailable", &StoreKit::isProductViewAvailable)
          .method("displayProductView", &StoreKit::displayProductView)
          .build();
  return ci;
}

bool StoreKit::isSupported() {
  auto c = sharedContext();
  return c && !c->disposed() && c->call("isSupported").toBoolean();
}

// The instance is stored only after its constructor returns, so a constructor that throws leaves
// create free to be called again.
void StoreKit::create(bool autoFinish) {
  auto& s = state();
  if (s.instance) throw flash::IllegalOperationError("StoreKit has been created already.", 0);
  auto c = sharedContext();
  if (!c) throw flash::ReferenceError("Error #1065: Variable StoreKit is not defined.", 1065);
  s.instance = std::make_shared<StoreKit>(c, autoFinish);
}

std::shared_ptr<StoreKit> StoreKit::storeKit() {
  if (!state().instance)
    throw flash::IllegalOperationError("StoreKit has not been created: call StoreKit.create().", 0);
  return state().instance;
}

// The instance holds its own reference to the context, so its destructor can still remove the
// listener after the state has let go of both. Clearing probed makes the next use ask for the
// extension afresh.
void StoreKit::reset() {
  auto& s = state();
  if (s.context) s.context->dispose();
  s = State{};
}

// Listening starts before the native create call, so that the statuses it leads to find a
// listener.
StoreKit::StoreKit(std::shared_ptr<ExtensionContext> context, bool autoFinish) : context_(std::move(context)) {
  context_->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &StoreKit::onStatus));
  context_->call("create", {Value(autoFinish)});
}

StoreKit::~StoreKit() {
  context_->removeEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &StoreKit::onStatus));
}

bool StoreKit::isStoreKitAvailable() { return context_->call("isStoreKitAvailable").toBoolean(); }

void StoreKit::loadProductDetails(const std::vector<std::string>& ids) {
  Value list = Value::array();
  for (const auto& id : ids) list.push(Value(id));
  context_->call("loadProductDetails", {list});
}

void StoreKit::purchaseProduct(const std::string& productId, int quantity) {
  context_->call("purchaseProduct", {Value(productId), Value(quantity)});
}

void StoreKit::restoreTransactions() { context_->call("restoreTransactions"); }

bool StoreKit::isProductViewAvailable() { return context_->call("isProductViewAvailable").toBoolean(); }

void StoreKit::displayProductView(const std::string& appId) { context_->call("displayProductView", {Value(appId)}); }

// A level that is not a JSON object drops the status, whatever its code. For example,
// "skPurchaseSucceeded" with {"productId": "gems", "restored": true} becomes a StoreKitEvent for
// "gems" with restored set.
void StoreKit::onStatus(flash::events::Event& e) {
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  const auto read = flash::json::read(status.level);
  if (!read || !read->is_object()) return;
  const nlohmann::json& data = *read;
  const std::string& code = status.code;
  const std::string productId = textField(data, "productId");
  flash::events::EventPtr event;
  if (code == StoreKitEvent::PRODUCT_DETAILS_LOADED) {
    // A missing or non-array list still produces the event, with no products; entries that are not
    // objects are skipped.
    std::vector<StoreKitProduct> products;
    if (data.contains("products") && data["products"].is_array())
      for (const auto& p : data["products"])
        if (p.is_object())
          products.push_back({textField(p, "productId"), textField(p, "title"), textField(p, "description"),
                              textField(p, "localizedPrice")});
    event = std::make_shared<StoreKitEvent>(code, "", std::move(products));
  } else if (code == StoreKitEvent::PURCHASE_SUCCEEDED || code == StoreKitEvent::PURCHASE_CANCELLED ||
             code == StoreKitEvent::PURCHASE_DEFERRED || code == StoreKitEvent::TRANSACTIONS_RESTORED) {
    auto e = std::make_shared<StoreKitEvent>(code, productId);
    e->restored = data.contains("restored") && data["restored"].is_boolean() && data["restored"].get<bool>();
    event = e;
  } else if (code == StoreKitErrorEvent::PURCHASE_FAILED || code == StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED ||
             code == StoreKitErrorEvent::PRODUCT_DETAILS_FAILED) {
    event = std::make_shared<StoreKitErrorEvent>(code, productId);
  } else {
    return;
  }
  // A listener may call reset and drop the state's reference, so this one keeps the object alive
  // until the dispatch returns.
  auto keep = sharedAs<StoreKit>();
  dispatchEvent(event);
}

}  // namespace native::storekit
