#pragma once
// The StoreKit extension's events: a purchase that went through (also each
// product a restore delivers, marked `restored`), was cancelled or deferred,
// the end of a restore, and the product details the store answered with.

#include <string>
#include <vector>

#include "platform/events/Event.h"

namespace native::storekit {

// One product as the store describes it; localizedPrice is its price as text ("$0.99").
struct StoreKitProduct {
  std::string productId, title, description, localizedPrice;
};

class StoreKitEvent : public flash::events::Event {
 public:
  static constexpr const char* PURCHASE_SUCCEEDED = "skPurchaseSucceeded";
  static constexpr const char* PURCHASE_CANCELLED = "skPurchaseCancelled";
  static constexpr const char* PURCHASE_DEFERRED = "skPurchaseDeferred";
  static constexpr const char* TRANSACTIONS_RESTORED = "skTransactionsRestored";
  static constexpr const char* PRODUCT_DETAILS_LOADED = "skProductDetailsLoaded";

  explicit StoreKitEvent(std::string type, std::string productId = "", std::vector<StoreKitProduct> validProducts = {})
      : Event(std::move(type), false, false), productId(std::move(productId)), validProducts(std::move(validProducts)) {}
  std::string productId;
  std::vector<StoreKitProduct> validProducts;
  // A success that a restore delivers (a product bought before), not the
  // answer to a purchase.
  bool restored = false;
  flash::events::EventPtr clone() const override {
    auto copy = std::make_shared<StoreKitEvent>(type(), productId, validProducts);
    copy->restored = restored;
    return copy;
  }
};

}  // namespace native::storekit
