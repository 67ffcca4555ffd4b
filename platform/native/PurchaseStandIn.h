#pragma once
// The native half of the StoreKit extension (in-app purchase) on this desktop
// (see NativeExtensions for the modes). Scripted, it plays a store that sells
// the products of its settings and answers fillMs after each request:
//
//   loadProductDetails   "skProductDetailsLoaded" with those of the asked ids
//                        that it sells, or "skProductDetailsFailed" when it
//                        sells nothing
//   purchaseProduct      by the setting "outcome": "skPurchaseSucceeded",
//                        "skPurchaseFailed", "skPurchaseCancelled" or
//                        "skPurchaseDeferred"; a product it does not sell fails
//   restoreTransactions  "skPurchaseSucceeded" for every product of the
//                        account that is not consumable, in the order bought,
//                        then "skTransactionsRestored" (with the outcome
//                        "fail": "skTransactionRestoreFailed" and nothing else)
//
// The account (what the player bought that is not consumable) is the file
// "store-account.json" in the data folder, {"owned": ["id", ...]}, so that it
// outlives the application's own storage, as a store account does.
// Unsupported, the store is not available and no answer comes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native/NativeExtension.h"

namespace native::storekit {

class PurchaseStandIn : public NativeExtension {
 public:
  static constexpr const char* ACCOUNT_FILE = "store-account.json";

  PurchaseStandIn(std::string id, NativeExtensions::Settings settings);

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;

  // The ids of an account file's text, in order, each once; anything that is
  // not such a document gives none (the account starts afresh).
  static std::vector<std::string> parseAccount(std::string_view text);
  std::vector<std::string> owned() const;

 private:
  const NativeExtensions::Settings::Product* product(const std::string& id) const;
  void own(const std::string& id);
  void answer(const std::string& code, const std::string& level);

  std::weak_ptr<flash::external::ExtensionContext> context_;
};

}  // namespace native::storekit
