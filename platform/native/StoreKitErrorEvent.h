/*
 * Carries the type of a failed store operation and the id of its product, which is empty when none
 * is given.
 */
#pragma once
// The StoreKit extension's failures: a purchase, a restore or the product details.

#include <string>

#include "platform/events/Event.h"

namespace native::storekit {

class StoreKitErrorEvent : public flash::events::Event {
 public:
  static constexpr const char* PURCHASE_FAILED = "skPurchaseFailed";
  static constexpr const char* TRANSACTION_RESTORE_FAILED = "skTransactionRestoreFailed";
  static constexpr const char* PRODUCT_DETAILS_FAILED = "skProductDetailsFailed";

  explicit StoreKitErrorEvent(std::string type, std::string productId = "")
      : Event(std::move(type), false, false), productId(std::move(productId)) {}
  std::string productId;
  // Builds the copy from the type and the product id; a new field has to be added here too, or
  // clones lose it.
  flash::events::EventPtr clone() const override { return std::make_shared<StoreKitErrorEvent>(type(), productId); }
};

}  // namespace native::storekit
