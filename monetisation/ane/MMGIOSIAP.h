#pragma once
// In-app purchase through the StoreKit extension. The product ids come from
// the configuration record; their details are loaded once at the start; a
// purchase or a restore shows the modal "Connecting To App Store" indicator
// until the store answers; the non-consumable products bought are kept in
// the encrypted store under "core_iap_purchased" and a restore rebuilds that
// list; every purchase that goes through is announced as "purchaseSuccess"
// (IAPEvent) with the product id.
//
// The game manager makes it when the record has product ids; the start
// queue starts it on one of its next ticks. makePurchase,
// reloadPurchasedProducts and getProductDetail let the extension's errors
// reach the caller.
//
// Beyond what the store reports:
//   - a purchase the store reports twice counts once: a success for a
//     product already owned, or a second success after the request was
//     answered, outside a restore, changes nothing and announces nothing;
//   - a stored list that is not a list of ids is reported (ANEImp) and
//     counts as none; the products a restore delivers are kept all the same;
//   - a restore that fails keeps the products owned before it.
//
// Analytics (keys as the reports expect them):
//   "IAP_Init"            {"available": true | false}
//   "IAP_ToPurchase"      {"productID"}
//   "IAP_PurchaseResult"  {"productID", "reslut": true | the store's event type}
//   "IAP_ProductDetail"   {"reslut": true | false}

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/IIAP.h"
#include "platform/core/Value.h"

namespace quillhaven::core::ane {

class MMGIOSIAP : public ANEImp, public IIAP {
  FLASH_CLASS()
 public:
  static constexpr const char* SINGLETON_ERROR = "Please use static instance property!";
  static constexpr const char* PURCHASED_KEY = "core_iap_purchased";
  static constexpr const char* CONNECTING_TEXT = "Connecting To App Store";

  static std::shared_ptr<MMGIOSIAP> instance();
  static bool exists() { return static_cast<bool>(_instance); }
  // Drops the instance (a fresh runtime, or a test).
  static void reset();

  MMGIOSIAP();
  ~MMGIOSIAP() override;

  void init() override;
  bool available() const override { return false; }
  flash::Value productsID() const override;
  void reloadPurchasedProducts() override;
  void makePurchase(const std::string& productId, bool consumable = false) override;
  flash::Value purchasedProducts() const override { return _purchasedProducts; }
  flash::Value getProductDetail(const std::string& productId) const override;

  void onStoreEvent(flash::events::Event& event);

  bool restoring() const { return _restoring; }

 private:
  bool owns(const std::string& id) const;
  void save();
  void listen(bool on);

  bool _consumable = false;
  bool _restoring = false;
  flash::Value _productsID = flash::Value::null();
  flash::Value _purchasedProducts = flash::Value::array();
  std::map<std::string, flash::Value> productDetails;
  // The product of the request the store has not answered yet.
  std::optional<std::string> awaiting_;
  // The product of the last request the store answered with a success.
  std::optional<std::string> lastSucceeded_;
  // What was owned when the running restore began.
  flash::Value beforeRestore_ = flash::Value::array();
  bool listening_ = false;
  static inline std::shared_ptr<MMGIOSIAP> _instance;
};

}  // namespace quillhaven::core::ane
