#pragma once
// The StoreKit extension's scripted interface (in-app purchase). create()
// makes the one instance on the extension's context ("purchase"); each
// operation calls the native function of the same name, and the store's
// answers arrive on a later turn as StoreKitEvent and StoreKitErrorEvent,
// dispatched on the instance. The native half's status codes are the event
// types; the level is a JSON object: {"productId"} ({"productId",
// "restored": true} for a product a restore delivers) or, for the details,
// {"products": [{"productId", "title", "description", "localizedPrice"}]}.
//
// isSupported() is false without the extension (absent); `storeKit` throws
// before create(), and a second create() throws.

#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventDispatcher.h"

namespace flash::external {
class ExtensionContext;
}

namespace native::storekit {

class StoreKit : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* EXTENSION_ID = "purchase";

  static bool isSupported();
  // `autoFinish`: whether the extension finishes transactions by itself.
  static void create(bool autoFinish);
  static std::shared_ptr<StoreKit> storeKit();
  // Forgets the instance (a fresh runtime, or a test).
  static void reset();

  StoreKit(std::shared_ptr<flash::external::ExtensionContext> context, bool autoFinish);
  ~StoreKit() override;

  bool isStoreKitAvailable();
  void loadProductDetails(const std::vector<std::string>& ids);
  void purchaseProduct(const std::string& productId, int quantity);
  void restoreTransactions();
  // Whether the store can show an app's page inside the application, and
  // showing it (`appId`: the app's numeric store id).
  bool isProductViewAvailable();
  void displayProductView(const std::string& appId);

  // The context, for tests that play the store's answers.
  flash::external::ExtensionContext& context() { return *context_; }

 private:
  void onStatus(flash::events::Event& event);

  std::shared_ptr<flash::external::ExtensionContext> context_;
};

}  // namespace native::storekit
