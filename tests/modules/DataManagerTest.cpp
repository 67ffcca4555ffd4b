// The store data: both document shapes downloaded from a dev server on
// loopback, the rules for each member, what is cached for the start screen
// and what a bad document leaves behind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/appstore/DataEvent.h"
#include "modules/appstore/DataManager.h"
#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/storage/StorageFiles.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "tests/support/DevServerFixture.h"

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameIO;
using quillhaven::core::GameRemoteConfig;
using quillhaven::core::GameUtils;
using quillhaven::core::ShellHooks;
using quillhaven::core::TimerUtil;
using quillhaven::modules::appstore::DataEvent;
using quillhaven::modules::appstore::DataManager;
using quillhaven::modules::appstore::GameItemPtr;
namespace fs = std::filesystem;

namespace {

// One store entry with a name, an icon and an id as text: game(5) is "Game 5" with the id "1005".
// It has no price, which counts as free.
std::string game(int i) {
  return "{\"name\":\"Game " + std::to_string(i) + "\",\"icon\":\"http://i.example/" + std::to_string(i) +
         ".png\",\"id\":\"" + std::to_string(1000 + i) + "\"}";
}

// A comma goes before each entry but the first, so games(0) gives a valid empty list.
std::string games(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + game(i);
  return out + "]";
}

// The shell the store data stands on: a data folder of its own, no remote
// configuration download, the analytics events sent.
class DataManagerTest : public mossgate::testing::DevServerFixture {
 protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    // The process id and the fixture's address make the folder's name, so tests running side by
    // side do not share a cache.
    dataDir = fs::temp_directory_path() / ("mossgate-store-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(dataDir);
    // Set before the shell objects below are reset, so that what they store from here on goes to
    // this folder.
    flash::storage::DataDirectory::set(dataDir);
    TimerUtil::reset();
    ShellHooks::reset();
    GameRemoteConfig::reset();
    DataManager::reset();
    GameUtils::reset();
    GameInfo::reset();
    GameConfig::useEmbeddedRecord();
    // Comes after the embedded record is in place, so that an address held in that record is
    // dropped too.
    GameConfig::instance().remoteConfigUrl.reset();
    // Keeps each event as one line: its name, its "url" and the receivers it was meant for. The
    // hook holds `this`, so TearDown() resets it before the fixture goes.
    ShellHooks::sendEvent = [this](const std::string& name, const Value& data, bool toGame, bool toShell) {
      sent.push_back(name + " " + data.get("url").toString() + (toGame ? " game" : "") + (toShell ? " shell" : ""));
    };
  }
  void TearDown() override {
    // The data manager goes first, while the configuration and the hooks it works with are still
    // set.
    DataManager::reset();
    GameRemoteConfig::reset();
    ShellHooks::reset();
    TimerUtil::reset();
    GameUtils::reset();
    GameInfo::reset();
    GameConfig::useEmbeddedRecord();
    flash::storage::DataDirectory::reset();
    // Removed after the data directory has been reset, so nothing is pointed at a folder that is
    // gone.
    fs::remove_all(dataDir);
    DevServerFixture::TearDown();
  }

  // Serves `body` as the store document and starts the data manager on it;
  // returns the event it ended with ("" when none came).
  std::string download(const std::string& body) {
    server->reply("/store/games.json", body, "application/json");
    // The address has to be there before start() first asks for the instance. A manager that
    // already exists is not started again, so a second document in one test needs
    // DataManager::reset() first.
    GameRemoteConfig::instance().storeDataUrl = server->url("/store/games.json");
    return start();
  }
  std::string start() {
    // The first call creates the manager, which begins the download. The listeners can be added
    // only afterwards, which works because the result is reported later, while runUntil() runs.
    auto& data = DataManager::instance();
    std::string got;
    // One listener for both outcomes, so the first event of either type ends the wait.
    auto record = Listener::withToken(this, [&](Event& e) { got = e.type(); });
    data.addEventListener(DataEvent::DATA_READY, record);
    data.addEventListener(DataEvent::DATA_ERROR, record);
    runUntil([&] { return !got.empty(); });
    // The listener writes to a local variable, so it must be off the manager before this returns;
    // some tests make the manager send more events later.
    data.removeEventListener(DataEvent::DATA_READY, record);
    data.removeEventListener(DataEvent::DATA_ERROR, record);
    return got;
  }
  // Call this only when games() holds a value, since it is read without a check. The two markers
  // tell a record without a name from a missing record.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& g : *DataManager::instance().games()) out.push_back(g ? g->name.value_or("(none)") : "(null)");
    return out;
  }
  // Reads the stored copy through GameIO and not from the manager, so it shows what a later run
  // would find.
  static Value cached() { return GameIO::load(DataManager::CACHE_KEY, false); }

  fs::path dataDir;
  std::vector<std::string> sent;
};

TEST_F(DataManagerTest, AnArrayOfGamesIsReadAndCachedWhole) {
  EXPECT_EQ(download(games(3)), DataEvent::DATA_READY);
  EXPECT_EQ(names(), (std::vector<std::string>{"Game 0", "Game 1", "Game 2"}));
  // A bare array has no place for promotions, so there is no list at all, not an empty one.
  EXPECT_FALSE(DataManager::instance().promots());
  const Value cache = cached();
  ASSERT_TRUE(cache.isArray());
  ASSERT_EQ(cache.length(), 3u);
  EXPECT_EQ(cache.at(2).get("icon").toString(), "http://i.example/2.png");
  // The download carried the common request variables and was announced.
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_NE(server->requests()[0].find("/store/games.json?"), std::string::npos);
  EXPECT_NE(server->requests()[0].find("appID="), std::string::npos);
  // The event carries the plain address, without the request variables that were added for the
  // download, and goes to the game side alone.
  EXPECT_EQ(sent, std::vector<std::string>{"AppStore_LoadData " + server->url("/store/games.json") + " game"});
}

TEST_F(DataManagerTest, AnObjectGivesGamesAndPromotionsAndCachesTheFirstSixGames) {
  const std::string doc = "{\"games\":" + games(8) +
                          ",\"promots\":[{\"image\":\"http://i.example/p0.png\",\"game\":" + game(5) +
                          "},{\"image\":\"http://i.example/p1.png\",\"game\":null}],\"extra\":1}";
  // Eight games are kept in memory while the cache takes the first six. The unknown member "extra"
  // does no harm.
  EXPECT_EQ(download(doc), DataEvent::DATA_READY);
  EXPECT_EQ(DataManager::instance().games()->size(), 8u);
  const auto& promots = *DataManager::instance().promots();
  ASSERT_EQ(promots.size(), 2u);
  EXPECT_EQ(promots[0]->image, "http://i.example/p0.png");
  ASSERT_TRUE(promots[0]->game);
  EXPECT_EQ(promots[0]->game->id, "1005");
  EXPECT_EQ(promots[1]->image, "http://i.example/p1.png");
  // A promotion whose game is null stays in the list with its image, so code that reads a
  // promotion has to check its game.
  EXPECT_FALSE(promots[1]->game);
  const Value cache = cached();
  ASSERT_EQ(cache.length(), DataManager::CACHED_GAMES);
  EXPECT_EQ(cache.at(5).get("name").toString(), "Game 5");
}

// Documents with no game to show: "dataError", and the cache of an earlier
// run stays for the start screen.
TEST_F(DataManagerTest, DocumentsWithoutGamesAreErrorsAndLeaveTheCache) {
  struct Case {
    const char* body;
    // Whether promots() holds a value after the error: a list with a usable promotion is kept even
    // though there are no games.
    bool promotsKept;
  };
  const Case cases[] = {
      {"[]", false},
      {"{\"games\":[]}", false},
      {"{}", false},
      {"{\"games\":null,\"promots\":[]}", false},
      {"not json", false},
      {"[1,2", false},
      {"", false},
      {"null", false},
      {"{\"games\":\"abc\"}", false},
      {"{\"games\":{\"0\":{}}}", false},
      {"{\"games\":[],\"promots\":[null]}", false},
      {"{\"promots\":[{\"image\":\"http://i.example/p.png\",\"game\":{\"id\":1}}]}", true},
      {"\"just a text\"", false},
      // Entries that are no games.
      {"{\"games\":[null,null,null]}", false},
      {"[null]", false},
      {"[1,\"Lantern Lane\",true,[{\"name\":\"nested\"}]]", false},
      {"{\"games\":[null],\"promots\":[{\"image\":\"http://i.example/p.png\",\"game\":{\"id\":1}}]}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A new manager for each document. With games left from an earlier one, an empty list would
    // end in "dataReady".
    DataManager::reset();
    // Stands for the cache of an earlier run; its name can only come from here, so finding it
    // later shows that nothing was written over it.
    const Value earlier = Value::array({Value::object({{"name", Value("kept")}})});
    GameIO::save(DataManager::CACHE_KEY, earlier, false);
    EXPECT_EQ(download(c.body), DataEvent::DATA_ERROR);
    EXPECT_FALSE(DataManager::instance().games());
    // An empty list of promotions, or one holding just null, leaves no value, the same as when the
    // member is missing.
    EXPECT_EQ(DataManager::instance().promots().has_value(), c.promotsKept);
    const Value cache = cached();
    ASSERT_EQ(cache.length(), 1u);
    EXPECT_EQ(cache.at(0).get("name").toString(), "kept");
  }
}

// Entries that are not objects are skipped: they give no record, no row and
// no cached entry, and the games around them keep their order.
TEST_F(DataManagerTest, EntriesThatAreNotObjectsAreSkipped) {
  struct Case {
    const char* body;
    std::vector<std::string> names;
  };
  // The first list has eight entries and gives three records, as an empty object is still a game,
  // though without a name. Arrays among the entries are skipped whole, and objects inside them are
  // not looked for.
  const Case cases[] = {
      {R"([null,{"name":"A","id":"1"},5,"B",[],true,{"name":"C"},{}])", {"A", "C", "(none)"}},
      {R"({"games":[{"name":"A"},null]})", {"A"}},
      {R"([[{"name":"in a list"}],{"name":"A"}])", {"A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    DataManager::reset();
    EXPECT_EQ(download(c.body), DataEvent::DATA_READY);
    EXPECT_EQ(names(), c.names);
    const Value cache = cached();
    ASSERT_EQ(cache.length(), c.names.size());
    // The cache holds what was read and not the raw list, so the start screen meets objects alone.
    for (size_t i = 0; i < cache.length(); ++i) EXPECT_TRUE(cache.at(i).isObject()) << i;
  }
  // Seven non-games before seven games: the six cached are the first six games.
  std::string doc = "[";
  // Nulls and games take turns, 14 entries in all. The first six entries hold just Games 0 to 2,
  // so a limit that counted entries and not games would fail the check below.
  for (int i = 0; i < 7; ++i) doc += "null," + game(i) + (i < 6 ? "," : "");
  DataManager::reset();
  EXPECT_EQ(download(doc + "]"), DataEvent::DATA_READY);
  EXPECT_EQ(DataManager::instance().games()->size(), 7u);
  const Value cache = cached();
  ASSERT_EQ(cache.length(), DataManager::CACHED_GAMES);
  EXPECT_EQ(cache.at(5).get("name").toString(), "Game 5");
}

TEST_F(DataManagerTest, AFailedDownloadIsAnError) {
  server->fail("/store/games.json", 404);
  GameRemoteConfig::instance().storeDataUrl = server->url("/store/games.json");
  EXPECT_EQ(start(), DataEvent::DATA_ERROR);
  EXPECT_FALSE(DataManager::instance().games());
  // Nothing was cached before in this folder, and a failure must not write an empty list there
  // either.
  EXPECT_TRUE(cached().isNull());
}

TEST_F(DataManagerTest, AnAddressThatIsNotHttpIsAnError) {
  // Refused for its scheme. The refusal arrives as the same event as a failed download, so callers
  // need a single error path.
  GameRemoteConfig::instance().storeDataUrl = "file:///etc/passwd";
  EXPECT_EQ(start(), DataEvent::DATA_ERROR);
  EXPECT_FALSE(DataManager::instance().games());
}

// A later empty list leaves the games read before (and their cache); a later
// failure drops them.
TEST_F(DataManagerTest, AnEmptyListKeepsEarlierGamesAndAFailureDropsThem) {
  ASSERT_EQ(download(games(2)), DataEvent::DATA_READY);
  auto& data = DataManager::instance();
  // The listeners are added after the first download has ended, so its "dataReady" is not in this
  // list.
  std::vector<std::string> events;
  data.addEventListener(DataEvent::DATA_READY,
                        Listener::withToken(this, [&](Event& e) { events.push_back(e.type()); }));
  data.addEventListener(DataEvent::DATA_ERROR,
                        Listener::withToken(this, [&](Event& e) { events.push_back(e.type()); }));
  // Goes straight to the parser without a request, which lets one manager take several documents
  // in turn.
  data.applyData("{\"games\":[]}");
  EXPECT_EQ(names(), (std::vector<std::string>{"Game 0", "Game 1"}));
  data.applyData("{\"games\":[null,null,null]}");
  EXPECT_EQ(names(), (std::vector<std::string>{"Game 0", "Game 1"}));
  // Text that cannot be parsed drops the games in memory, unlike a readable list with nothing in
  // it, but the two cached games stay.
  data.applyData("{oops");
  EXPECT_FALSE(data.games());
  EXPECT_EQ(cached().length(), 2u);
  // With the earlier games still there, the empty lists ended in "dataReady".
  EXPECT_EQ(events, (std::vector<std::string>{DataEvent::DATA_READY, DataEvent::DATA_READY, DataEvent::DATA_ERROR}));
}

TEST_F(DataManagerTest, TheDownloadWaitsForTheRemoteConfigurationToGiveTheAddress) {
  server->reply("/store/games.json", games(1), "application/json");
  auto& data = DataManager::instance();
  // No address is known yet, so creating the manager sends nothing.
  EXPECT_TRUE(server->requests().empty());
  GameRemoteConfig::instance().storeDataUrl = server->url("/store/games.json");
  // The manager listens for this event and reads the address when it arrives, so the address has
  // to be set first.
  GameRemoteConfig::instance().dispatchEvent(std::make_shared<Event>(Event::COMPLETE));
  ASSERT_TRUE(runUntil([&] { return data.games().has_value(); }));
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(DataManagerTest, OnlyTheInstanceConstructs) {
  DataManager::instance();
  try {
    // Whoever constructs has to pass a key; with null the constructor throws before there is a
    // second manager.
    DataManager another(nullptr);
    FAIL() << "constructed a second data manager";
  } catch (const flash::Error& e) {
    EXPECT_STREQ(e.what(), "Please use the singleton instance!");
  }
}

// Names and ids become text whatever scalar they were: 7 gives "7" and true gives "true". Null and
// a missing member both give none. A price may be a number or a text that reads as one; otherwise
// it is NaN, which counts as free just as 0 does.
TEST(GameItemParse, EachMemberByItsRule) {
  struct Case {
    const char* entry;
    const char* name;  // nullptr: none
    const char* id;
    double price;  // NaN: free by absence
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {R"({"name":"A","id":"123","price":0.99})", "A", "123", 0.99},
      {R"({"name":"B","id":1000000001})", "B", "1000000001", nan},
      {R"({"name":null,"id":12.5,"price":null})", nullptr, "12.5", nan},
      {R"({"price":"abc"})", nullptr, nullptr, nan},
      {R"({"price":"2.5","id":true})", nullptr, "true", 2.5},
      {R"({"price":0,"name":7})", "7", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    GameItemPtr item = DataManager::parseGameItem(flash::json::parse(c.entry));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, c.name ? std::optional<std::string>(c.name) : std::nullopt);
    EXPECT_EQ(item->id, c.id ? std::optional<std::string>(c.id) : std::nullopt);
    // NaN equals nothing, not even itself, so it needs a test of its own.
    if (std::isnan(c.price))
      EXPECT_TRUE(std::isnan(item->price));
    else
      EXPECT_EQ(item->price, c.price);
    EXPECT_EQ(item->isFree(), std::isnan(c.price) || c.price == 0);
  }
  // Entries that are not objects give no record.
  for (const char* entry : {"null", "5", "\"Lantern Lane\"", "true", "[]", R"([{"name":"A"}])"}) {
    SCOPED_TRACE(entry);
    EXPECT_FALSE(DataManager::parseGameItem(flash::json::parse(entry)));
  }
  // A value that was never set, next to the null that came from parsed text above.
  EXPECT_FALSE(DataManager::parseGameItem(Value()));
}

TEST(StoreDocument, NestingBeyondTheLimitIsRefusedBeforeItIsBuilt) {
  // Far deeper than any real document. It has to end in an error that can be caught and not in a
  // stack used up by nested calls.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(DataManager::readDocument(deep), flash::SyntaxError);
  // One game whose member nests to the limit.
  std::string fine = "[";
  // The array and the innermost object take two levels, so the loop adds the limit less two. With
  // a limit of 10 it would open 8 objects, for 10 levels in all, and the next line closes the same
  // number.
  for (int i = 0; i + 2 < flash::json::kMaxDepth; ++i) fine += "{\"a\":";
  fine += "{}" + std::string(static_cast<size_t>(flash::json::kMaxDepth - 2), '}') + "]";
  EXPECT_EQ(DataManager::readDocument(fine).games.length(), 1u);
}

}  // namespace
