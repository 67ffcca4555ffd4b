#pragma once
// What the game-to-shell interface uses of the in-app purchase adapter.

#include <string>

#include "platform/core/Value.h"

namespace quillhaven::core::ane {

class IIAP {
 public:
  virtual ~IIAP() = default;
  virtual bool available() const = 0;
  // A copy of the product ids, or null when there are none.
  virtual flash::Value productsID() const = 0;
  virtual void reloadPurchasedProducts() = 0;
  virtual void makePurchase(const std::string& productId, bool consumable = false) = 0;
  // The ids of the non-consumable products bought, in the order bought (the list itself).
  virtual flash::Value purchasedProducts() const = 0;
  // {"id", "title", "description", "price"}, or null when none was loaded.
  virtual flash::Value getProductDetail(const std::string& productId) const = 0;
};

}  // namespace quillhaven::core::ane
