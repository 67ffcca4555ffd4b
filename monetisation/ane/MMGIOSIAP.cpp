/*
 * Sells products through StoreKit and keeps the list of non-consumables bought. Requests made
 * before init wait in waiting_ and are served at its end; later ones go to the store at once and
 * are counted in unanswered_ or restoresRunning_. The answers all come in through onStoreEvent,
 * which lowers those counts, records the purchase through keep, announces it and reports to the
 * analytics. The loading screen goes away only when both counts are down to nothing. Purchases
 * live in a list shared with callers, in a lookup set beside it and in storage, and keep brings
 * the three together.
 */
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

// One table serves both adding and removing listeners, so the two stay matched; a type that
// onStoreEvent is to handle has to be listed here.
const char* const kStoreEvents[] = {
    StoreKitEvent::PURCHASE_SUCCEEDED,     StoreKitEvent::PURCHASE_CANCELLED,
    StoreKitEvent::PURCHASE_DEFERRED,      StoreKitErrorEvent::PURCHASE_FAILED,
    StoreKitEvent::TRANSACTIONS_RESTORED,  StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED,
    StoreKitEvent::PRODUCT_DETAILS_LOADED, StoreKitErrorEvent::PRODUCT_DETAILS_FAILED};

// The success and error events are separate classes that each carry an id; an event of another
// class gives an empty string.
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
  // Makes repeated calls harmless, including the destructor's when the store was never listened
  // on.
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
  if (_initialized) return;
  try {
    // Set first, because serveWaiting calls makePurchase and reloadPurchasedProducts, which would
    // queue the requests again while this is false.
    _initialized = true;
    _productsID = GameConfig::instance().productIds;

    const Value stored = GameIO::load(PURCHASED_KEY, true);
    _purchasedProducts = Value::array();
    ownedIds_.clear();
    // Matches the new empty list, so owns() does not take it for a list changed from outside.
    ownedLength_ = 0;
    if (stored.isArray()) {
      // Set for an entry that is no string, is empty or repeats an earlier one: a stored list of
      // "a", "", "a" leaves just "a" and is reported.
      bool odd = false;
      for (size_t i = 0; i < stored.length(); ++i) {
        const Value id = stored.at(i);
        if (id.isString() && !id.asString().empty() && !owns(id.asString()))
          addOwned(id.asString());
        else
          odd = true;
      }
      if (odd)
        reportProblem(std::string("IAP: the stored purchase list \"") + PURCHASED_KEY +
                      "\" holds entries that are not product ids; they are left out (a restore brings back what the "
                      "store knows)");
    } else if (!stored.isNullish() || GameIO::exists(PURCHASED_KEY, true)) {
      // A first run, with nothing stored under the key, starts from an empty list without a
      // report.
      reportProblem(std::string("IAP: the stored purchase list \"") + PURCHASED_KEY +
                    "\" cannot be read; starting from none (a restore brings back what the store knows)");
    }
    // What an earlier run bought and could not store before it ended (another
    // copy of the game kept the list's lock) is in the list read: stored now.
    GameIO::finishAdditions(PURCHASED_KEY, true);

    // Inside a lambda, so that each early return leaves only the store part and serveWaiting below
    // still runs.
    [&] {
      if (!StoreKit::isSupported()) {
        GameUtils::sendEvent("IAP_Init", Value::object({{"available", Value(false)}}));
        return;
      }
      // A throw is taken to mean that the extension has not been created yet.
      try {
        StoreKit::storeKit();
      } catch (...) {
        StoreKit::create(false);
      }
      if (!StoreKit::storeKit()->isStoreKitAvailable()) {
        GameUtils::sendEvent("IAP_Init", Value::object({{"available", Value(false)}}));
        return;
      }
      // Without products nothing is listened on, and serveWaiting then ends the waiting requests
      // as failures.
      if (!_productsID.isArray() || _productsID.length() == 0) return;
      // Listening starts before the request, so the answer cannot come in unheard.
      listen(true);
      std::vector<std::string> ids;
      for (size_t i = 0; i < _productsID.length(); ++i) ids.push_back(_productsID.at(i).toString());
      StoreKit::storeKit()->loadProductDetails(ids);
      GameUtils::sendEvent("IAP_Init", Value::object({{"available", Value(true)}}));
    }();
  } catch (...) {
    reportCaught("IAP init");
  }
  serveWaiting();
}

void MMGIOSIAP::serveWaiting() {
  if (waiting_.empty()) return;
  // Taken out as a whole, so the loop does not walk a member that the calls below could change.
  const std::vector<Waiting> waiting = std::move(waiting_);
  waiting_.clear();
  // Shown while they waited; each request shows it again when it goes to the store.
  Loading::instance().hideLoading();
  for (const auto& w : waiting) {
    // Set only when init got as far as listening to the store, so it stands for a store that can
    // be asked.
    if (listening_) {
      try {
        if (w.restore)
          reloadPurchasedProducts();
        else
          makePurchase(w.productId, w.consumable);
        continue;
      } catch (...) {
        reportCaught(w.restore ? "IAP restore asked before the start" : "IAP purchase asked before the start");
      }
    }
    // No store to ask: the request ends as a failure of the store would end it.
    StoreKitErrorEvent failed(w.restore ? StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED
                                        : StoreKitErrorEvent::PURCHASE_FAILED,
                              w.productId);
    // Fed straight to the handler, so waiting requests end by the same path as real ones. settle()
    // leaves the loading screen up if an earlier request of this queue has reached the store.
    onStoreEvent(failed);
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
  // purchasedProducts() hands out the list itself, so others can extend it. If the set was built
  // from 2 entries and the list now has 3, the set is built again.
  if (_purchasedProducts.length() != ownedLength_) {
    // Changed by whoever it was handed to: taken afresh.
    ownedIds_.clear();
    ownedLength_ = _purchasedProducts.length();
    for (size_t i = 0; i < ownedLength_; ++i) ownedIds_.insert(_purchasedProducts.at(i).toString());
  }
  return ownedIds_.count(id) > 0;
}

void MMGIOSIAP::addOwned(const std::string& id) {
  if (owns(id)) return;
  // List, set and length change together; otherwise the next owns() would build the set again.
  _purchasedProducts.push(Value(id));
  ownedIds_.insert(id);
  ownedLength_ = _purchasedProducts.length();
}

bool MMGIOSIAP::isConsumable(const std::string& id) const {
  // An id that was not asked for through makePurchase in this run counts as non-consumable.
  auto it = _consumable.find(id);
  return it != _consumable.end() && it->second;
}

void MMGIOSIAP::keep(const std::vector<std::string>& ids) {
  // The list itself is extended in place (purchasedProducts hands it out).
  for (const auto& id : ids) addOwned(id);
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  // The callback may run after the adapter is gone, hence the weak pointer. It merges what storage
  // then holds, which can include entries this run did not have.
  GameIO::addToList(PURCHASED_KEY, true, _purchasedProducts, [self] {
    if (auto iap = std::static_pointer_cast<MMGIOSIAP>(self.lock())) iap->takeStored();
  });
}

void MMGIOSIAP::takeStored() {
  const Value stored = GameIO::load(PURCHASED_KEY, true);
  for (size_t i = 0; stored.isArray() && i < stored.length(); ++i) {
    const Value id = stored.at(i);
    // Only adds: an id owned here but absent from storage stays in the list.
    if (id.isString() && !id.asString().empty()) addOwned(id.asString());
  }
}

void MMGIOSIAP::makePurchase(const std::string& productId, bool consumable) {
  if (!_initialized) {
    // Asked before the start (the command that made the adapter): it waits.
    waiting_.push_back({false, productId, consumable});
    Loading::instance().show(Value(CONNECTING_TEXT), true);
    return;
  }
  // An owned non-consumable ends here, with no event and no loading screen; a consumable can be
  // bought again and again.
  if (!consumable && owns(productId)) return;
  GameUtils::sendEvent("IAP_ToPurchase", Value::object({{"productID", Value(productId)}}));
  // Asked before the counting below, so a throw leaves no purchase waiting for an answer that will
  // not come.
  StoreKit::storeKit()->purchaseProduct(productId, 1);
  _consumable[productId] = consumable;
  // A count, not a flag: two purchases of one consumable under way need two answers before the
  // loading screen may go.
  ++unanswered_[productId];
  Loading::instance().show(Value(CONNECTING_TEXT), true);
}

void MMGIOSIAP::reloadPurchasedProducts() {
  if (!_initialized) {
    waiting_.push_back({true, {}, false});
    Loading::instance().show(Value(CONNECTING_TEXT), true);
    return;
  }
  // The store is asked first: when that throws, no restore is under way.
  StoreKit::storeKit()->restoreTransactions();
  ++restoresRunning_;
  Loading::instance().show(Value(CONNECTING_TEXT), true);
}

bool MMGIOSIAP::answered(const std::string& id) {
  auto it = unanswered_.find(id);
  if (it == unanswered_.end()) return false;
  // With two purchases open, the first answer leaves 1 and the second erases the entry, so an
  // empty map means that nothing is awaited.
  if (--it->second == 0) unanswered_.erase(it);
  return true;
}

void MMGIOSIAP::settle() {
  if (unanswered_.empty() && restoresRunning_ == 0) Loading::instance().hideLoading();
}

void MMGIOSIAP::restoredDelivery(const std::string& id) {
  // A consumable is never one.
  if (isConsumable(id)) return;
  // During a restore the ids are gathered, the set dropping repeats and the vector keeping the
  // order, so that storage is written once at the end.
  if (restoresRunning_ > 0) {
    // Kept when the restore ends.
    if (restoredIds_.insert(id).second) restored_.push_back(id);
  } else {
    keep({id});
  }
  GameUtils::sendEvent("IAP_PurchaseResult", Value::object({{"productID", Value(id)}, {"reslut", Value(true)}}));
}

void MMGIOSIAP::endRestore() {
  if (restoresRunning_ > 0) {
    --restoresRunning_;
    // A failed restore also comes through here, so what was delivered before the failure is still
    // kept.
    std::vector<std::string> delivered = std::move(restored_);
    restored_.clear();
    restoredIds_.clear();
    try {
      keep(delivered);
    } catch (...) {
      // Reported here so that settle() below still runs and the loading screen is not left up.
      reportCaught("IAP restore");
    }
  }
  settle();
}

void MMGIOSIAP::onStoreEvent(flash::events::Event& event) {
  const std::string& type = event.type();
  if (type == StoreKitEvent::PURCHASE_SUCCEEDED) {
    const std::string id = productIdOf(event);
    const auto* success = dynamic_cast<const StoreKitEvent*>(&event);
    // A restored delivery does not count as the answer to a purchase, and it sends no
    // PURCHASE_SUCCESS event.
    if (success && success->restored) {
      restoredDelivery(id);
      settle();
      return;
    }
    // Called before settle(), which looks at the count this lowers.
    const bool asked = answered(id);
    settle();
    // A non-consumable the store reports again once owned, unasked: recorded once.
    if (!asked && !isConsumable(id) && owns(id)) return;
    // A consumable adds nothing to the list but is announced below like any other purchase.
    keep(isConsumable(id) ? std::vector<std::string>{} : std::vector<std::string>{id});
    // Sent after keep, so a listener that reads purchasedProducts already finds the product there.
    dispatchEvent(std::make_shared<IAPEvent>(IAPEvent::PURCHASE_SUCCESS, Value(id)));
    GameUtils::sendEvent("IAP_PurchaseResult", Value::object({{"productID", Value(id)}, {"reslut", Value(true)}}));
  } else if (type == StoreKitEvent::PURCHASE_CANCELLED || type == StoreKitEvent::PURCHASE_DEFERRED ||
             type == StoreKitErrorEvent::PURCHASE_FAILED) {
    const std::string id = productIdOf(event);
    // A deferred purchase is closed here too; if its success comes later it is no longer awaited,
    // but it is still recorded and announced as long as the product is not owned.
    answered(id);
    settle();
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
    // Both outcomes end one restore; with two under way, the first end keeps what has been
    // gathered so far and the loading screen stays for the second.
    endRestore();
  }
}

}  // namespace quillhaven::core::ane
