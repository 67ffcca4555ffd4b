/*
 * Connects the shell's start hooks and the game's service commands to the device services,
 * sharing, purchase and the store's product view. Each stored function fetches its singleton when
 * called, so nothing is held from the time of installing. The purchase commands first look at the
 * configured product ids and give a neutral answer when there are none. Resetting drops the
 * singletons and leaves the stored functions in place.
 */
#include "monetisation/ServicesWiring.h"

#include <memory>

#include "monetisation/GameRateMe.h"
#include "monetisation/ane/BaseANE.h"
#include "monetisation/ane/MMGIOSIAP.h"
#include "monetisation/ane/ZARSocial.h"
#include "shell/GameConfig.h"
#include "platform/native/StoreKit.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"

namespace quillhaven::core {

using ane::BaseANE;
using ane::MMGIOSIAP;
using ane::ZARSocial;
using flash::Value;
using native::storekit::StoreKit;

namespace {
// Read again on every call, so the answer follows the configuration at that moment. A value that
// is no array, or an empty array, means nothing is sold.
bool purchasesConfigured() {
  const Value& ids = GameConfig::instance().productIds;
  return ids.isArray() && ids.length() > 0;
}
}  // namespace

void installServices() {
  // The returned object is ignored in these three hooks; the call is made for what instance()
  // itself sets going.
  ShellHooks::startDeviceServices = [] { BaseANE::instance(); };
  ShellHooks::startPurchase = [] { MMGIOSIAP::instance(); };
  ShellHooks::startSharing = [] { ZARSocial::instance(); };

  // ---- the store's product view (store pages inside the application) ----
  GameUtils::Services::showProductView = [](const std::string& appID) {
    try {
      // Called only to see whether it throws; if it does, the catch creates the store object, so
      // that the calls below can use it.
      StoreKit::storeKit();
    } catch (...) {
      StoreKit::create(false);
    }
    // False tells the caller that no product view was opened, so that it can fall back to the web
    // page. The test must come before the display call.
    if (!StoreKit::storeKit()->isProductViewAvailable()) return false;
    StoreKit::storeKit()->displayProductView(appID);
    return true;
  };

  auto& s = GameOpenAPI::services;
  // ---- purchase: only in a game that sells something ----
  s.purchaseAdapter = []() -> std::shared_ptr<flash::events::EventDispatcher> {
    // A null adapter is a normal answer here, so callers must test it before adding listeners.
    if (!purchasesConfigured()) return nullptr;
    return MMGIOSIAP::instance();
  };
  // The fallback is an empty array, so a caller can go through the result without a null test. The
  // product id and detail commands below answer null instead.
  s.purchasedProducts = [] { return purchasesConfigured() ? MMGIOSIAP::instance()->purchasedProducts() : Value::array(); };
  s.makePurchase = [](const std::string& productId, bool consumable) {
    // Without product ids the request is dropped silently: no event or error tells the caller.
    if (purchasesConfigured()) MMGIOSIAP::instance()->makePurchase(productId, consumable);
  };
  s.productsID = [] { return purchasesConfigured() ? MMGIOSIAP::instance()->productsID() : Value::null(); };
  s.getProductDetail = [](const std::string& productId) {
    return purchasesConfigured() ? MMGIOSIAP::instance()->getProductDetail(productId) : Value::null();
  };
  s.reloadPurchasedProducts = [] {
    if (purchasesConfigured()) MMGIOSIAP::instance()->reloadPurchasedProducts();
  };

  // ---- sharing ----
  s.share = [](const std::string& type, const std::string& message,
               const std::shared_ptr<flash::display::BitmapData>& image, const std::optional<std::string>& url,
               const Value& handler) { ZARSocial::instance()->share(type, message, image, url, handler); };
  s.isShareAvailable = [](const std::string& type) { return ZARSocial::instance()->isAvailable(type); };

  // ---- device services ----
  s.alert = [](const std::string& title, const std::string& message, const std::string& yesLabel,
               const std::optional<std::string>& noLabel,
               const Value& handler) { BaseANE::instance()->alert(title, message, yesLabel, noLabel, handler); };
  s.vibrate = [] { BaseANE::instance()->vibrate(); };
  s.scheduleLocalNotification = [](const GameOpenAPI::LocalNotification& n) {
    BaseANE::instance()->scheduleLocalNotification(n);
  };
  s.lastNotificationData = [] { return BaseANE::instance()->lastNotificationData(); };
  s.cancelAllLocalNotifications = [] { BaseANE::instance()->cancelAllLocalNotifications(); };
  s.cancelLocalNotification = [](int32_t id) { BaseANE::instance()->cancelLocalNotification(id); };
}

// The rate prompt goes first, so an answer to an alert still open finds no instance and is
// ignored. The hooks stay installed and will call instance() again when next used.
void resetServices() {
  GameRateMe::reset();
  BaseANE::reset();
  ZARSocial::reset();
  MMGIOSIAP::reset();
}

}  // namespace quillhaven::core
