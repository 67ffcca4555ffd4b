/*
 * Exercises the shell's static helpers for analytics, request variables, the installation id,
 * links and layout. Those helpers keep state in static members and on disk, so the fixture resets
 * it around a test, points storage at a temporary folder and fills in a known configuration.
 * Analytics hits and opened addresses are recorded by the platform layer and read back as plain
 * strings. Calling GameUtils::reset() in the middle of a test plays the part of starting the
 * application again, with stored files left in place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/media/SoundMixer.h"
#include "platform/native/GAnalytics.h"
#include "platform/net/NavigateToURL.h"
#include "platform/net/URLVariables.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/Capabilities.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/NativeApplication.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/ui/NotificationLabel.h"

using flash::Value;
using flash::display::MovieClip;
using flash::runtime::Player;
using flash::system::Capabilities;
using flash::system::DeviceProfile;
using native::analytics::GAnalytics;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameIO;
using quillhaven::core::GameManager;
using quillhaven::core::GameSystemManager;
using quillhaven::core::GameUtils;
using quillhaven::core::ShellHooks;
namespace fs = std::filesystem;

namespace {

using Text = std::optional<std::string>;
// Taken from the code under test, so expectations follow a changed address. As std::string they
// can be joined with an id by +.
const std::string kPortal = GameUtils::portalHomeUrl;
const std::string kStore = GameUtils::appStorePagePrefix;

class GameUtilsTest : public ::testing::Test {
 protected:
  // The order matters: the data folder is set before anything is stored, and the player gets its
  // size and root before GameInfo::init reads the stage.
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Leftovers under a reused id are removed next.
    dir = fs::temp_directory_path() / ("mossgate-gameutils-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    flash::storage::DataDirectory::set(dir);
    GAnalytics::reset();
    GameUtils::reset();
    ShellHooks::reset();
    quillhaven::core::TimerUtil::reset();
    flash::net::clearNavigatedURLs();
    flash::desktop::NativeApplication::nativeApplication()->reset();
    flash::media::SoundMixer::reset();
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    DeviceProfile::named("iphone5").apply();
    // Stage and screen sizes differ on purpose: the request variables have to report 1136 x 640,
    // not 480 x 320.
    Player::Options o;
    o.width = 480;
    o.height = 320;
    o.screenWidth = 1136;
    o.screenHeight = 640;
    Player::instance().reset(o);
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
    GameInfo::init(Player::instance().stage(), "landscape", "showAll");
    // Read once GameInfo is initialised, because the expected paths contain it. With an empty id
    // those paths could match while proving nothing, hence the assertion.
    app = GameInfo::appId.toString();
    ASSERT_FALSE(app.empty());
    // Defaults for the tests that don't care; tests about missing or empty values call configure
    // again.
    configure("pub", "chan");
    auto& c = GameConfig::instance();
    c.gameTrackingId = "UA-GAME";
    c.shellTrackingId = "UA-SHELL";
    c.appStoreId = "1000000001";
  }
  void TearDown() override {
    // The clock installed by a test may refer to a local variable that no longer exists, so it is
    // dropped before the other resets.
    GameManager::clock = nullptr;
    GameSystemManager::reset();
    quillhaven::core::NotificationLabel::reset();
    quillhaven::core::TimerUtil::reset();
    ShellHooks::reset();
    GameUtils::reset();
    GAnalytics::reset();
    flash::net::clearNavigatedURLs();
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    DeviceProfile::named("desktop").apply();
    // The folder goes while storage still points at it; the default location is restored last.
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }
  // An absent value and an empty string are different settings here, and the analytics paths tell
  // them apart.
  static void configure(Text publisher, Text channel) {
    auto& c = GameConfig::instance();
    c.publisher = std::move(publisher);
    c.channelID = std::move(channel);
  }
  // "tracker screen" for every hit, oldest first.
  static std::vector<std::string> hits() {
    std::vector<std::string> out;
    for (const auto& h : GAnalytics::hits())
      out.push_back(h["tracker"].get<std::string>() + " " + h["screen"].get<std::string>());
    return out;
  }
  // The same read from the log file.
  std::vector<std::string> loggedHits() const {
    std::vector<std::string> out;
    std::ifstream in(dir / "analytics.jsonl");
    // The log holds one JSON object per line. A missing file gives an empty list, while a
    // malformed line makes parse throw and fails the test.
    for (std::string line; std::getline(in, line);) {
      auto h = nlohmann::json::parse(line);
      out.push_back(h["tracker"].get<std::string>() + " " + h["screen"].get<std::string>());
    }
    return out;
  }
  // Milliseconds of a local date at noon.
  static double localNoon(int year, int month0, int day) {
    // The C library counts years from 1900 and months from 0, so December 2026 is 126 and 11. A
    // tm_isdst of -1 lets mktime work out daylight saving time, and noon stays clear of clock
    // changes around midnight. Its seconds are turned into milliseconds at the end.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month0;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm)) * 1000;
  }
  // Keeps the object's own property order, which several tests compare exactly.
  static std::vector<std::string> names(const flash::ScriptObject& o) {
    std::vector<std::string> out;
    for (const auto& [name, value] : o.dynamicProperties()) out.push_back(name);
    return out;
  }
  // Lets tests look at or damage the stored id without going through GameIO.
  fs::path localIdFile() const { return dir / "documents" / "TVR2014" / "TVR2014_WICKLOCALID"; }

  fs::path dir;
  std::shared_ptr<MovieClip> root;
  std::string app;
};

// ---- analytics ----

TEST_F(GameUtilsTest, HitPathsJoinSortedUnescapedKeysAfterTheEventName) {
  // Keys are compared by UTF-16 code unit. U+1F600 begins with the unit D83D, which is below FF21,
  // so it comes first, although its UTF-8 bytes (F0...) would sort after EF. Values go in as they
  // are: "a&b=c d" keeps its ampersand, equals sign and space.
  struct Case {
    const char* what;
    const char* event;
    // A function instead of a value, so that the object is built when its case runs; sendEvent
    // writes into it.
    std::function<Value()> data;
    Text publisher, channel;
    std::string expected;  // "{app}" stands for the application id
  } cases[] = {
      {"the documented example", "Game_Config", [] { return Value::object({{"url", "http://h/c.xml"}}); }, "p", "c",
       "/Game_Config/channelID=c&gameId={app}&publisher=p&url=http://h/c.xml"},
      {"null data", "Game_Init", [] { return Value::null(); }, "p", std::nullopt, "/Game_Init/gameId={app}&publisher=p"},
      {"an empty channel id is left out", "E", [] { return Value(); }, "p", "", "/E/gameId={app}&publisher=p"},
      {"an empty publisher is still sent", "E", [] { return Value::null(); }, "", std::nullopt,
       "/E/gameId={app}&publisher="},
      {"no publisher at all reads as null", "E", [] { return Value::null(); }, std::nullopt, std::nullopt,
       "/E/gameId={app}&publisher=null"},
      {"code-unit order: upper case before lower case", "E",
       [] { return Value::object({{"alpha", "a"}, {"Zeta", "z"}, {"_u", 1}, {"B2", 2}}); }, "p", std::nullopt,
       "/E/B2=2&Zeta=z&_u=1&alpha=a&gameId={app}&publisher=p"},
      {"UTF-16 order puts surrogates before U+FF21", "E",
       [] { return Value::object({{"\xEF\xBC\xA1", 2}, {"\xF0\x9F\x98\x80", 1}}); }, "p", std::nullopt,
       "/E/gameId={app}&publisher=p&\xF0\x9F\x98\x80=1&\xEF\xBC\xA1=2"},
      {"value texts, nothing escaped", "E",
       [] {
         return Value::object(
             {{"n", 1.5}, {"i", 3}, {"t", true}, {"f", false}, {"z", Value::null()}, {"s", "a&b=c d/\xC3\xA9"}});
       },
       "p", std::nullopt, "/E/f=false&gameId={app}&i=3&n=1.5&publisher=p&s=a&b=c d/\xC3\xA9&t=true&z=null"},
      {"the shell's keys replace the caller's", "E",
       [] { return Value::object({{"publisher", "mine"}, {"gameId", "x"}, {"channelID", "y"}}); }, "p", "c",
       "/E/channelID=c&gameId={app}&publisher=p"},
      {"without a configured channel the caller's stays", "E", [] { return Value::object({{"channelID", "y"}}); },
       "p", std::nullopt, "/E/channelID=y&gameId={app}&publisher=p"},
      {"the day mark", "Game_Days", [] { return Value::object({{"days", "2days"}}); }, "p", "c",
       "/Game_Days/channelID=c&days=2days&gameId={app}&publisher=p"},
  };
  for (auto& c : cases) {
    GAnalytics::reset();
    GameUtils::reset();
    configure(c.publisher, c.channel);
    std::string expected = c.expected;
    // Replaces the five characters of "{app}". A row without the placeholder would make replace
    // throw, because find would return npos.
    expected.replace(expected.find("{app}"), 5, app);
    // Kept in a variable so that the object can be examined after the call.
    Value data = c.data();
    // With the flags left at their defaults, only the game's tracker gets the hit.
    GameUtils::sendEvent(c.event, data);
    EXPECT_EQ(hits(), std::vector<std::string>{"UA-GAME " + expected}) << c.what;
    // The caller's object was completed in place.
    if (data.isObject()) {
      EXPECT_EQ(data.get("gameId").toString(), app) << c.what;
    }
  }
}

TEST_F(GameUtilsTest, TrackersFollowTheFlagsAndTheShellTrackingId) {
  struct Case {
    // The two flags choose the receivers, but an absent or empty shell id takes the shell tracker
    // out again. The game tracker comes first when both are used.
    bool toGame, toShell;
    Text shellId;
    std::vector<std::string> trackers;
  } cases[] = {
      {true, false, "UA-SHELL", {"UA-GAME"}},
      {false, true, "UA-SHELL", {"UA-SHELL"}},
      {true, true, "UA-SHELL", {"UA-GAME", "UA-SHELL"}},
      {true, true, std::nullopt, {"UA-GAME"}},
      {false, true, "", {}},
      {false, false, "UA-SHELL", {}},
  };
  for (auto& c : cases) {
    // Identifies the row in a failure message, for example "10UA-SHELL" for game only.
    const std::string label = std::to_string(c.toGame) + std::to_string(c.toShell) + c.shellId.value_or("none");
    GAnalytics::reset();
    GameUtils::reset();
    GameConfig::instance().shellTrackingId = c.shellId;
    // Made anew for each row, because sending adds keys and the last row checks for an object
    // without them.
    Value data = Value::object({{"k", "v"}});
    GameUtils::sendEvent("Ev", data, c.toGame, c.toShell);
    std::vector<std::string> trackers;
    for (const auto& h : GAnalytics::hits()) {
      trackers.push_back(h["tracker"]);
      EXPECT_EQ(h["screen"], "/Ev/channelID=chan&gameId=" + app + "&k=v&publisher=pub") << label;
    }
    EXPECT_EQ(trackers, c.trackers) << label;
    // The row with an empty shell id belongs to the other branch: it sends nothing either, yet
    // analytics is started because a receiver was asked for.
    if (!c.toGame && !c.toShell) {
      // Nothing sent, nothing started, the data untouched.
      EXPECT_FALSE(GameUtils::analyticsStarted()) << label;
      EXPECT_EQ(names(*data.asObject()), std::vector<std::string>{"k"}) << label;
    } else {
      // Created with the game's tracking id, even for the shell tracker alone.
      EXPECT_EQ(GAnalytics::analytics()->defaultTrackerId(), "UA-GAME") << label;
    }
  }
}

TEST_F(GameUtilsTest, TheExtensionIsCreatedOncePerRunEvenWhenThatFails) {
  // The first attempt fails on an unsupported platform but still counts as started. Turning
  // support on afterwards must therefore change nothing until the state is reset.
  GAnalytics::setSupported(false);
  EXPECT_NO_THROW(GameUtils::sendEvent("A", Value::null(), true, true));
  EXPECT_TRUE(GameUtils::analyticsStarted());
  GAnalytics::setSupported(true);
  GameUtils::sendEvent("B", Value::null(), true, true);
  EXPECT_TRUE(hits().empty());  // not tried again in this run

  GameUtils::reset();  // the next run
  GameUtils::sendEvent("C");
  EXPECT_EQ(hits(), std::vector<std::string>{"UA-GAME /C/channelID=chan&gameId=" + app + "&publisher=pub"});
}

TEST_F(GameUtilsTest, FailuresLoseTheEventSilently) {
  struct Case {
    const char* what;
    // Runs after the defaults are restored, so a row changes just the setting it is about.
    std::function<void()> arrange;
    Value data;
  } cases[] = {
      {"no game tracking id", [] { GameConfig::instance().gameTrackingId.reset(); }, Value::null()},
      {"empty game tracking id", [] { GameConfig::instance().gameTrackingId = ""; }, Value::null()},
      {"data that is text", [] {}, Value("text")},
      {"data that is a number", [] {}, Value(3)},
      {"data that is an array", [] {}, Value::array({Value(1)})},
      {"data with a sealed object", [] {}, Value(std::make_shared<flash::utils::ByteArray>())},
  };
  for (auto& c : cases) {
    GAnalytics::reset();
    GameUtils::reset();
    // Earlier rows clear this id and GameUtils::reset() is not relied on to restore it. Without
    // this line the data rows could pass for the wrong reason.
    GameConfig::instance().gameTrackingId = "UA-GAME";
    c.arrange();
    // Both trackers are requested, so a failure has to cost the shell's hit too, not just the
    // game's.
    EXPECT_NO_THROW(GameUtils::sendEvent("E", c.data, true, true)) << c.what;
    EXPECT_TRUE(hits().empty()) << c.what;
  }
}

TEST_F(GameUtilsTest, ShellEventsReachTheLogWithTheirExactPaths) {
  // Connects the shell's event hook to analytics. The fixture cleared the hooks, so without this
  // step the managers below would have nowhere to send their events.
  quillhaven::core::installAnalytics();
  ASSERT_TRUE(ShellHooks::sendEvent);
  auto& config = GameConfig::instance();
  config.adStartDate = std::make_shared<flash::Date>(0);
  config.startDelay = 0;
  config.proxyDescriptors = Value::array();
  config.keyboardKeys = Value();
  config.isTV = false;
  // The expected paths contain version=25, so this different value shows that the version doesn't
  // come from here.
  GameInfo::versionNumber = Value("1.2");
  GameSystemManager::init();

  double wall = 1.7e12;
  // Captured by reference, so adding to wall later moves the time that the managers see.
  GameManager::clock = [&wall] { return wall; };
  auto manager = std::make_shared<GameManager>(*root);  // the first run stores its time
  manager.reset();
  // 30 hours are 108,000,000 ms, more than one day and less than two, which gives the mark
  // "2days".
  wall += 30 * 3600000.0;  // a later run, in the second day
  manager = std::make_shared<GameManager>(*root);
  manager.reset();

  // Device values are read from the same source as the code under test, so the path holds for
  // whichever profile is applied. The keys are already written in sorted order.
  const std::string deviceInfo = "/Game_DeviceInfo/channelID=chan&dpi=" + flash::numberToString(Capabilities::screenDPI()) +
                                 "&gameId=" + app + "&language=" + Capabilities::language() +
                                 "&manufacturer=" + Capabilities::manufacturer() + "&os=" + Capabilities::os() +
                                 "&publisher=pub";
  const std::string init = "/Game_Init/channelID=chan&gameId=" + app + "&gameName=" + GameInfo::gameName.toString() +
                           "&publisher=pub&version=25";
  const std::string days = "/Game_Days/channelID=chan&days=2days&gameId=" + app + "&publisher=pub";
  // The complete list for both managers together: device details go to the game's tracker alone,
  // the other two events to both trackers.
  const std::vector<std::string> expected = {"UA-GAME " + deviceInfo, "UA-GAME " + init, "UA-SHELL " + init,
                                             "UA-GAME " + days, "UA-SHELL " + days};
  EXPECT_EQ(hits(), expected);
  // The file has to hold the same hits in the same order as memory.
  EXPECT_EQ(loggedHits(), expected);
}

// ---- request variables ----

TEST_F(GameUtilsTest, RequestVariablesInTheirOrderWithTheDateMonthFromZero) {
  // The month is written as counted from 0 and without padding, so 1 January 2027 becomes
  // "2027-0-1" and 5 October 2026 becomes "2026-9-5".
  struct Case {
    int year, month0, day;
    const char* t;
  } dates[] = {{2026, 11, 15, "2026-11-15"}, {2027, 0, 1, "2027-0-1"}, {2026, 9, 5, "2026-9-5"}};
  for (auto& d : dates) {
    // Fixes the date, so the result doesn't depend on the day the test runs.
    GameUtils::clock = [&d] { return localNoon(d.year, d.month0, d.day); };
    auto vars = GameUtils::getRequestVariables();
    ASSERT_TRUE(vars);
    EXPECT_EQ(vars->getDynamic("t").toString(), d.t);
  }
  auto vars = GameUtils::getRequestVariables();
  // The order of the names is part of the expectation, not just their presence.
  EXPECT_EQ(names(*vars), (std::vector<std::string>{"t", "version", "localID", "appID", "appName", "screenW", "screenH",
                                                    "dpi", "language", "platform", "publisher", "channelID"}));
  struct Expect {
    const char* name;
    // Compared strictly, so the type counts as well: version is the text "25", while screenW is
    // the number 1136.
    Value value;
  } expected[] = {
      {"version", Value("25")},
      {"localID", Value(GameUtils::localID())},
      {"appID", GameInfo::appId},
      {"appName", GameInfo::gameName},
      {"screenW", Value(1136)},
      {"screenH", Value(640)},
      {"dpi", Value(Capabilities::screenDPI())},
      {"language", Value(Capabilities::language())},
      {"platform", Value("IOS")},
      {"publisher", Value("pub")},
      {"channelID", Value("chan")},
  };
  for (auto& e : expected) {
    EXPECT_TRUE(vars->getDynamic(e.name).strictEquals(e.value)) << e.name << ": " << vars->getDynamic(e.name).toString();
  }
  EXPECT_EQ(GameUtils::localID().size(), 32u);
  // Checks the encoded form too; the ampersands on both sides show that the pair is separated from
  // its neighbours.
  EXPECT_NE(vars->toString().find("&platform=IOS&"), std::string::npos);
  // Compares pointers: a caller may add to its set without changing the one another caller holds.
  EXPECT_NE(GameUtils::getRequestVariables(), vars);  // a fresh set each time
}

TEST_F(GameUtilsTest, RequestVariablesCarryTheDeviceDetailsAsAnalyticsLeftThem) {
  // With neither value configured, a publisher entry can come only from the device details, and
  // channelID has to be missing.
  configure(std::nullopt, std::nullopt);
  Value info = GameInfo::deviceInfo();
  // Changes the shared device details through this handle. The new key "os" comes after "platform"
  // in the variables, whereas "language" keeps its place and just gets a new value.
  info.set("os", Value("TestOS"));
  info.set("language", Value("zz"));
  GameUtils::sendEvent("Game_DeviceInfo", info, true, false);  // adds publisher and gameId to the very object

  auto vars = GameUtils::getRequestVariables();
  EXPECT_EQ(names(*vars), (std::vector<std::string>{"t", "version", "localID", "appID", "appName", "screenW", "screenH",
                                                    "dpi", "language", "platform", "os", "publisher", "gameId"}));
  EXPECT_EQ(vars->getDynamic("language").toString(), "zz");  // a name already there takes the new value
  EXPECT_EQ(vars->getDynamic("os").toString(), "TestOS");
  EXPECT_TRUE(vars->getDynamic("publisher").isNull());  // a publisher entry although none is configured
  EXPECT_EQ(vars->getDynamic("gameId").toString(), app);
}

// ---- installation id ----

TEST_F(GameUtilsTest, TheInstallationIdIsMadeOnceAndKeptAcrossRuns) {
  // Thirty-two lower-case hexadecimal digits, matched over the whole string.
  const std::regex format("[0-9a-f]{32}");
  const std::string id = GameUtils::localID();
  EXPECT_TRUE(std::regex_match(id, format)) << id;
  EXPECT_EQ(GameUtils::localID(), id);
  EXPECT_TRUE(fs::is_regular_file(localIdFile()));
  // Reading through GameIO shows that the file holds this very id in a form the storage layer
  // understands.
  EXPECT_EQ(GameIO::load(GameUtils::LOCAL_ID_KEY, false).toString(), id);

  GameUtils::reset();  // the next run reads it back
  EXPECT_EQ(GameUtils::localID(), id);

  // Another installation (another data folder) gets its own.
  flash::storage::DataDirectory::set(dir / "other");
  // Changing the folder is followed by a reset, so that the id held in memory is dropped and the
  // new folder is consulted.
  GameUtils::reset();
  const std::string other = GameUtils::localID();
  EXPECT_TRUE(std::regex_match(other, format)) << other;
  EXPECT_NE(other, id);
}

TEST_F(GameUtilsTest, AStoredIdIsKeptAsItIsAndAnUnreadableOneReplaced) {
  // This text doesn't have the 32-digit format, which shows that a stored id is not checked
  // against it. Replacing it would give an existing installation a new identity.
  GameIO::save(GameUtils::LOCAL_ID_KEY, Value("an-id-from-an-older-version"), false);
  EXPECT_EQ(GameUtils::localID(), "an-id-from-an-older-version");

  // Forgets the id in memory; otherwise the damaged file would not be read.
  GameUtils::reset();
  { std::ofstream(localIdFile(), std::ios::binary | std::ios::trunc) << "\x0a\xff\xff\xff"; }
  // The stream above was a temporary and closed at the end of its statement, so the damaged bytes
  // are on disk before this call.
  const std::string id = GameUtils::localID();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  // The replacement has to be saved over the damaged file, or the next run would make yet another
  // id.
  EXPECT_EQ(GameIO::load(GameUtils::LOCAL_ID_KEY, false).toString(), id);
}

TEST_F(GameUtilsTest, AnIdIsGivenEvenWhenItCannotBeStored) {
  // The folder may not exist yet, and opening an output stream doesn't create missing directories.
  fs::create_directories(dir);
  { std::ofstream(dir / "blocked") << "a file where the data folder should be"; }
  // A regular file stands where a folder is needed, so no directory can be made beneath it and
  // saving fails.
  flash::storage::DataDirectory::set(dir / "blocked");
  std::string id;
  EXPECT_NO_THROW(id = GameUtils::localID());
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  // With nothing stored, a repeated id can come only from memory.
  EXPECT_EQ(GameUtils::localID(), id);  // the same for the rest of the run
}

// ---- links ----

TEST_F(GameUtilsTest, StorePagesOpenInsideTheAppOrOnTheWeb) {
  struct Case {
    const char* what;
    // The callback's result decides what follows: true ends there, false falls back to the web
    // page, and an exception is swallowed with no page opened.
    std::function<bool(const std::string&)> productView;  // empty: no store extension
    const char* appID;
    // For the last row the separators are percent-encoded, "/" as %2F, "?" as %3F, "=" as %3D and
    // "#" as %23, while dots remain. The id therefore stays one path segment.
    std::vector<std::string> opened;
    bool productViewAsked;
  } cases[] = {
      {"no store extension", nullptr, "1000000001", {kStore + "1000000001"}, false},
      {"the product view shows it", [](const std::string&) { return true; }, "1000000001", {}, true},
      {"the product view is not available", [](const std::string&) { return false; }, "42", {kStore + "42"}, true},
      {"the store extension fails",
       [](const std::string&) -> bool { throw std::runtime_error("no StoreKit"); }, "42", {}, true},
      {"an id cannot leave its path segment", nullptr, "12/../x?y=1#z", {kStore + "12%2F..%2Fx%3Fy%3D1%23z"}, false},
  };
  for (auto& c : cases) {
    flash::net::clearNavigatedURLs();
    std::vector<std::string> asked;
    // This loop doesn't reset GameUtils, so the previous row's callback, which refers to that
    // row's locals, has to be removed here.
    GameUtils::Services::showProductView = nullptr;
    if (c.productView)
      GameUtils::Services::showProductView = [&](const std::string& id) {
        // Noted before the call, because the row's function may throw and the request still has to
        // count.
        asked.push_back(id);
        return c.productView(id);
      };
    EXPECT_NO_THROW(GameUtils::openAppDetail(c.appID)) << c.what;
    EXPECT_EQ(flash::net::navigatedURLs(), c.opened) << c.what;
    EXPECT_EQ(asked, c.productViewAsked ? std::vector<std::string>{c.appID} : std::vector<std::string>{}) << c.what;
  }
  EXPECT_TRUE(hits().empty());  // no analytics on this path

  struct UrlCase {
    // An absent and an empty store id both give no address, rather than the bare prefix.
    Text storeId;
    std::optional<std::string> url;
  } urls[] = {{"1000000001", kStore + "1000000001"}, {std::nullopt, std::nullopt}, {"", std::nullopt}};
  for (auto& u : urls) {
    GameConfig::instance().appStoreId = u.storeId;
    EXPECT_EQ(GameUtils::getAppDetailURL(), u.url) << u.storeId.value_or("none");
  }
}

TEST_F(GameUtilsTest, MoreGamesPrefersThePageThenTheRemoteIndexThenThePortal) {
  // None installs no callback, while Absent installs one that answers false; both lead on to the
  // next choice.
  enum class Page { None, Opens, Absent, Fails };
  struct Case {
    const char* what;
    Page page;
    Text index;  // the remote index address; none: no remote configuration
    std::vector<std::string> opened;
    // The event carries the address that was actually opened, so a row that opens nothing expects
    // no event.
    Text sentUrl;  // the url of "Game_MoreGame", none: no event
  } cases[] = {
      {"the moreGames page", Page::Opens, "https://games.test/index.html", {}, std::nullopt},
      {"the remote index", Page::Absent, "https://games.test/index.html", {"https://games.test/index.html"},
       "https://games.test/index.html"},
      {"nothing configured", Page::None, std::nullopt, {kPortal}, kPortal},
      {"an empty remote index", Page::Absent, "", {kPortal}, kPortal},
      {"a remote index that may not be opened", Page::None, "javascript:alert(1)", {kPortal}, kPortal},
      {"the page manager fails", Page::Fails, "https://games.test/index.html", {}, std::nullopt},
  };
  for (auto& c : cases) {
    GAnalytics::reset();
    // Also has to drop the callbacks of the previous row: "nothing configured" installs neither
    // and expects the portal.
    GameUtils::reset();
    flash::net::clearNavigatedURLs();
    switch (c.page) {
      case Page::None: break;
      case Page::Opens: GameUtils::Services::openMoreGamesPage = [] { return true; }; break;
      case Page::Absent: GameUtils::Services::openMoreGamesPage = [] { return false; }; break;
      case Page::Fails:
        // The return type is spelled out because a body that only throws would be deduced as void.
        // The failure ends the call: neither the remote index nor the portal is tried.
        GameUtils::Services::openMoreGamesPage = []() -> bool { throw std::runtime_error("web view"); };
        break;
    }
    // An empty address is still installed, so that row tests an empty answer, not a missing
    // callback. It and the "javascript:" address both give way to the portal.
    if (c.index) GameUtils::Services::remoteIndexUrl = [&c] { return *c.index; };
    EXPECT_NO_THROW(GameUtils::openMoreGames()) << c.what;
    EXPECT_EQ(flash::net::navigatedURLs(), c.opened) << c.what;
    std::vector<std::string> expected;
    if (c.sentUrl)
      expected.push_back("UA-GAME /Game_MoreGame/channelID=chan&gameId=" + app + "&publisher=pub&url=" + *c.sentUrl);
    EXPECT_EQ(hits(), expected) << c.what;
  }
}

// ---- layout ----

TEST_F(GameUtilsTest, FitToScreenUndoesTheStretchOnTheLongerAxis) {
  // The axis with the larger scale shrinks by the ratio of the two. For 2 and 1 the width becomes
  // 100 * 1 / 2 = 50 and the height stays 50; for 1 and 2 the height becomes 25. Equal scales
  // change nothing.
  struct Case {
    double scaleX, scaleY, width, height;
  } cases[] = {{2, 1, 50, 50}, {1, 2, 100, 25}, {1.5, 1.5, 100, 50}};
  for (auto& c : cases) {
    // These are static values shared with other code; the GameInfo reset in TearDown clears them.
    GameInfo::scaleX = c.scaleX;
    GameInfo::scaleY = c.scaleY;
    auto box = std::make_shared<flash::display::Shape>();
    // The rectangle gives the shape its starting size of 100 x 50, and a new shape is used per row
    // because fitting changes it.
    box->graphics().beginFill(0);
    box->graphics().drawRect(0, 0, 100, 50);
    box->graphics().endFill();
    GameUtils::fitToScreen(*box);
    EXPECT_DOUBLE_EQ(box->width(), c.width) << c.scaleX << "/" << c.scaleY;
    EXPECT_DOUBLE_EQ(box->height(), c.height) << c.scaleX << "/" << c.scaleY;
  }
}

}  // namespace
