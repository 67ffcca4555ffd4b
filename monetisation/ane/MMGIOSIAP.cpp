#include "monetisation/ane/MMGIOSIAP.h"

#include <vector>

#include "monetisation/ane/IAPEvent.h"
#include "platform/core/Error.h"
#include "platform/native/StoreKit.h"
#include "platform/native/StoreKitErrorEvent.h"
#include "platform/native/StoreKitEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameUtils.h"
#include "shell/ui/Loading.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::storekit::StoreKit;
using native::storekit::StoreKitErrorEvent;
using native::storekit::StoreKitEvent;

namespace {

const char* const kStoreEvents[] = {
    StoreKitEvent::PURCHASE_SUCCEEDED,     StoreKitEvent::PURCHASE_CANCELLED,
    StoreKitEvent::PURCHASE_DEFERRED,      StoreKitErrorEvent::PURCHASE_FAILED,
    StoreKitEvent::TRANSACTIONS_RESTORED,  StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED,
    StoreKitEvent::PRODUCT_DETAILS_LOADED, StoreKitErrorEvent::PRODUCT_DETAILS_FAILED};

std::string productIdOf(const flash::events::Event& event) {
  if (auto* e = dynamic_cast<const StoreKitEvent*>(&event)) return e->productId;
  if (auto* e = dynamic_cast<const StoreKitErrorEvent*>(&event)) return e->productId;
  return {};
}

}  // namespace

flash::ClassInfo& MMGIOSIAP::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<MMGIOSIAP>("com.quillhaven.core.ane::MMGIOSIAP", &ANEImp::classInfo())
          .prop("available", &MMGIOSIAP::available)
          .prop("productsID", &MMGIOSIAP::productsID)
          .prop("purchasedProducts", &MMGIOSIAP::purchasedProducts)
          .method("reloadPurchasedProducts", &MMGIOSIAP::reloadPurchasedProducts)
          .method("getProductDetail", &MMGIOSIAP::getProductDetail)
          .build();
  return ci;
}

std::shared_ptr<MMGIOSIAP> MMGIOSIAP::instance() {
  if (!_instance) _instance = std::make_shared<MMGIOSIAP>();
  return _instance;
}

void MMGIOSIAP::reset() { _instance.reset(); }

MMGIOSIAP::MMGIOSIAP() : ANEImp(0) {
  if (_instance) throw flash::Error(SINGLETON_ERROR);
}

MMGIOSIAP::~MMGIOSIAP() { listen(false); }

void MMGIOSIAP::listen(bool on) {
  if (on == listening_) return;
  try {
    auto storeKit = StoreKit::storeKit();
    for (const char* type : kStoreEvents) {
      if (on)
        storeKit->addEventListener(type, Listener(this, &MMGIOSIAP::onStoreEvent));
      else
        storeKit->removeEventListener(type, Listener(this, &MMGIOSIAP::onStoreEvent));
    }
    listening_ = on;
  } catch (...) {
    // The extension went first: nothing to leave.
    listening_ = false;
  }
}

void MMGIOSIAP::init() {
  try {
    if (_initialized) return;
    _initialized = true;
    _productsID = GameConfig::instance().productIds;

    const Value stored = GameIO::load(PURCHASED_KEY, true);
    _purchasedProducts = Value::array();
    if (stored.isArray()) {
      bool odd = false;
      for (size_t i = 0; i < stored.length(); ++i) {
        const Value id = stored.at(i);
        if (id.isString() && !id.asString().empty() && !owns(id.asString()))
          _purchasedProducts.push(id);
        else
          odd = true;
      }
      if (odd)
        reportProblem(std::string("IAP: the stored purchase list \"") + PURCHASED_KEY +
                      "\" holds entries that are not product ids; they are left out (a restore brings back what the "
                      "store knows)");
    } else if (!stored.isNullish() || GameIO::exists(PURCHASED_KEY, true)) {
      reportProblem(std::string("IAP: the stored purchase list \"") + PURCHASED_KEY +
                    "\" cannot be read; starting from none (a restore brings back what the store knows)");
    }

    if (!StoreKit::isSupported()) {
      GameUtils::sendEvent("IAP_Init", Value::object({{"available", Value(false)}}));
      return;
    }
    try {
      StoreKit::storeKit();
    } catch (...) {
      StoreKit::create(false);
    }
    if (!StoreKit::storeKit()->isStoreKitAvailable()) {
      GameUtils::sendEvent("IAP_Init", Value::object({{"available", Value(false)}}));
      return;
    }
    if (!_productsID.isArray() || _productsID.length() == 0) return;
    listen(true);
    std::vector<std::string> ids;
    for (size_t i = 0; i < _productsID.length(); ++i) ids.push_back(_productsID.at(i).toString());
    StoreKit::storeKit()->loadProductDetails(ids);
    GameUtils::sendEvent("IAP_Init", Value::object({{"available", Value(true)}}));
  } catch (...) {
    reportCaught("IAP init");
  }
}

Value MMGIOSIAP::productsID() const {
  if (!_productsID.isArray()) return Value::null();
  Value copy = Value::array();
  for (size_t i = 0; i < _productsID.length(); ++i) copy.push(_productsID.at(i));
  return copy;
}

Value MMGIOSIAP::getProductDetail(const std::string& productId) const {
  auto it = productDetails.find(productId);
  return it == productDetails.end() ? Value::null() : it->second;
}

bool MMGIOSIAP::owns(const std::string& id) const {
  for (size_t i = 0; i < _purchasedProducts.length(); ++i)
    if (_purchasedProducts.at(i).toString() == id) return true;
  return false;
}

void MMGIOSIAP::save() { GameIO::save(PURCHASED_KEY, _purchasedProducts, true); }

void MMGIOSIAP::makePurchase(const std::string& productId, bool consumable) {
  if (!consumable && owns(productId)) return;
  GameUtils::sendEvent("IAP_ToPurchase", Value::object({{"productID", Value(productId)}}));
  _consumable = consumable;
  StoreKit::storeKit()->purchaseProduct(productId, 1);
  awaiting_ = productId;
  lastSucceeded_.reset();
  Loading::instance().show(Value(CONNECTING_TEXT), true);
}

void MMGIOSIAP::reloadPurchasedProducts() {
  _restoring = true;
  // Kept aside, so that a restore that fails loses nothing.
  beforeRestore_ = _purchasedProducts;
  _purchasedProducts = Value::array();
  StoreKit::storeKit()->restoreTransactions();
  Loading::instance().show(Value(CONNECTING_TEXT), true);
}

void MMGIOSIAP::onStoreEvent(flash::events::Event& event) {
  const std::string& type = event.type();
  if (type == StoreKitEvent::PURCHASE_SUCCEEDED) {
    Loading::instance().hideLoading();
    const std::string id = productIdOf(event);
    const bool answersRequest = awaiting_ && *awaiting_ == id;
    if (!_restoring && !answersRequest && (owns(id) || (lastSucceeded_ && *lastSucceeded_ == id))) return;
    if (answersRequest) {
      awaiting_.reset();
      lastSucceeded_ = id;
    }
    if (!_consumable && !owns(id)) _purchasedProducts.push(Value(id));
    save();
    if (!_restoring)
      dispatchEvent(std::make_shared<IAPEvent>(IAPEvent::PURCHASE_SUCCESS, Value(id)));
    GameUtils::sendEvent("IAP_PurchaseResult", Value::object({{"productID", Value(id)}, {"reslut", Value(true)}}));
  } else if (type == StoreKitEvent::PURCHASE_CANCELLED || type == StoreKitEvent::PURCHASE_DEFERRED ||
             type == StoreKitErrorEvent::PURCHASE_FAILED) {
    Loading::instance().hideLoading();
    const std::string id = productIdOf(event);
    if (awaiting_ && *awaiting_ == id) awaiting_.reset();
    GameUtils::sendEvent("IAP_PurchaseResult", Value::object({{"productID", Value(id)}, {"reslut", Value(type)}}));
  } else if (type == StoreKitEvent::PRODUCT_DETAILS_LOADED) {
    GameUtils::sendEvent("IAP_ProductDetail", Value::object({{"reslut", Value(true)}}));
    if (auto* loaded = dynamic_cast<StoreKitEvent*>(&event))
      for (const auto& p : loaded->validProducts)
        productDetails[p.productId] = Value::object({{"id", Value(p.productId)},
                                                     {"title", Value(p.title)},
                                                     {"description", Value(p.description)},
                                                     {"price", Value(p.localizedPrice)}});
  } else if (type == StoreKitErrorEvent::PRODUCT_DETAILS_FAILED) {
    GameUtils::sendEvent("IAP_ProductDetail", Value::object({{"reslut", Value(false)}}));
  } else if (type == StoreKitEvent::TRANSACTIONS_RESTORED || type == StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED) {
    if (type == StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED && _restoring) {
      bool added = false;
      for (size_t i = 0; i < beforeRestore_.length(); ++i) {
        const std::string id = beforeRestore_.at(i).toString();
        if (!owns(id)) {
          _purchasedProducts.push(Value(id));
          added = true;
        }
      }
      if (added) save();
    }
    _restoring = false;
    beforeRestore_ = Value::array();
    Loading::instance().hideLoading();
  }
}

}  // namespace quillhaven::core::ane
