// In-app purchase: product details, every outcome of a purchase with its
// indicator, events and analytics, non-consumables kept in the encrypted
// store across runs, restore, a purchase reported twice, a stored list that
// cannot be used, a restore that fails, and a game with no product ids.

#include <gtest/gtest.h>

#include "monetisation/ane/IAPEvent.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/StoreKit.h"
#include "platform/native/StoreKitErrorEvent.h"
#include "platform/native/StoreKitEvent.h"
#include "shell/GameIO.h"
#include "tests/monetisation/ServicesFixture.h"

namespace mossgate::testing {
namespace {

using quillhaven::core::GameIO;
using quillhaven::core::GameOpenAPI;
using quillhaven::core::Loading;
using quillhaven::core::ane::MMGIOSIAP;
using native::storekit::StoreKitErrorEvent;
using native::storekit::StoreKitEvent;
using Outcome = native::NativeExtensions::Settings::Outcome;

class PurchaseTest : public ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    config().productIds = Value::array({Value("unlock"), Value("hints"), Value("coins")});
  }
  // The store selling three products (coins consumable), answering 500 ms after a request.
  static void store(Outcome outcome = Outcome::Success) {
    scripted("purchase", 500, [outcome](Settings& s) {
      s.products = {{"unlock", "Full game", "All thirty rooms", "$2.99", false},
                    {"hints", "Hints", "A hint in every room", "$0.99", false},
                    {"coins", "Coins", "A bag of coins", "$0.49", true}};
      s.outcome = outcome;
    });
  }
  // A run: the adapter made and started as the game manager and the queue do,
  // the product details answered, and the game's purchase callback listening.
  std::shared_ptr<MMGIOSIAP> run(Outcome outcome = Outcome::Success) {
    quillhaven::core::resetServices();
    quillhaven::core::GameOpenAPI::reset();
    native::NativeExtensions::reset();
    store(outcome);
    quillhaven::core::installServices();
    bought.clear();
    command(GameOpenAPI::IAP_CB_PURCHASE_SUC, Value::object({{"handler", recorder(bought)}}));
    auto iap = MMGIOSIAP::instance();
    advance(quillhaven::core::ane::ANEImp::QUEUE_TICK_MS + 600);
    return iap;
  }
  static void buy(const std::string& id, bool consumable = false) {
    command(GameOpenAPI::IAP_TO_PURCHASE, Value::object({{"productID", Value(id)}, {"consumable", Value(consumable)}}));
  }
  static std::string owned() { return flash::json::toJson(command(GameOpenAPI::IAP_PURCHASED)).dump(); }
  static bool connecting() { return static_cast<bool>(Loading::instance().modalLayerShown()); }
  // What the store says next, as the extension delivers it.
  static void storeSays(const std::string& code, const std::string& productId = "") {
    native::storekit::StoreKit::storeKit()->context().deliverStatusEvent(
        code, nlohmann::json({{"productId", productId}}).dump());
  }
  std::vector<std::string> bought;
};

TEST_F(PurchaseTest, TheDetailsOfTheConfiguredProductsComeInTheirOrder) {
  run();
  EXPECT_EQ(labels("IAP_Init"), std::vector<std::string>{"available=true&gameId=test.game&publisher=pub"});
  EXPECT_EQ(labels("IAP_ProductDetail"), std::vector<std::string>{"gameId=test.game&publisher=pub&reslut=true"});
  EXPECT_EQ(flash::json::toJson(command(GameOpenAPI::IAP_DETAIL)), nlohmann::json::parse(R"([
      {"id": "unlock", "title": "Full game", "description": "All thirty rooms", "price": "$2.99"},
      {"id": "hints", "title": "Hints", "description": "A hint in every room", "price": "$0.99"},
      {"id": "coins", "title": "Coins", "description": "A bag of coins", "price": "$0.49"}])"));
  EXPECT_TRUE(MMGIOSIAP::instance()->getProductDetail("gems").isNull());
}

TEST_F(PurchaseTest, EachOutcomeOfAPurchase) {
  struct Case {
    Outcome outcome;
    std::string result;  // "reslut" of IAP_PurchaseResult
    bool success;
  } cases[] = {
      {Outcome::Success, "true", true},
      {Outcome::Fail, "skPurchaseFailed", false},
      {Outcome::Cancel, "skPurchaseCancelled", false},
      {Outcome::Defer, "skPurchaseDeferred", false},
  };
  for (const auto& c : cases) {
    run(c.outcome);
    clearHits();
    buy("unlock");
    EXPECT_TRUE(connecting()) << c.result;
    EXPECT_EQ(Loading::instance().labelShown() ? "shown" : "", "shown");
    advance(501);
    EXPECT_FALSE(connecting()) << c.result << ": the store answered";
    EXPECT_EQ(labels("IAP_ToPurchase"), std::vector<std::string>{"gameId=test.game&productID=unlock&publisher=pub"});
    EXPECT_EQ(labels("IAP_PurchaseResult"),
              std::vector<std::string>{"gameId=test.game&productID=unlock&publisher=pub&reslut=" + c.result});
    EXPECT_EQ(bought, c.success ? std::vector<std::string>{"unlock"} : std::vector<std::string>{}) << c.result;
    EXPECT_EQ(owned(), c.success ? R"(["unlock"])" : "[]") << c.result;
    std::filesystem::remove_all(dir);
  }
}

TEST_F(PurchaseTest, ABoughtProductIsOwnedInTheNextRunAndNotBoughtAgain) {
  run();
  buy("hints");
  advance(501);
  buy("unlock");
  advance(501);
  EXPECT_EQ(owned(), R"(["hints","unlock"])");

  run();
  EXPECT_EQ(owned(), R"(["hints","unlock"])") << "kept in the encrypted store";
  clearHits();
  const size_t calls0 = calls("purchase", "purchaseProduct").size();
  buy("unlock");
  EXPECT_FALSE(connecting()) << "owned: not even the indicator";
  EXPECT_EQ(calls("purchase", "purchaseProduct").size(), calls0);
  EXPECT_TRUE(labels("IAP_ToPurchase").empty());
}

TEST_F(PurchaseTest, AConsumableGoesThroughEveryTimeAndIsNotKept) {
  run();
  for (int i = 0; i < 2; ++i) {
    buy("coins", true);
    advance(501);
  }
  EXPECT_EQ(bought, (std::vector<std::string>{"coins", "coins"}));
  EXPECT_EQ(owned(), "[]");
  EXPECT_TRUE(GameIO::load(MMGIOSIAP::PURCHASED_KEY, true).isArray()) << "saved, unchanged";
}

TEST_F(PurchaseTest, ARestoreRebuildsTheListAfterTheStoredOneIsGone) {
  run();
  buy("unlock");
  advance(501);
  buy("hints");
  advance(501);
  buy("coins", true);
  advance(501);
  // The application's storage is lost; the store's account is not.
  GameIO::remove(MMGIOSIAP::PURCHASED_KEY, true);
  run();
  EXPECT_EQ(owned(), "[]");
  clearHits();
  command(GameOpenAPI::IAP_RESTORE);
  EXPECT_TRUE(connecting());
  EXPECT_TRUE(MMGIOSIAP::instance()->restoring());
  advance(501);
  EXPECT_FALSE(connecting());
  EXPECT_FALSE(MMGIOSIAP::instance()->restoring());
  EXPECT_EQ(owned(), R"(["unlock","hints"])");
  EXPECT_TRUE(bought.empty()) << "a restore announces no purchase";
  EXPECT_EQ(labels("IAP_PurchaseResult").size(), 2u);
  run();
  EXPECT_EQ(owned(), R"(["unlock","hints"])") << "and the rebuilt list is stored";
}

TEST_F(PurchaseTest, APurchaseTheStoreReportsTwiceCountsOnce) {
  run();
  buy("unlock");
  advance(501);
  storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, "unlock");
  advance(1);
  buy("coins", true);
  advance(501);
  storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, "coins");
  advance(1);
  EXPECT_EQ(bought, (std::vector<std::string>{"unlock", "coins"}));
  EXPECT_EQ(owned(), R"(["unlock"])");
  EXPECT_EQ(labels("IAP_PurchaseResult").size(), 2u);

  // A deferred purchase the store lets through later is a purchase.
  run(Outcome::Defer);
  buy("hints");
  advance(501);
  storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, "hints");
  advance(1);
  EXPECT_EQ(bought, std::vector<std::string>{"hints"});
  EXPECT_EQ(owned(), R"(["unlock","hints"])");
}

TEST_F(PurchaseTest, AStoredListThatCannotBeUsedIsReportedAndARestoreBringsThePurchasesBack) {
  run();
  buy("unlock");
  advance(501);
  struct Case {
    const char* name;
    Value stored;
    std::string owned;
  } cases[] = {
      {"not a list", Value("unlock"), "[]"},
      {"entries that are no ids", Value::array({Value("hints"), Value(7), Value(""), Value::null(), Value("hints")}),
       R"(["hints"])"},
  };
  for (const auto& c : cases) {
    GameIO::save(MMGIOSIAP::PURCHASED_KEY, c.stored, true);
    reported.clear();
    run();
    EXPECT_EQ(owned(), c.owned) << c.name;
    ASSERT_EQ(reported.size(), 1u) << c.name;
    EXPECT_NE(reported[0].find("core_iap_purchased"), std::string::npos) << reported[0];
    command(GameOpenAPI::IAP_RESTORE);
    advance(501);
    EXPECT_EQ(owned(), R"(["unlock"])") << c.name << ": what the store knows";
  }
}

TEST_F(PurchaseTest, ARestoreThatFailsKeepsWhatWasOwned) {
  run();
  buy("unlock");
  advance(501);
  buy("hints");
  advance(501);
  command(GameOpenAPI::IAP_RESTORE);
  storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, "hints");
  storeSays(StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED);
  advance(1);
  EXPECT_FALSE(connecting());
  EXPECT_EQ(owned(), R"(["hints","unlock"])");
  run();
  EXPECT_EQ(owned(), R"(["hints","unlock"])");
  // The store's own failure: the same.
  run(Outcome::Fail);
  command(GameOpenAPI::IAP_RESTORE);
  advance(501);
  EXPECT_EQ(owned(), R"(["hints","unlock"])");
}

TEST_F(PurchaseTest, AfterAConsumablePurchaseARestoreKeepsNothing) {
  run();
  buy("unlock");
  advance(501);
  buy("coins", true);
  advance(501);
  command(GameOpenAPI::IAP_RESTORE);
  advance(501);
  EXPECT_EQ(owned(), "[]") << "the flag of the most recent request governs the restore";
}

TEST_F(PurchaseTest, AStoreThatIsNotThereSaysSoOnceAndPurchasesFailToTheCaller) {
  native::NativeExtensions::reset();
  quillhaven::core::installServices();
  auto iap = MMGIOSIAP::instance();  // unsupported (the default)
  advance(200);
  EXPECT_EQ(labels("IAP_Init"), std::vector<std::string>{"available=false&gameId=test.game&publisher=pub"});
  EXPECT_THROW(buy("unlock"), flash::Error);
  EXPECT_FALSE(connecting());
}

TEST_F(PurchaseTest, WithoutProductIdsTheCommandsMakeNoAdapterAndAskNoStore) {
  config().productIds = Value::null();
  store();
  for (const char* name : {GameOpenAPI::IAP_PURCHASED, GameOpenAPI::IAP_DETAIL, GameOpenAPI::IAP_RESTORE,
                           GameOpenAPI::API_INIT})
    command(name);
  buy("unlock");
  advance(1000);
  EXPECT_FALSE(MMGIOSIAP::exists());
  EXPECT_EQ(owned(), "[]");
  EXPECT_EQ(flash::json::toJson(command(GameOpenAPI::IAP_DETAIL)).dump(), "[]");
  EXPECT_FALSE(command(GameOpenAPI::IAP_IS_SET).toBoolean());
  EXPECT_TRUE(labels("IAP_Init").empty());
  EXPECT_TRUE(native::NativeExtensions::log("purchase").empty());
}

TEST_F(PurchaseTest, IAPEventCarriesTheProductIdAsItsData) {
  auto event = std::make_shared<quillhaven::core::ane::IAPEvent>(quillhaven::core::ane::IAPEvent::PURCHASE_SUCCESS,
                                                                 Value("unlock"));
  EXPECT_EQ(event->type(), "purchaseSuccess");
  EXPECT_EQ(event->getProperty("data").toString(), "unlock");
}

}  // namespace
}  // namespace mossgate::testing
