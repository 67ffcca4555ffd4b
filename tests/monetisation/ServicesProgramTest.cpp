// The device services and purchase in the program itself, in headless runs
// against a loopback remote configuration: an alert answered through its
// buttons, a purchase that the next run still owns and that a restore brings
// back once the application's storage has lost it, purchases kept through a
// restore after a consumable, purchases answered while a restore runs, a
// purchase while another program holds the locks, a damaged store account,
// an app's store page shown inside the game and closed by the back key, and
// the rate-me prompt on exactly the launches that ask.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/SecureStore.h"
#include "shell/GameIO.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/StorageTestSupport.h"
#include "tools/configrec/ConfigRec.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

// Runs the built game as a separate process, drives it with a replay script and judges it by its
// printed output, its error output and the files it leaves. A test may first write a changed
// configuration record, then calls `run` once or more; the runs of one test share a data
// directory, so what one run stores is what the next one finds. The scripted extensions play the
// store and the device, with their answers and delays given as JSON. The output files are
// overwritten by each run, so they have to be read before the next one.
class ServicesProgram : public mossgate::testing::DevServerFixture {
 protected:
  // The configuration file has to exist before the first run, since `run` passes its address on
  // the loopback server to the game.
  void SetUp() override {
    DevServerFixture::SetUp();
    writeFile("config/game_en.xml", "<settings><ads value=\"REVIVE\"/></settings>");
    work = root / "work";
    fs::create_directories(work);
  }
  // The game's own record, changed by `change`, written as record.bin.
  void record(const std::function<void(nlohmann::ordered_json&)>& change) {
    // Starts from the record in the source tree, so a test states only the fields it changes and
    // the rest stays as the game has it.
    auto source =
        nlohmann::ordered_json::parse(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json"));
    change(source);
    const auto appId =
        mossgate::configrec::descriptorAppId(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
    // Its icon file lies beside the game's record.
    const auto values = mossgate::configrec::recordValues(source, fs::path(MOSSGATE_SOURCE_DIR) / "assets/config");
    // The record is written for the application id taken from the game's own descriptor, not for
    // one made up by the test.
    const auto bytes = mossgate::configrec::writeRecord(values, appId);
    std::ofstream(work / "record.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // One headless run of `replay`; its printed output.
  std::string run(const std::string& replay, const std::string& extensions) {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the program starts.
    std::ofstream(work / "run.replay") << replay;
    std::ofstream(work / "extensions.json") << extensions;
    const fs::path out = work / "out.txt", err = work / "err.txt";
    std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --device iphone5 --replay '" +
                          (work / "run.replay").string() + "' --data-dir '" + (work / "data").string() +
                          "' --remote-config '" + server->url("/config/game_en.xml") + "' --extensions '" +
                          (work / "extensions.json").string() + "'";
    // Passed only when the test has called `record`; the file then stays in place for all later
    // runs of that test. Without it the game uses its own record.
    if (fs::exists(work / "record.bin")) command += " --config-record '" + (work / "record.bin").string() + "'";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    // Blocks until the program has ended, so its files can be read straight afterwards. The result
    // is a wait status, which is why it is taken apart with WIFEXITED and WEXITSTATUS.
    const int status = std::system(command.c_str());
    // An EXPECT and not an ASSERT, because this method returns a value; a failed run still hands
    // its output to the caller and prints both streams.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mossgate::testing::readText(out) << mossgate::testing::readText(err);
    return mossgate::testing::readText(out);
  }
  // Holds the scripts, the record, the screenshots, the captured output and, under `data`, what
  // the game itself stores.
  fs::path work;
};

// The handler receives the label of the pressed button, not its name: noBtn labelled Stay gives
// Stay. The second alert gives no labels, so its yes button carries the default YES, and that is
// what its handler hears.
TEST_F(ServicesProgram, AnAlertIsAnsweredThroughItsButtonsAndTheHandlerHearsTheLabel) {
  const std::string out = run(
      "wait 3000\n"
      "command PLUMWICK_BASE_ALERT {\"title\": \"Leave the cellar?\", \"message\": \"The lamp stays where it is.\", "
      "\"yesLabel\": \"Leave\", \"noLabel\": \"Stay\", \"handler\": {\"$callback\": \"leave\"}}\n"
      "expect stage.nativeDialog.noLabel Stay\n"
      "shot " + (work / "alert.png").string() + "\n"
      "click stage.nativeDialog.noBtn\n"
      "wait 100\n"
      "expect stage.nativeDialog undefined\n"
      "expect callbacks.leave.calls 1\n"
      "expect callbacks.leave.args Stay\n"
      "command PLUMWICK_BASE_ALERT {\"title\": \"Saved\", \"message\": \"See you soon.\", \"handler\": {\"$callback\": \"saved\"}}\n"
      "expect stage.nativeDialog.yesLabel YES\n"
      "click stage.nativeDialog.yesBtn\n"
      "wait 100\n"
      "expect callbacks.saved.args YES\n",
      R"({"device": {"mode": "scripted"}})");
  EXPECT_TRUE(fs::exists(work / "alert.png"));
}

// Three runs on one data directory: buy, read the list back without buying, then lose the list and
// restore it. The purchase has to be in two places for this to work, the application's stored list
// and the store's own account.
TEST_F(ServicesProgram, APurchaseIsOwnedInTheNextRunAndARestoreRebuildsTheListAfterTheStoreFileIsDeleted) {
  record([](nlohmann::ordered_json& r) { r["productIds"] = {"unlock", "hints"}; });
  const std::string store = R"({"purchase": {"mode": "scripted", "outcome": "success", "products": [
      {"id": "unlock", "title": "Full game", "description": "All thirty rooms", "price": "$2.99"},
      {"id": "hints", "title": "Hints", "description": "A hint in every room", "price": "$0.99"}]}})";
  std::string out = run(
      "wait 3000\n"
      "command PLUMWICK_IAP_CB_PURCHASE_SUC {\"handler\": {\"$callback\": \"bought\"}}\n"
      "wait 1500\n"
      "command PLUMWICK_IAP_DETAIL\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"unlock\"}\n"
      "wait 1500\n"
      "print callbacks.bought.args\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      store);
  // One object is printed for each of the two products, which says nothing of their contents; the
  // price is therefore looked for in the extension log below.
  EXPECT_NE(out.find("PLUMWICK_IAP_DETAIL = [object Object],[object Object]"), std::string::npos) << out;
  EXPECT_NE(mossgate::testing::readText(work / "data" / "extensions.jsonl").find("$2.99"), std::string::npos);
  EXPECT_NE(out.find("callbacks.bought.args = unlock\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock\n"), std::string::npos) << out;

  // No purchase or restore is sent in this run, so the product can only come from what the first
  // run stored.
  out = run("wait 3000\ncommand PLUMWICK_IAP_PURCHASED\n", store);
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock\n"), std::string::npos) << out;

  // The application's stored list is deleted; the store's account is not.
  int deleted = 0;
  // The secure store is found by its key file, whose directory is the one the store is opened on;
  // the key file itself is left in place.
  for (const auto& entry : fs::recursive_directory_iterator(work / "data"))
    if (entry.path().filename() == "store.key") {
      const flash::storage::SecureStore store(entry.path().parent_path());
      deleted += fs::remove(store.itemPath(quillhaven::core::GameIO::itemName("core_iap_purchased")));
    }
  // Exactly one item must have gone. With none deleted, the empty list expected below would never
  // appear; with more, the data directory would hold a second store.
  ASSERT_EQ(deleted, 1);
  out = run(
      "wait 3000\n"
      "command PLUMWICK_IAP_PURCHASED\n"
      "command PLUMWICK_IAP_RETORE\n"
      "wait 1500\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      store);
  // An empty list prints nothing after the equals sign. Finding it before the rebuilt one shows
  // that the list was really lost and that the restore, not the start of the game, brought it
  // back.
  const size_t empty = out.find("PLUMWICK_IAP_PURCHASED = \n");
  const size_t rebuilt = out.find("PLUMWICK_IAP_PURCHASED = unlock\n");
  EXPECT_NE(empty, std::string::npos) << out;
  EXPECT_NE(rebuilt, std::string::npos) << out;
  EXPECT_LT(empty, rebuilt) << out;
}

// The waits of 250 ms are just longer than the store's 200 ms, so each purchase is answered before
// the next command. The handler is called once for unlock and then once for each of the two coin
// purchases, 3 in all, while the owned list after the restore holds unlock alone, as consumables
// are not kept in it.
TEST_F(ServicesProgram, PurchasesAreKeptThroughARestoreInThisRunAndTheNext) {
  record([](nlohmann::ordered_json& r) { r["productIds"] = {"unlock", "hints", "coins"}; });
  // The store answers 200 ms after a request; coins are consumable.
  const std::string store = R"({"purchase": {"mode": "scripted", "fillMs": 200, "products": [
      {"id": "unlock", "title": "Full game", "price": "$2.99"},
      {"id": "hints", "title": "Hints", "price": "$0.99"},
      {"id": "coins", "title": "Coins", "price": "$0.49", "consumable": true}]}})";
  std::string out = run(
      "wait 3000\n"
      "command PLUMWICK_IAP_CB_PURCHASE_SUC {\"handler\": {\"$callback\": \"bought\"}}\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"unlock\"}\n"
      "wait 250\n"
      "print callbacks.bought.calls\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"coins\", \"consumable\": true}\n"
      "wait 250\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"coins\", \"consumable\": true}\n"
      "wait 250\n"
      "print callbacks.bought.calls\n"
      "command PLUMWICK_IAP_RETORE\n"
      "wait 250\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      store);
  EXPECT_NE(out.find("callbacks.bought.calls = 1\n"), std::string::npos) << "answered within 250 ms: " << out;
  EXPECT_NE(out.find("callbacks.bought.calls = 3\n"), std::string::npos) << "each coin bag is a payment: " << out;
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock\n"), std::string::npos) << out;

  // The next run restores first thing, before the purchase adapter has started, then buys.
  fs::remove(work / "data" / "extensions.jsonl");
  // The log was removed first so that the times read from it below belong to this run. The
  // purchase of hints after the restore checks that an early restore ends and does not block later
  // purchases.
  out = run(
      "wait 500\n"
      "command PLUMWICK_IAP_RETORE\n"
      "wait 3000\n"
      "command PLUMWICK_IAP_PURCHASED\n"
      "command PLUMWICK_IAP_CB_PURCHASE_SUC {\"handler\": {\"$callback\": \"bought\"}}\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"hints\"}\n"
      "wait 250\n"
      "print callbacks.bought.args\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      store);
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock\n"), std::string::npos) << out;
  EXPECT_NE(out.find("callbacks.bought.args = hints\n"), std::string::npos) << "not stuck restoring: " << out;
  // The restored product and the new one stand together in the list, in the order they were
  // obtained.
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock,hints\n"), std::string::npos) << out;
  // The restore was asked for at 500 ms and went to the store when the adapter started, later.
  double started = -1, restored = -1;
  std::istringstream log(mossgate::testing::readText(work / "data" / "extensions.jsonl"));
  // Each line of the log is a JSON object of its own. The product details call is taken as the
  // moment the adapter starts.
  for (std::string line; std::getline(log, line);) {
    const auto j = nlohmann::json::parse(line);
    // Reads with a default, so entries without these fields are passed over instead of raising an
    // error.
    if (j.value("ext", "") != "purchase" || j.value("kind", "") != "call") continue;
    if (j["name"] == "loadProductDetails") started = j["t"].get<double>();
    if (j["name"] == "restoreTransactions") restored = j["t"].get<double>();
  }
  // Also fails when the call was never logged, as the start value is -1.
  EXPECT_GT(started, 500);
  // The times must be equal, not just close: the waiting restore is sent in the same moment as the
  // adapter's start. Since `started` is above 500, a restore that was never logged, still at -1,
  // fails here too.
  EXPECT_EQ(restored, started);
}

// With answers a second away, the purchases and the restore sent right after them are all open at
// once. Each purchase must still reach the handler and the list, and must not be taken for a
// restored one.
TEST_F(ServicesProgram, PurchasesAnsweredWhileARestoreRunsAreAnnouncedAndKept) {
  record([](nlohmann::ordered_json& r) { r["productIds"] = {"unlock", "hints", "coins"}; });
  // The store answers a second after a request.
  const std::string products = R"("products": [
      {"id": "unlock", "title": "Full game", "price": "$2.99"},
      {"id": "hints", "title": "Hints", "price": "$0.99"},
      {"id": "coins", "title": "Coins", "price": "$0.49", "consumable": true}])";
  // The product list is kept apart because the deferred run at the end uses it with other store
  // settings.
  const std::string store = R"({"purchase": {"mode": "scripted", "fillMs": 1000, )" + products + "}}";
  std::string out = run(
      "wait 3000\n"
      "command PLUMWICK_IAP_CB_PURCHASE_SUC {\"handler\": {\"$callback\": \"bought\"}}\n"
      "# Two bags of coins, then a restore, all before the store answers.\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"coins\", \"consumable\": true}\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"coins\", \"consumable\": true}\n"
      "command PLUMWICK_IAP_RETORE\n"
      "wait 1500\n"
      "print callbacks.bought.calls\n"
      "# Two products, then a restore.\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"unlock\"}\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"hints\"}\n"
      "command PLUMWICK_IAP_RETORE\n"
      "wait 1500\n"
      "print callbacks.bought.calls\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      store);
  // The handler has been called 2 times after the coins and 4 times after the two products.
  // Restored products do not call it, or the second count would be higher.
  const size_t coins = out.find("callbacks.bought.calls = 2\n");
  const size_t all = out.find("callbacks.bought.calls = 4\n");
  EXPECT_NE(coins, std::string::npos) << "both bags: " << out;
  EXPECT_NE(all, std::string::npos) << "both products: " << out;
  EXPECT_LT(coins, all) << out;
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock,hints\n"), std::string::npos) << out;
  // Every success the store sent is in the analytics: four purchases, and the second restore's two products.
  const auto count = [](const std::string& text, const std::string& what) {
    // Counts the places where the text occurs, moving on by one character after each find.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Two coin purchases, two products and the two products given back by the second restore make 6.
  // The first restore adds nothing, because only consumables had been bought by then.
  EXPECT_EQ(count(mossgate::testing::readText(work / "data" / "extensions.jsonl"), "\"skPurchaseSucceeded\""), 6u);
  size_t results = 0;
  std::istringstream hits(mossgate::testing::readText(work / "data" / "analytics.jsonl"));
  // Adds 1 for each line that is a purchase result and a success. The label is matched letter for
  // letter as the game sends it.
  for (std::string line; std::getline(hits, line);)
    results += line.find("/IAP_PurchaseResult/") != std::string::npos && line.find("reslut=true") != std::string::npos;
  // The same 6 as in the extension log, so restored products reach the analytics although they do
  // not call the handler.
  EXPECT_EQ(results, 6u);

  out = run("wait 3000\ncommand PLUMWICK_IAP_PURCHASED\n", store);
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock,hints\n"), std::string::npos) << "in the next run: " << out;

  // A deferred purchase that the store lets through while a restore runs.
  fs::remove_all(work / "data");
  // Starts from an empty data directory, so hints is not owned yet. Counted from the purchase, the
  // store defers at 1000 ms, the restore is asked for at 1200 ms, the approval comes at 1500 ms
  // and the restore would be answered at 2200 ms, which puts the approval in the middle of it.
  out = run(
      "wait 3000\n"
      "command PLUMWICK_IAP_CB_PURCHASE_SUC {\"handler\": {\"$callback\": \"bought\"}}\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"hints\"}\n"
      "wait 1200\n"
      "print callbacks.bought.calls\n"
      "command PLUMWICK_IAP_RETORE\n"
      "wait 1500\n"
      "print callbacks.bought.args\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      R"({"purchase": {"mode": "scripted", "fillMs": 1000, "outcome": "defer", "approveMs": 500, )" + products + "}}");
  // Read at 1200 ms, after the store's answer but before its approval: a deferral is not announced
  // as a purchase.
  EXPECT_NE(out.find("callbacks.bought.calls = 0\n"), std::string::npos) << "deferred: " << out;
  EXPECT_NE(out.find("callbacks.bought.args = hints\n"), std::string::npos) << "approved: " << out;
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = hints\n"), std::string::npos) << out;
}

// Holds the lock of the application's purchase list and that of the store's account while the game
// buys two products. The game must announce and list both without waiting, report each lock, and
// write the changes once it can have the locks.
TEST_F(ServicesProgram, APurchaseIsNotHeldUpByLocksAnotherProgramKeeps) {
  record([](nlohmann::ordered_json& r) { r["productIds"] = {"unlock", "hints"}; });
  const std::string store = R"({"purchase": {"mode": "scripted", "fillMs": 500, "products": [
      {"id": "unlock", "title": "Full game", "price": "$2.99"},
      {"id": "hints", "title": "Hints", "price": "$0.99"}]}})";
  const fs::path data = work / "data";
  // The game has not run yet, so the directory for the lock file has to be made here.
  fs::create_directories(data / "locks");
  const fs::path listLock = data / "locks" / (quillhaven::core::GameIO::itemName("core_iap_purchased") + ".lock");
  const fs::path accountLock = data / "store-account.json.lock";
  {
    // The other program keeps both locks for 20 s, or until told.
    mossgate::testing::LockHolder holder({listLock, accountLock}, 20000);
    // Without both locks in the holder's hands the run would meet no obstacle and the test would
    // show nothing.
    ASSERT_TRUE(holder.held());
    const std::string out = run(
        "wait 3000\n"
        "command PLUMWICK_IAP_CB_PURCHASE_SUC {\"handler\": {\"$callback\": \"bought\"}}\n"
        "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"unlock\"}\n"
        "until callbacks.bought.calls 1 5000\n"
        "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"hints\"}\n"
        "until callbacks.bought.calls 2 5000\n"
        "command PLUMWICK_IAP_PURCHASED\n",
        store);
    // Both products are listed while the locks are still held, so the list the game answers from
    // does not depend on having written its file.
    EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock,hints\n"), std::string::npos) << out;
    // Succeeds only if the holder was still keeping the locks when told to let go, that is, if the
    // run ended before the 20 s were over.
    EXPECT_TRUE(holder.release()) << "the run waited for the other program to let the locks go";
  }
  // Read now, because the run further down overwrites the error output.
  const std::string err = mossgate::testing::readText(work / "err.txt");
  for (const auto& lock : {listLock, accountLock}) {
    fs::path changed = lock;
    // Takes off the last extension only: store-account.json.lock becomes store-account.json, the
    // file the message names as waiting for its changes.
    changed.replace_extension();
    EXPECT_NE(err.find("cannot lock " + lock.string() + ": another program holds it (changes of " + changed.string() +
                       " wait beside it and are made once the lock is had)\n"),
              std::string::npos)
        << err;
  }
  // Nothing was lost.
  const std::string out = run("wait 3000\ncommand PLUMWICK_IAP_PURCHASED\n", store);
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = unlock,hints\n"), std::string::npos) << out;
  // Compared as parsed JSON, so spacing does not matter, but the order of the products does.
  EXPECT_EQ(nlohmann::json::parse(mossgate::testing::readText(data / "store-account.json")),
            nlohmann::json::parse(R"({"owned": ["unlock", "hints"]})"));
}

// A damaged account must neither stop a purchase nor be overwritten: it is moved aside unchanged,
// and a new account is begun.
TEST_F(ServicesProgram, ADamagedStoreAccountIsMovedAsideAndReported) {
  record([](nlohmann::ordered_json& r) { r["productIds"] = {"unlock", "hints"}; });
  fs::create_directories(work / "data");
  // The comma after the last element makes this invalid JSON, although a person can still read
  // unlock in it.
  const std::string damaged = R"({"owned": ["unlock",]})";
  std::ofstream(work / "data" / "store-account.json") << damaged;
  const std::string out = run(
      "wait 3000\n"
      "command PLUMWICK_IAP_TO_PURCHASE {\"productID\": \"hints\"}\n"
      "wait 1500\n"
      "command PLUMWICK_IAP_PURCHASED\n",
      R"({"purchase": {"mode": "scripted", "products": [{"id": "unlock"}, {"id": "hints"}]}})");
  // Only hints is listed; nothing is salvaged from the damaged file.
  EXPECT_NE(out.find("PLUMWICK_IAP_PURCHASED = hints\n"), std::string::npos) << out;
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(work / "data"))
    if (e.path().filename().string().rfind("store-account.json.bad-", 0) == 0) aside.push_back(e.path());
  // An ASSERT, because the checks below read the first element.
  ASSERT_EQ(aside.size(), 1u);
  // The file kept aside must hold the same bytes, so that its contents can still be recovered by
  // hand.
  EXPECT_EQ(mossgate::testing::readText(aside[0]), damaged);
  EXPECT_NE(mossgate::testing::readText(work / "err.txt").find("it is kept as " + aside[0].string()), std::string::npos)
      << mossgate::testing::readText(work / "err.txt");
  EXPECT_EQ(nlohmann::json::parse(mossgate::testing::readText(work / "data" / "store-account.json")),
            nlohmann::json::parse(R"({"owned": ["hints"]})"));
}

TEST_F(ServicesProgram, AnAppsStorePageShowsInsideTheGameWhenTheStoreCanShowIt) {
  // The opening shared by all three runs; each adds its own steps while the page should be
  // showing.
  const std::string replay =
      "wait 3000\n"
      "command PLUMWICK_SHOW_APP_DETAIL {\"id\": \"1000000001\"}\n"
      "wait 100\n";
  std::string out = run(replay +
                            "print stage.productView.message\n"
                            "expect stage.productView.yesLabel Close\n"
                            "shot " + (work / "product-view.png").string() + "\n"
                            "click stage.productView.yesBtn\n"
                            "wait 100\n"
                            "expect stage.productView undefined\n",
                        R"({"purchase": {"mode": "scripted"}})");
  EXPECT_NE(out.find("stage.productView.message = The store page of the app with the id 1000000001."),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(work / "product-view.png"));
  // A link opened outside the game is reported in the error output, so its absence means that the
  // page was shown inside. This has to be read before the next run replaces the file.
  EXPECT_EQ(mossgate::testing::readText(work / "err.txt").find("link "), std::string::npos) << "the game is not left";

  // The back key closes the page first, and does nothing else; the next one is the game's.
  out = run(replay +
                "key BACK\n"
                "wait 100\n"
                "expect stage.productView undefined\n"
                "expect stage.notificationLabel undefined\n"
                "shot " + (work / "product-view-closed.png").string() + " screen\n"
                "key BACK\n"
                "expect stage.notificationLabel.value Press Again To Exit Game\n"
                "shot " + (work / "exit-prompt.png").string() + " screen\n",
            R"({"purchase": {"mode": "scripted"}})");
  EXPECT_TRUE(fs::exists(work / "product-view-closed.png"));
  EXPECT_TRUE(fs::exists(work / "exit-prompt.png"));
  const std::string log = mossgate::testing::readText(work / "data" / "extensions.jsonl");
  // The page is asked for with the id as a string, just as the command gave it.
  EXPECT_NE(log.find(R"("name":"displayProductView","args":["1000000001"])"), std::string::npos) << log;

  // A store that cannot show it: the store's web page, outside the game.
  out = run(replay + "print stage.productView\n", R"({"purchase": {"mode": "unsupported"}})");
  EXPECT_NE(out.find("stage.productView = undefined"), std::string::npos) << out;
  EXPECT_NE(mossgate::testing::readText(work / "err.txt").find("https://apps.apple.com/app/id1000000001"), std::string::npos)
      << mossgate::testing::readText(work / "err.txt");
}

// Eleven separate processes share one data directory, so the launch count has to survive on disk.
// The prompt is never answered here, which shows that launches 5 and 10 ask again without a
// refusal before them. The 11th run checks that the asking stops after the 10th.
TEST_F(ServicesProgram, TheRateMePromptShowsOnExactlyTheSecondFifthAndTenthLaunch) {
  // The game's own record asks for the prompt.
  std::vector<int> asked;
  for (int launch = 1; launch <= 11; ++launch) {
    const std::string out = run("wait 3000\nprint stage.nativeDialog\n", R"({"device": {"mode": "scripted"}})");
    // The line must have been printed at all: the check below takes a missing "undefined" as a
    // prompt, so a run without this output would wrongly count as one that asked.
    ASSERT_NE(out.find("stage.nativeDialog = "), std::string::npos) << out;
    if (out.find("stage.nativeDialog = undefined") == std::string::npos) asked.push_back(launch);
  }
  EXPECT_EQ(asked, (std::vector<int>{2, 5, 10}));
}

}  // namespace
