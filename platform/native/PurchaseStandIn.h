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
//                        "skPurchaseDeferred" (and, with "approveMs", its
//                        "skPurchaseSucceeded" that much later); a product it
//                        does not sell fails
//   restoreTransactions  "skPurchaseSucceeded" marked restored ({"productId",
//                        "restored": true}) for every product of the account,
//                        in the order bought, then "skTransactionsRestored"
//                        (with the outcome "fail": "skTransactionRestoreFailed"
//                        and nothing else)
//
// The account (what the player bought that is not consumable) is the file
// "store-account.json" in the data folder, {"owned": ["id", ...]}, so that it
// outlives the application's own storage, as a store account does. A file
// that is not such a document (damaged, over kMaxAccountBytes, not a file)
// is moved aside as "store-account.json.bad-TIMESTAMP" and reported on
// stderr, and the account starts afresh; nothing is ever written over it.
// A purchase is kept beside the account at once and made in it under its
// lock (flash::storage::SharedFile), so that copies of the program on one
// data folder lose no purchase, whichever of them stops while it holds the
// lock; what waits beside the account is part of it for every reader.
//
//   isProductViewAvailable  whether the store can show an app's page inside
//                           the application: scripted only
//   displayProductView      shows that page: a card on the native layer,
//                           named "productView" (stage.productView in a
//                           replay), naming the app id, with a close button
//                           ("yesBtn", labelled "Close"); while it shows, the
//                           back key closes it and goes no further
//
// Unsupported, the store is not available and no answer comes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native/NativeExtension.h"

namespace flash::events {
class KeyboardEvent;
}
namespace native {
class NativeDialog;
}

namespace native::storekit {

class PurchaseStandIn : public NativeExtension {
 public:
  static constexpr const char* ACCOUNT_FILE = "store-account.json";
  static constexpr uint64_t kMaxAccountBytes = 1 << 20;
  static constexpr const char* PRODUCT_VIEW_NAME = "productView";

  PurchaseStandIn(std::string id, NativeExtensions::Settings settings);
  ~PurchaseStandIn() override;

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;
  void takeDown() override;

  // The ids of an account file's text, in order, each once; nothing when the
  // text is not such a document (not JSON, nested too deeply, not an object
  // whose "owned" is a list of non-empty texts).
  static std::optional<std::vector<std::string>> parseAccount(std::string_view text);
  // The account's ids (a file that cannot be used is moved aside first).
  std::vector<std::string> owned() const;

 private:
  const NativeExtensions::Settings::Product* product(const std::string& id) const;
  void own(const std::string& id);
  void answer(const std::string& code, const std::string& level);
  void onKeyDown(flash::events::KeyboardEvent& event);

  std::weak_ptr<flash::external::ExtensionContext> context_;
  std::shared_ptr<NativeDialog> productView_;
  // The purchases an earlier run left waiting beside the account were made.
  bool accountFinished_ = false;
};

}  // namespace native::storekit
