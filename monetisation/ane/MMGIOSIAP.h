#pragma once
// In-app purchase through the StoreKit extension. The product ids come from
// the configuration record; their details are loaded once at the start; a
// purchase or a restore shows the modal "Connecting To App Store" indicator
// until the store answers; the non-consumable products bought are kept in
// the encrypted store under "core_iap_purchased" and a restore adds back
// what that list lacks; every purchase that goes through is announced as "purchaseSuccess"
// (IAPEvent) with the product id.
//
// The game manager makes it when the record has product ids; the start
// queue starts it on one of its next ticks. Once started, makePurchase,
// reloadPurchasedProducts and getProductDetail let the extension's errors
// reach the caller.
//
// Beyond what the store reports:
//   - every request is answered on its own: the requests the store has not
//     answered yet are counted by product, so a purchase answered while
//     another request or a restore runs is announced all the same; a
//     restore's deliveries are those the store marks as restored, and each
//     restore asked for logs its own ("IAP_PurchaseResult"), also when two
//     run back to back; the indicator stays until nothing is left to answer;
//   - whether a product is consumable is decided per product id: by the
//     flag the game last asked that id with (an id never asked for counts
//     as not consumable). A consumable's every success is a payment and is
//     announced; a non-consumable already owned that the store reports again
//     is recorded once and announced once;
//   - a restore never brings back a consumable and never takes a product
//     away: it adds what the store reports to what is owned, and saves the
//     new list once, when the store says the restore has ended (also when
//     it failed, keeping what was delivered before the failure);
//   - a purchase or a restore asked for before the start waits for it; when
//     the start finds no store, it ends as the store's failure would
//     (a purchase: "IAP_PurchaseResult" with "skPurchaseFailed");
//   - a purchase is added to the stored list as one change that copies of
//     the game on one data folder make under the list's lock
//     (GameIO::addToList): kept on disk at once, made when the lock is had,
//     so neither loses the other's purchase, whichever stops holding it;
//     what another copy stored comes into the list once this one's is made;
//   - a stored list that is not a list of ids is reported (ANEImp) and
//     counts as none; the products a restore delivers are kept all the same.
//
// Analytics (keys as the reports expect them):
//   "IAP_Init"            {"available": true | false}
//   "IAP_ToPurchase"      {"productID"}
//   "IAP_PurchaseResult"  {"productID", "reslut": true | the store's event type}
//   "IAP_ProductDetail"   {"reslut": true | false}

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

  bool restoring() const { return restoresRunning_ > 0; }

 private:
  struct Waiting {
    bool restore;
    std::string productId;
    bool consumable;
  };

  bool owns(const std::string& id) const;
  void addOwned(const std::string& id);
  bool isConsumable(const std::string& id) const;
  // Adds `ids` to the owned list and stores it, merged with what is stored
  // (what another copy of the game stored comes into the list once the
  // stored list holds this one's).
  void keep(const std::vector<std::string>& ids);
  // Adds the stored ids that the owned list lacks.
  void takeStored();
  void listen(bool on);
  // Runs (or, without a store, refuses) what was asked for before the start.
  void serveWaiting();
  // The store's answer to a request for `id`: true when one was waiting for it.
  bool answered(const std::string& id);
  // A product a restore brings back.
  void restoredDelivery(const std::string& id);
  void endRestore();
  // Hides the indicator once no request and no restore waits for the store.
  void settle();

  // The consumable flag each product id was last asked with.
  std::map<std::string, bool> _consumable;
  flash::Value _productsID = flash::Value::null();
  flash::Value _purchasedProducts = flash::Value::array();
  // The ids of _purchasedProducts, and how long the list was when they were
  // taken from it (the list is handed out: a change made to it is seen).
  mutable std::unordered_set<std::string> ownedIds_;
  mutable size_t ownedLength_ = 0;
  std::map<std::string, flash::Value> productDetails;
  // Purchase requests the store has not answered yet, by product id.
  std::unordered_map<std::string, int> unanswered_;
  // Restores asked for that the store has not ended yet.
  int restoresRunning_ = 0;
  // The products the running restores delivered, in order, each once.
  std::vector<std::string> restored_;
  std::unordered_set<std::string> restoredIds_;
  // Requests made before the start, in order.
  std::vector<Waiting> waiting_;
  bool listening_ = false;
  static inline std::shared_ptr<MMGIOSIAP> _instance;
};

}  // namespace quillhaven::core::ane
