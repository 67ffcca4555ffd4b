// In-app purchase: product details, every outcome of a purchase with its
// indicator, events and analytics, non-consumables kept in the encrypted
// store across runs, consumables decided per product, restore (saved once,
// never taking a product away), requests made before the start, a purchase
// reported twice, a stored list or a store account that cannot be used, two
// programs on one data folder, and a game with no product ids.

#include <gtest/gtest.h>

#include "monetisation/ane/IAPEvent.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "platform/native/ExtensionContext.h"
#include "platform/native/PurchaseStandIn.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/storage/SharedFile.h"
#include "platform/native/StoreKit.h"
#include "platform/native/StoreKitErrorEvent.h"
#include "platform/native/StoreKitEvent.h"
#include "shell/GameIO.h"
#include "tests/monetisation/ServicesFixture.h"
#include "tests/support/StorageTestSupport.h"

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
  // The store selling three products (coins consumable), answering 500 ms
  // after a request (and approving a deferred purchase `approveMs` later).
  static void store(Outcome outcome = Outcome::Success, std::optional<double> approveMs = std::nullopt) {
    scripted("purchase", 500, [outcome, approveMs](Settings& s) {
      s.products = {{"unlock", "Full game", "All thirty rooms", "$2.99", false},
                    {"hints", "Hints", "A hint in every room", "$0.99", false},
                    {"coins", "Coins", "A bag of coins", "$0.49", true}};
      s.outcome = outcome;
      s.approveMs = approveMs;
    });
  }
  // A run of a game configured with `ids`, each a product the store sells
  // (not consumable), answering `fillMs` after a request; the adapter
  // started and the game's purchase callback listening.
  void runSelling(const std::vector<std::string>& ids, double fillMs) {
    Value configured = Value::array();
    for (const auto& id : ids) configured.push(Value(id));
    config().productIds = configured;
    quillhaven::core::resetServices();
    quillhaven::core::GameOpenAPI::reset();
    native::NativeExtensions::reset();
    scripted("purchase", fillMs, [&ids](Settings& s) {
      for (const auto& id : ids) s.products.push_back({id, id, "", "$0.99", false});
    });
    quillhaven::core::installServices();
    bought.clear();
    command(GameOpenAPI::IAP_CB_PURCHASE_SUC, Value::object({{"handler", recorder(bought)}}));
    MMGIOSIAP::instance();
    advance(quillhaven::core::ane::ANEImp::QUEUE_TICK_MS + fillMs + 20);
  }
  // A run: the adapter made and started as the game manager and the queue do,
  // the product details answered, and the game's purchase callback listening.
  std::shared_ptr<MMGIOSIAP> run(Outcome outcome = Outcome::Success, std::optional<double> approveMs = std::nullopt) {
    quillhaven::core::resetServices();
    quillhaven::core::GameOpenAPI::reset();
    native::NativeExtensions::reset();
    store(outcome, approveMs);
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
  // The store's account file as it is on disk, without its line break.
  std::string accountFile() const {
    std::ifstream in(dir / native::storekit::PurchaseStandIn::ACCOUNT_FILE, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // What the store says next, as the extension delivers it.
  static void storeSays(const std::string& code, const std::string& productId = "") {
    native::storekit::StoreKit::storeKit()->context().deliverStatusEvent(
        code, nlohmann::json({{"productId", productId}}).dump());
  }
  // A product a restore brings back, as the extension delivers it.
  static void storeRestores(const std::string& productId) {
    native::storekit::StoreKit::storeKit()->context().deliverStatusEvent(
        StoreKitEvent::PURCHASE_SUCCEEDED, nlohmann::json({{"productId", productId}, {"restored", true}}).dump());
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

TEST_F(PurchaseTest, ASecondSuccessIsASecondPaymentForAConsumableOnly) {
  struct Case {
    std::string id;
    bool consumable;
    std::vector<std::string> bought;
    std::string owned;
  } cases[] = {
      // The store reports an owned product again: recorded and announced once.
      {"unlock", false, {"unlock"}, R"(["unlock"])"},
      // A consumable paid for twice reaches the game twice.
      {"coins", true, {"coins", "coins"}, "[]"},
  };
  for (const auto& c : cases) {
    run();
    clearHits();
    buy(c.id, c.consumable);
    advance(501);
    storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, c.id);
    advance(1);
    EXPECT_EQ(bought, c.bought) << c.id;
    EXPECT_EQ(owned(), c.owned) << c.id;
    EXPECT_EQ(labels("IAP_PurchaseResult").size(), c.bought.size()) << c.id;
    std::filesystem::remove_all(dir);
  }

  // A deferred purchase the store lets through later is a purchase.
  run(Outcome::Defer);
  buy("hints");
  advance(501);
  storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, "hints");
  advance(1);
  EXPECT_EQ(bought, std::vector<std::string>{"hints"});
  EXPECT_EQ(owned(), R"(["hints"])");
}

TEST_F(PurchaseTest, AStoredListThatCannotBeUsedIsReportedAndARestoreBringsThePurchasesBack) {
  run();
  buy("unlock");
  advance(501);
  struct Case {
    const char* name;
    Value stored;
    std::string owned;
    std::string restored;
  } cases[] = {
      {"not a list", Value("unlock"), "[]", R"(["unlock"])"},
      {"entries that are no ids", Value::array({Value("hints"), Value(7), Value(""), Value::null(), Value("hints")}),
       R"(["hints"])", R"(["hints","unlock"])"},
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
    EXPECT_EQ(owned(), c.restored) << c.name << ": what the store knows is added";
  }
}

TEST_F(PurchaseTest, ARestoreThatFailsKeepsWhatWasOwned) {
  run();
  buy("unlock");
  advance(501);
  buy("hints");
  advance(501);
  command(GameOpenAPI::IAP_RESTORE);
  storeRestores("hints");
  storeSays(StoreKitErrorEvent::TRANSACTION_RESTORE_FAILED);
  advance(1);
  EXPECT_FALSE(connecting());
  EXPECT_FALSE(MMGIOSIAP::instance()->restoring());
  EXPECT_EQ(owned(), R"(["unlock","hints"])");
  run();
  EXPECT_EQ(owned(), R"(["unlock","hints"])");
  // The store's own failure: the same.
  run(Outcome::Fail);
  command(GameOpenAPI::IAP_RESTORE);
  advance(501);
  EXPECT_EQ(owned(), R"(["unlock","hints"])");
}

TEST_F(PurchaseTest, WhetherAProductIsConsumableIsDecidedByItsOwnRequest) {
  struct Case {
    const char* what;
    std::function<void()> steps;
    std::vector<std::string> bought;
    std::string owned;  // in this run and the next
  } cases[] = {
      {"a consumable bought after a product, then a restore",
       [] {
         buy("unlock");
         advance(501);
         buy("coins", true);
         advance(501);
         command(GameOpenAPI::IAP_RESTORE);
         advance(501);
       },
       {"unlock", "coins"}, R"(["unlock"])"},
      {"a product the store approves after a consumable was asked for",
       [] {
         buy("coins", true);
         advance(501);
         storeSays(StoreKitEvent::PURCHASE_SUCCEEDED, "hints");
         advance(1);
       },
       {"coins", "hints"}, R"(["hints"])"},
      {"a restore that reports a product bought as consumable",
       [] {
         buy("coins", true);
         advance(501);
         command(GameOpenAPI::IAP_RESTORE);
         storeRestores("coins");
         advance(501);
       },
       {"coins"}, "[]"},
      {"a restore after the store's account is lost",
       [this] {
         buy("unlock");
         advance(501);
         std::filesystem::remove(dir / native::storekit::PurchaseStandIn::ACCOUNT_FILE);
         command(GameOpenAPI::IAP_RESTORE);
         advance(501);
       },
       {"unlock"}, R"(["unlock"])"},
  };
  for (const auto& c : cases) {
    run();
    c.steps();
    EXPECT_FALSE(MMGIOSIAP::instance()->restoring()) << c.what;
    EXPECT_EQ(bought, c.bought) << c.what;
    EXPECT_EQ(owned(), c.owned) << c.what;
    run();
    EXPECT_EQ(owned(), c.owned) << c.what << ", in the next run";
    std::filesystem::remove_all(dir);
  }
  // The store keeps no consumable in the account, so no restore brings one back.
  run();
  buy("coins", true);
  advance(501);
  buy("unlock");
  advance(501);
  EXPECT_EQ(accountFile(), R"({"owned":["unlock"]})");
}

TEST_F(PurchaseTest, ARestoreSavesTheNewListOnceWhenItEnds) {
  run();
  buy("unlock");
  advance(501);
  buy("hints");
  advance(501);
  GameIO::save(MMGIOSIAP::PURCHASED_KEY, Value::array({Value("hints")}), true);
  run();
  EXPECT_EQ(owned(), R"(["hints"])");
  command(GameOpenAPI::IAP_RESTORE);
  storeRestores("unlock");
  advance(1);
  // Under way: neither the list nor its stored copy has been emptied or cut.
  EXPECT_TRUE(MMGIOSIAP::instance()->restoring());
  EXPECT_EQ(owned(), R"(["hints"])");
  EXPECT_EQ(flash::json::toJson(GameIO::load(MMGIOSIAP::PURCHASED_KEY, true)).dump(), R"(["hints"])");
  // The program is killed here: the next run has everything it had.
  run();
  EXPECT_EQ(owned(), R"(["hints"])");
  command(GameOpenAPI::IAP_RESTORE);
  advance(501);
  EXPECT_FALSE(MMGIOSIAP::instance()->restoring());
  EXPECT_EQ(owned(), R"(["hints","unlock"])");
  EXPECT_EQ(flash::json::toJson(GameIO::load(MMGIOSIAP::PURCHASED_KEY, true)).dump(), R"(["hints","unlock"])");
}

TEST_F(PurchaseTest, EveryPurchaseAnsweredWhileARestoreRunsReachesTheGame) {
  struct Case {
    const char* what;
    std::optional<double> approveMs;  // set: every purchase is deferred, then approved that much later
    std::function<void()> steps;
    std::vector<std::string> bought;
    std::string owned;  // in this run and the next
    size_t succeeded;   // "IAP_PurchaseResult" with "reslut" true: purchases and restored products
  } cases[] = {
      {"two consumables answered while a restore runs", std::nullopt,
       [] {
         buy("coins", true);
         buy("coins", true);
         command(GameOpenAPI::IAP_RESTORE);
         advance(501);
       },
       {"coins", "coins"}, "[]", 2},
      {"two products answered while a restore runs", std::nullopt,
       [] {
         buy("unlock");
         buy("hints");
         command(GameOpenAPI::IAP_RESTORE);
         advance(501);
       },
       // The restore answers after the purchases: it brings them back too.
       {"unlock", "hints"}, R"(["unlock","hints"])", 4},
      {"a deferred purchase the store approves while a restore runs", 300,
       [] {
         buy("hints");
         advance(501);
         command(GameOpenAPI::IAP_RESTORE);
         advance(501);
       },
       {"hints"}, R"(["hints"])", 2},
      {"two restores asked back to back", std::nullopt,
       [] {
         buy("unlock");
         advance(501);
         command(GameOpenAPI::IAP_RESTORE);
         command(GameOpenAPI::IAP_RESTORE);
         advance(501);
       },
       // The purchase, then each restore's own delivery of it.
       {"unlock"}, R"(["unlock"])", 3},
  };
  for (const auto& c : cases) {
    run(c.approveMs ? Outcome::Defer : Outcome::Success, c.approveMs);
    clearHits();
    c.steps();
    EXPECT_FALSE(MMGIOSIAP::instance()->restoring()) << c.what;
    EXPECT_FALSE(connecting()) << c.what << ": everything asked was answered";
    EXPECT_EQ(bought, c.bought) << c.what;
    EXPECT_EQ(owned(), c.owned) << c.what;
    size_t succeeded = 0;
    for (const auto& label : labels("IAP_PurchaseResult")) succeeded += label.ends_with("&reslut=true");
    EXPECT_EQ(succeeded, c.succeeded) << c.what;
    run();
    EXPECT_EQ(owned(), c.owned) << c.what << ", in the next run";
    std::filesystem::remove_all(dir);
  }
}

TEST_F(PurchaseTest, ARestoreOfALargeAccountKeepsEveryProductOnceInTheOrderBought) {
  // The store's account: 20000 products (one of them twice); this run's list
  // holds two of them, out of order, and one the store no longer knows.
  constexpr int kProducts = 20000;
  nlohmann::json account = nlohmann::json::array();
  for (int i = 0; i < kProducts; ++i) account.push_back("p" + std::to_string(i));
  account.push_back("p5");
  std::filesystem::create_directories(dir);
  std::ofstream(dir / native::storekit::PurchaseStandIn::ACCOUNT_FILE) << nlohmann::json({{"owned", account}}).dump();
  GameIO::save(MMGIOSIAP::PURCHASED_KEY, Value::array({Value("p3"), Value("gone"), Value("p1")}), true);
  run();
  clearHits();
  command(GameOpenAPI::IAP_RESTORE);
  advance(501);
  ASSERT_FALSE(MMGIOSIAP::instance()->restoring());
  std::vector<std::string> expected = {"p3", "gone", "p1"};
  for (int i = 0; i < kProducts; ++i)
    if (i != 1 && i != 3) expected.push_back("p" + std::to_string(i));
  const auto list = [] {
    std::vector<std::string> ids;
    const Value owned = command(GameOpenAPI::IAP_PURCHASED);
    for (size_t i = 0; i < owned.length(); ++i) ids.push_back(owned.at(i).toString());
    return ids;
  };
  EXPECT_EQ(list(), expected);
  // One for each product delivered (more than the analytics keep in memory: counted in their log).
  size_t results = 0;
  std::ifstream hits(dir / native::analytics::GAnalytics::kLogFileName);
  for (std::string line; std::getline(hits, line);) results += line.find("\"/IAP_PurchaseResult/") != std::string::npos;
  EXPECT_EQ(results, static_cast<size_t>(kProducts));
  EXPECT_TRUE(bought.empty());
  run();
  EXPECT_EQ(list(), expected) << "in the next run";
}

TEST_F(PurchaseTest, APurchaseGoesThroughWhileAnotherProgramHoldsALock) {
  // What a lock file may name from before: nothing, the pid of a live
  // process that is not this program (pid 1) as an older copy wrote it, or
  // as this program writes it but with another start time (the pid of a
  // copy killed long ago, given to another process since).
  const std::vector<uint8_t> none, oldRecord = {1, 0, 0, 0},
                                    stalePid = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in the data folder
    std::vector<uint8_t> named;      // what the lock files hold before
  } cases[] = {
      {"the purchase list's lock", {"locks/TVR2014_core_iap_purchased.lock"}, none},
      {"the store account's lock", {"store-account.json.lock"}, none},
      {"both, naming a live process in an older record",
       {"locks/TVR2014_core_iap_purchased.lock", "store-account.json.lock"}, oldRecord},
      {"both, naming a live process with another start time",
       {"locks/TVR2014_core_iap_purchased.lock", "store-account.json.lock"}, stalePid},
      {"the logs' locks", {"extensions.jsonl", "analytics.jsonl"}, none},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A data folder of each case's own: each says what it found once.
    const std::filesystem::path data = dir / ("case-" + std::to_string(n++));
    flash::storage::DataDirectory::set(data);
    const auto account = [&data] {
      std::ifstream in(data / native::storekit::PurchaseStandIn::ACCOUNT_FILE, std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return text;
    };
    const bool logs = c.files[0].ends_with(".jsonl");
    std::filesystem::create_directories(data / "locks");
    std::vector<std::filesystem::path> files;
    for (const auto& f : c.files) {
      files.push_back(data / f);
      if (!c.named.empty()) mossgate::testing::writeBytes(files.back(), c.named);
    }
    const uint64_t logged = flash::runtime::RuntimeLog::last();
    mossgate::testing::LockHolder holder(files);
    ASSERT_TRUE(holder.held()) << c.what;
    const auto started = std::chrono::steady_clock::now();
    run();
    buy("unlock");
    advance(501);
    buy("hints");
    advance(501);
    // The frames were not held up: not for the 10 s a copy of the program in
    // the middle of a change was once waited for, per lock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what;
    EXPECT_EQ(bought, (std::vector<std::string>{"unlock", "hints"})) << c.what;
    EXPECT_EQ(owned(), R"(["unlock","hints"])") << c.what;
    // Read with what waits beside them, the list and the account have both.
    EXPECT_EQ(flash::json::toJson(GameIO::load(MMGIOSIAP::PURCHASED_KEY, true)).dump(), R"(["unlock","hints"])")
        << c.what;
    // Waited for longer than 200 ms, a lock is reported once.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    advance(100);
    std::vector<std::string> said;
    for (const auto& line : flash::runtime::RuntimeLog::since(logged))
      if (line.text.find("cannot lock") != std::string::npos) said.push_back(line.text);
    ASSERT_EQ(said.size(), files.size()) << c.what << ": once for each lock\n" << ::testing::PrintToString(said);
    for (size_t i = 0; i < files.size(); ++i) {
      std::filesystem::path changed = files[i];
      changed.replace_extension();
      EXPECT_NE(std::find(said.begin(), said.end(),
                          logs ? "mossgate: cannot lock the log " + files[i].string() +
                                     ": another program has held it for more than 200 ms (writing without the lock)"
                               : "mossgate: cannot lock " + files[i].string() +
                                     ": another program holds it (changes of " + changed.string() +
                                     " wait beside it and are made once the lock is had)"),
                said.end())
          << c.what << ": " << ::testing::PrintToString(said);
    }
    EXPECT_TRUE(holder.release()) << c.what << ": the purchases waited for the other program";
    // Once it is free the changes are made, in the frames that follow.
    for (int i = 0; i < 500 && account() != R"({"owned":["unlock","hints"]})"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      advance(40);
    }
    EXPECT_EQ(account(), R"({"owned":["unlock","hints"]})") << c.what << ": in this run";
    // Nothing was lost: the next run owns both, and so does the store's account.
    run();
    EXPECT_EQ(owned(), R"(["unlock","hints"])") << c.what;
    EXPECT_EQ(account(), R"({"owned":["unlock","hints"]})") << c.what;
  }
  flash::storage::DataDirectory::set(dir);
}

TEST_F(PurchaseTest, ACopyStoppedWhileItHoldsALockLosesNoPurchaseOfEither) {
  // Another copy of the game on this data folder buys b1 and is stopped
  // (kill -STOP) while it holds a lock; this one buys a1 and a2 meanwhile;
  // then the other goes on and buys b2.
  const std::vector<std::string> ids = {"a1", "a2", "b1", "b2"};
  const auto start = [this, &ids] { runSelling(ids, 100); };
  // The ids of a list, or of an account's "owned".
  const auto listed = [](const std::string& json) {
    std::set<std::string> out;
    nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
    if (list.is_object()) list = list["owned"];
    for (const auto& id : list)
      if (id.is_string()) out.insert(id.get<std::string>());
    return out;
  };
  const auto waiting = [this] {
    size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      n += e.path().filename().string().find(".pending-") != std::string::npos &&
           e.path().filename().string().find(".bad-") == std::string::npos;
    return n;
  };
  const std::set<std::string> all(ids.begin(), ids.end());
  struct Case {
    const char* what;
    std::string lock;       // in the data folder
    bool thisRunEndsFirst;  // this copy ends before the other goes on
  } cases[] = {
      {"the store account's lock", "store-account.json.lock", false},
      {"the purchase list's lock", "locks/TVR2014_core_iap_purchased.lock", false},
      {"the store account's lock, this copy ending first", "store-account.json.lock", true},
      {"the purchase list's lock, this copy ending first", "locks/TVR2014_core_iap_purchased.lock", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path lock = dir / c.lock;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      flash::storage::SharedFile::whileHeld = [lock, stopped = false](const flash::storage::SharedFile& f) mutable {
        if (stopped || f.lockFile() != lock) return;
        stopped = true;
        ::raise(SIGSTOP);
      };
      start();
      buy("b1");
      advance(101);
      buy("b2");
      advance(101);
      std::_Exit(bought == std::vector<std::string>{"b1", "b2"} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, WUNTRACED), other);
    ASSERT_TRUE(WIFSTOPPED(status)) << "stopped while it holds the lock";

    // This copy buys meanwhile, its frames not held up: what it found wrong, "" for nothing.
    const auto buyHere = [&]() -> std::string {
      const auto started = std::chrono::steady_clock::now();
      start();
      buy("a1");
      advance(101);
      buy("a2");
      advance(101);
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) return "the frames waited";
      if (bought != std::vector<std::string>{"a1", "a2"}) return "bought " + ::testing::PrintToString(bought);
      const auto have = listed(owned());
      if (!have.count("a1") || !have.count("a2")) return "owned " + owned();
      return "";
    };
    if (c.thisRunEndsFirst) {
      const pid_t here = ::fork();
      if (here == 0) std::_Exit(buyHere().empty() ? 0 : 1);
      ASSERT_EQ(::waitpid(here, &status, 0), here);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      EXPECT_EQ(buyHere(), "");
    }

    ::kill(other, SIGCONT);
    // The frames go on while the other copy finishes and buys b2.
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < until) {
      ended = ::waitpid(other, &status, WNOHANG) == other;
      advance(40);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy's purchases went through";
    if (!c.thisRunEndsFirst) {
      // In this run, read as every copy reads them (with what still waits
      // for a lock: the other copy may have ended before it had it).
      EXPECT_EQ(listed(flash::json::toJson(GameIO::load(MMGIOSIAP::PURCHASED_KEY, true)).dump()), all)
          << "the game's stored list, in this run";
      command(GameOpenAPI::IAP_RESTORE);
      advance(101);
      EXPECT_EQ(listed(owned()), all) << "the account, as a restore reads it in this run";
    }
    // In the next run: everything, in the files themselves.
    start();
    EXPECT_EQ(listed(owned()), all) << "the game's list, in the next run";
    EXPECT_EQ(listed(accountFile()), all) << "the account, in the next run";
    EXPECT_EQ(waiting(), 0u) << "nothing is left waiting";
    std::filesystem::remove_all(dir);
  }
}

TEST_F(PurchaseTest, ARequestMadeBeforeTheStartWaitsForItOrFailsAsTheStoreWould) {
  struct Case {
    const char* what;
    bool store;
    bool restore;
    std::vector<std::string> bought;
    std::string owned;
    std::vector<std::string> results;  // "reslut" of IAP_PurchaseResult
  } cases[] = {
      {"a restore, with a store", true, true, {}, R"(["unlock"])", {"true"}},
      {"a purchase, with a store", true, false, {"hints"}, R"(["unlock","hints"])", {"true"}},
      {"a restore, without a store", false, true, {}, R"(["unlock"])", {}},
      {"a purchase, without a store", false, false, {}, R"(["unlock"])", {"skPurchaseFailed"}},
  };
  for (const auto& c : cases) {
    // Bought in an earlier run; before a restore from the store, this run's list is lost.
    run();
    buy("unlock");
    advance(501);
    if (c.store && c.restore) GameIO::remove(MMGIOSIAP::PURCHASED_KEY, true);
    quillhaven::core::resetServices();
    quillhaven::core::GameOpenAPI::reset();
    native::NativeExtensions::reset();
    if (c.store) store();
    quillhaven::core::installServices();
    bought.clear();
    clearHits();
    command(GameOpenAPI::IAP_CB_PURCHASE_SUC, Value::object({{"handler", recorder(bought)}}));
    // The command makes the adapter and asks in the same turn.
    if (c.restore)
      EXPECT_NO_THROW(command(GameOpenAPI::IAP_RESTORE)) << c.what;
    else
      EXPECT_NO_THROW(buy("hints")) << c.what;
    ASSERT_FALSE(MMGIOSIAP::instance()->initialized()) << c.what;
    EXPECT_TRUE(connecting()) << c.what;
    advance(quillhaven::core::ane::ANEImp::QUEUE_TICK_MS + 600);
    EXPECT_TRUE(MMGIOSIAP::instance()->initialized()) << c.what;
    EXPECT_FALSE(MMGIOSIAP::instance()->restoring()) << c.what;
    EXPECT_FALSE(connecting()) << c.what;
    EXPECT_EQ(bought, c.bought) << c.what;
    EXPECT_EQ(owned(), c.owned) << c.what;
    std::vector<std::string> results;
    for (const auto& label : labels("IAP_PurchaseResult")) results.push_back(label.substr(label.rfind('=') + 1));
    EXPECT_EQ(results, c.results) << c.what;
    if (c.store) {
      // Nothing is left stuck: the next purchase goes through.
      bought.clear();
      buy("coins", true);
      advance(501);
      EXPECT_EQ(bought, std::vector<std::string>{"coins"}) << c.what;
    }
    std::filesystem::remove_all(dir);
  }
}

TEST_F(PurchaseTest, AStoreAccountThatCannotBeReadIsMovedAsideAndReported) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a trailing comma", R"({"owned": ["unlock",]})"},
      {"over 1 MiB", R"({"owned": ["unlock"], "note": ")" + std::string(1 << 20, 'x') + "\"}"},
      {"nested too deeply", R"({"owned": )" + deep + "}"},
      {"no list of ids", R"({"owned": "unlock"})"},
      {"an entry that is no id", R"({"owned": ["unlock", 7]})"},
  };
  const auto account = [this] { return dir / native::storekit::PurchaseStandIn::ACCOUNT_FILE; };
  // Each case's file is set aside beside those of the cases before (nothing is ever replaced).
  std::set<std::filesystem::path> before;
  for (const auto& c : cases) {
    std::filesystem::create_directories(dir);
    std::ofstream(account(), std::ios::binary) << c.text;
    GameIO::remove(MMGIOSIAP::PURCHASED_KEY, true);
    const uint64_t logged = flash::runtime::RuntimeLog::last();
    run();
    buy("hints");
    advance(501);
    EXPECT_EQ(bought, std::vector<std::string>{"hints"}) << c.what;
    EXPECT_EQ(accountFile(), R"({"owned":["hints"]})") << c.what << ": a fresh account";
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind(std::string(native::storekit::PurchaseStandIn::ACCOUNT_FILE) + ".bad-",
                                             0) == 0 &&
          before.insert(e.path()).second)
        aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << c.what;
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text) << c.what << ": kept byte for byte";
    std::vector<std::string> said;
    for (const auto& line : flash::runtime::RuntimeLog::since(logged))
      if (line.text.find("the store account " + account().string()) != std::string::npos) said.push_back(line.text);
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find("it is kept as " + aside[0].string()), std::string::npos) << said[0];
  }
}

TEST_F(PurchaseTest, TwoProgramsOnOneDataFolderLoseNoPurchase) {
  // Twenty products; two programs on one data folder buy ten each at the same time.
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back("p" + std::to_string(i));
  const auto start = [this, &ids] { runSelling(ids, 10); };
  EXPECT_TRUE(mossgate::testing::runInChildProcesses(2, [&](int half) {
    start();
    for (int i = 0; i < 10; ++i) {
      buy(ids[static_cast<size_t>(half * 10 + i)]);
      advance(11);
    }
  }));
  start();
  std::set<std::string> kept, account;
  const Value list = command(GameOpenAPI::IAP_PURCHASED);
  for (size_t i = 0; i < list.length(); ++i) kept.insert(list.at(i).toString());
  auto stored = native::storekit::PurchaseStandIn::parseAccount(accountFile());
  ASSERT_TRUE(stored);
  account.insert(stored->begin(), stored->end());
  const std::set<std::string> all(ids.begin(), ids.end());
  EXPECT_EQ(kept, all) << "the encrypted list";
  EXPECT_EQ(account, all) << "the store's account";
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
