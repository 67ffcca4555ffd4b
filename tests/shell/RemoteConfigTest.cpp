#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/net/URLLoader.h"
#include "platform/net/WebAddress.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/remote/XMLUtils.h"
#include "shell/remote/XmlDocument.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/SharedConstants.h"
#include "tests/support/TextFile.h"

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using flash::net::URLLoader;
using flash::runtime::Player;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameIO;
using quillhaven::core::GameRemoteConfig;
using quillhaven::core::GameUtils;
using quillhaven::core::ShellHooks;
using quillhaven::core::TimerUtil;
using quillhaven::core::XMLUtils;
using quillhaven::core::remote::XmlDocument;
namespace fs = std::filesystem;

namespace {

using mossgate::testing::kDay;
constexpr double kReference = 1704067200000;  // 2024-01-01T00:00:00Z
const std::string kCacheKey = "GAME_EN.XML";

std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(MOSSGATE_SOURCE_DIR) / "tests/fixtures/remote" / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << name;
  return s.str();
}

std::string pathOf(const std::string& request) {
  // "GET /a/b?query" → "/a/b"
  std::string target = request.substr(request.find(' ') + 1);
  return target.substr(0, target.find('?'));
}

std::vector<std::string> list(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

struct Sent {
  std::string name;
  std::string url;
  bool toGame;
  bool toShell;
};

// The shell around the remote configuration: a data folder of its own, the
// configuration record's dates and address, the mirror domains as folders (on
// loopback the mirror rule, a literal replacement, has to work on the path),
// a settable clock and the analytics events sent.
class Shell {
 protected:
  void setUpShell(const std::string& url) {
    static std::atomic<int> counter{0};
    dataDir = fs::temp_directory_path() /
              ("mossgate-remote-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dataDir);
    flash::storage::DataDirectory::set(dataDir);
    TimerUtil::reset();
    ShellHooks::reset();
    GameRemoteConfig::reset();
    GameUtils::reset();
    GameInfo::reset();
    GameInfo::isChineseLanguage = false;
    GameConfig::useEmbeddedRecord();
    auto& config = GameConfig::instance();
    config.referenceDate = std::make_shared<flash::Date>(kReference);
    config.storeStartDate = std::make_shared<flash::Date>(kReference);
    if (url.empty())
      config.remoteConfigUrl.reset();
    else
      config.remoteConfigUrl = url;
    savedDomains = {GameRemoteConfig::primaryDomain, GameRemoteConfig::alternateDomain};
    GameRemoteConfig::primaryDomain = "/primary/";
    GameRemoteConfig::alternateDomain = "/mirror/";
    GameRemoteConfig::clock = [this] { return wall; };
    ShellHooks::sendEvent = [this](const std::string& name, const Value& data, bool toGame, bool toShell) {
      sent.push_back({name, data.get("url").toString(), toGame, toShell});
    };
  }
  void tearDownShell() {
    GameRemoteConfig::reset();
    GameRemoteConfig::clock = nullptr;
    GameRemoteConfig::log = nullptr;
    GameRemoteConfig::primaryDomain = savedDomains.first;
    GameRemoteConfig::alternateDomain = savedDomains.second;
    ShellHooks::reset();
    TimerUtil::reset();
    GameUtils::reset();
    GameInfo::reset();
    GameConfig::useEmbeddedRecord();
    flash::storage::DataDirectory::reset();
    fs::remove_all(dataDir);
  }

  // The first use of the configuration, counting its "complete" events.
  GameRemoteConfig& start() {
    auto& config = GameRemoteConfig::instance();
    config.addEventListener(Event::COMPLETE, Listener::withToken(this, [this](Event&) { ++completions; }));
    return config;
  }
  std::optional<std::string> cachedText() const {
    auto bytes = GameIO::load(kCacheKey, false).as<flash::utils::ByteArray>();
    if (!bytes) return std::nullopt;
    return std::string(bytes->bytes().begin(), bytes->bytes().end());
  }

  fs::path dataDir;
  double wall = kReference + 10 * kDay;
  int completions = 0;
  std::vector<Sent> sent;
  std::pair<std::string, std::string> savedDomains;
};

// Documents applied directly, without an address to download from.
class RemoteConfigTest : public ::testing::Test, protected Shell {
 protected:
  void SetUp() override {
    Player::instance().reset();
    setUpShell("");
  }
  void TearDown() override { tearDownShell(); }
  GameRemoteConfig& offline() { return GameRemoteConfig::instance(); }
};

// Downloads from a dev server on loopback, which answers for
// /primary/cfg/game_en.xml, its mirror /mirror/cfg/game_en.xml and their iOS
// variants as each test tells it.
class RemoteDownloadTest : public mossgate::testing::DevServerFixture, protected Shell {
 protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    setUpShell(server->url("/primary/cfg/game_en.xml"));
  }
  void TearDown() override {
    tearDownShell();
    DevServerFixture::TearDown();
  }

  // Lets the 2000 ms pass and runs frames until the download succeeded or
  // every address has been tried.
  bool download(GameRemoteConfig& config) {
    Player::instance().advance(GameRemoteConfig::DOWNLOAD_DELAY_MS);
    return runUntil([&] { return config.loaded() || (config.candidateUrls().empty() && URLLoader::activeCount() == 0); });
  }
  std::vector<std::string> requestedPaths() const {
    std::vector<std::string> paths;
    for (const std::string& r : server->requests()) paths.push_back(pathOf(r));
    return paths;
  }
  // Serves `body` for every address the configuration tries.
  void serveEverywhere(const std::string& body) {
    for (const char* p : {"/primary/cfg/game_en.xml", "/mirror/cfg/game_en.xml", "/primary/cfg/game_IOS.xml",
                          "/mirror/cfg/game_IOS.xml"})
      server->reply(p, body);
  }
  // A good download cached by an earlier run, then a fresh start.
  void cacheFromEarlierRun(const std::string& body) {
    server->reply("/primary/cfg/game_en.xml", body);
    auto& first = start();
    ASSERT_TRUE(download(first));
    ASSERT_TRUE(first.loaded());
    GameRemoteConfig::reset();
    server->clearAll();
    server->clearRequests();
    completions = 0;
    sent.clear();
  }
};

// ---- addresses and the cache key ----

TEST_F(RemoteConfigTest, CandidateAddressesAndCacheKey) {
  GameRemoteConfig::primaryDomain = "cdn.quillhaven.example";
  GameRemoteConfig::alternateDomain = "cdn2.quillhaven.example";
  struct Case {
    std::string url;
    std::vector<std::string> candidates;
    std::string key;
  } cases[] = {
      {"http://cdn.quillhaven.example/cfg/game_android.xml",
       {"http://cdn.quillhaven.example/cfg/game_android.xml", "http://cdn2.quillhaven.example/cfg/game_android.xml",
        "http://cdn.quillhaven.example/cfg/game_IOS.xml", "http://cdn2.quillhaven.example/cfg/game_IOS.xml"},
       "GAME_ANDROID.XML"},
      // No underscore in the last segment: the iOS variant is the address itself.
      {"http://cdn.quillhaven.example/cfg/game.xml",
       {"http://cdn.quillhaven.example/cfg/game.xml", "http://cdn2.quillhaven.example/cfg/game.xml",
        "http://cdn.quillhaven.example/cfg/game.xml", "http://cdn2.quillhaven.example/cfg/game.xml"},
       "GAME.XML"},
      // An underscore in a folder name does not count.
      {"http://other.example/my_dir/game.xml",
       {"http://other.example/my_dir/game.xml", "http://other.example/my_dir/game.xml",
        "http://other.example/my_dir/game.xml", "http://other.example/my_dir/game.xml"},
       "GAME.XML"},
      // The variant replaces from the first underscore of the last segment.
      {"http://other.example/cfg/my_game_en.xml",
       {"http://other.example/cfg/my_game_en.xml", "http://other.example/cfg/my_game_en.xml",
        "http://other.example/cfg/my_IOS.xml", "http://other.example/cfg/my_IOS.xml"},
       "MY_GAME_EN.XML"},
      // Only the first occurrence of the domain is replaced; case matters.
      {"http://cdn.quillhaven.example/cdn.quillhaven.example/a_b.xml",
       {"http://cdn.quillhaven.example/cdn.quillhaven.example/a_b.xml",
        "http://cdn2.quillhaven.example/cdn.quillhaven.example/a_b.xml",
        "http://cdn.quillhaven.example/cdn.quillhaven.example/a_IOS.xml",
        "http://cdn2.quillhaven.example/cdn.quillhaven.example/a_IOS.xml"},
       "A_B.XML"},
      {"http://CDN.QUILLHAVEN.EXAMPLE/a_b.XML",
       {"http://CDN.QUILLHAVEN.EXAMPLE/a_b.XML", "http://CDN.QUILLHAVEN.EXAMPLE/a_b.XML",
        "http://CDN.QUILLHAVEN.EXAMPLE/a_b.XML", "http://CDN.QUILLHAVEN.EXAMPLE/a_b.XML"},
       "A_B.XML"},
      {"game_en.xml", {"game_en.xml", "game_en.xml", "game_IOS.xml", "game_IOS.xml"}, "GAME_EN.XML"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameRemoteConfig::candidatesFor(c.url), c.candidates) << c.url;
    EXPECT_EQ(GameRemoteConfig::cacheKeyFor(c.url), c.key) << c.url;
  }
}

TEST_F(RemoteConfigTest, OnlyTheInstanceAccessorConstructs) {
  try {
    GameRemoteConfig other(nullptr);
    FAIL() << "constructed without the key";
  } catch (const flash::Error& e) {
    EXPECT_EQ(e.message(), "Please use static property 'instance'!");
  }
  EXPECT_FALSE(GameRemoteConfig::exists());
  GameRemoteConfig& a = GameRemoteConfig::instance();
  EXPECT_EQ(&a, &GameRemoteConfig::instance());
}

TEST_F(RemoteConfigTest, DefaultsBeforeAnyDocument) {
  auto& config = offline();
  EXPECT_EQ(config.launchAdNetworks, list({"AMAZON", "CHARTBOOST", "REVIVE"}));
  EXPECT_EQ(config.adOrder, list({"ADMOB", "AMAZON", "BAIDU", "CHARTBOOST", "REVIVE"}));
  EXPECT_EQ(config.embedAdOrder, list({"CHARTBOOST_V", "ADCOLONY", "VUNGLE", "CHARTBOOST", "REVIVE"}));
  EXPECT_TRUE(config.clickAdOrder.empty());
  EXPECT_EQ(config.admobShare, 0);
  EXPECT_FALSE(config.houseAdUrl);
  EXPECT_FALSE(config.loaded());
  // Without an address there is nothing to try.
  EXPECT_TRUE(config.candidateUrls().empty());
  Player::instance().advance(5000);
  EXPECT_EQ(URLLoader::activeCount(), 0u);
  EXPECT_TRUE(sent.empty());
}

// ---- downloading ----

TEST_F(RemoteDownloadTest, FirstAddressFailsSecondSucceedsAndIsCached) {
  server->fail("/primary/cfg/game_en.xml", 500);
  writeFile("mirror/cfg/game_en.xml", fixture("attributes.xml"));
  auto& config = start();
  Player::instance().advance(GameRemoteConfig::DOWNLOAD_DELAY_MS - 1);
  EXPECT_TRUE(server->requests().empty()) << "nothing is requested before 2000 ms";
  EXPECT_TRUE(sent.empty());
  ASSERT_TRUE(download(config));

  EXPECT_TRUE(config.loaded());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(requestedPaths(), list({"/primary/cfg/game_en.xml", "/mirror/cfg/game_en.xml"}));
  // The common request variables go along as the query.
  for (const std::string& r : server->requests()) {
    EXPECT_NE(r.find("platform=IOS"), std::string::npos) << r;
    EXPECT_NE(r.find("version=25"), std::string::npos) << r;
  }
  // One "Game_Config" per attempt, to the game tracker only.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].url, server->url("/primary/cfg/game_en.xml"));
  EXPECT_EQ(sent[1].url, server->url("/mirror/cfg/game_en.xml"));
  for (const Sent& s : sent) {
    EXPECT_EQ(s.name, "Game_Config");
    EXPECT_TRUE(s.toGame);
    EXPECT_FALSE(s.toShell);
  }
  EXPECT_EQ(cachedText(), fixture("attributes.xml"));
  EXPECT_EQ(config.html5ListUrl, "http://pages.quillhaven.example/list.json");

  // Complete for the rest of the run: nothing more is downloaded.
  Player::instance().advance(60000);
  EXPECT_EQ(server->requests().size(), 2u);
  EXPECT_EQ(completions, 1);
}

TEST_F(RemoteDownloadTest, TheNextStartAppliesTheCacheAtOnceWithoutLoaded) {
  cacheFromEarlierRun(fixture("attributes.xml"));
  server->stop();

  auto& config = start();
  // Applied during construction, before any download.
  EXPECT_EQ(config.houseAdUrl, "http://ads.quillhaven.example/center.json");
  EXPECT_EQ(config.admobShare, 40);
  EXPECT_FALSE(config.loaded());

  ASSERT_TRUE(download(config));
  EXPECT_FALSE(config.loaded());
  EXPECT_EQ(completions, 0) << "no completion without a download";
  EXPECT_EQ(sent.size(), 4u) << "every address was tried";
  EXPECT_EQ(config.houseAdUrl, "http://ads.quillhaven.example/center.json");
  EXPECT_EQ(cachedText(), fixture("attributes.xml"));
}

TEST_F(RemoteDownloadTest, ACachedCopyLargerThanADownloadIsSetAsideUnread) {
  cacheFromEarlierRun(fixture("attributes.xml"));
  server->stop();
  // A copy that no download could have left: past the download bound.
  URLLoader::setMaxBytes(4096);
  const fs::path cache = dataDir / "documents" / GameIO::storagePrefix /
                         (std::string(GameIO::storagePrefix) + "_" + kCacheKey);
  ASSERT_TRUE(fs::exists(cache));
  { std::ofstream(cache, std::ios::binary | std::ios::app) << std::string(GameIO::maxValueBytes(), ' '); }
  testing::internal::CaptureStderr();
  auto& config = start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(config.houseAdUrl) << "nothing of it was applied";
  EXPECT_EQ(config.adOrder, list({"ADMOB", "AMAZON", "BAIDU", "CHARTBOOST", "REVIVE"}));
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_NE(err.find(cache.string() + " is larger than " + std::to_string(GameIO::maxValueBytes()) +
                     " bytes: it is kept as " + cache.string() + ".bad-"),
            std::string::npos)
      << err;
}

TEST_F(RemoteDownloadTest, ANewDownloadReplacesTheCacheAndKeepsWhatItDoesNotSet) {
  cacheFromEarlierRun(fixture("attributes.xml"));
  server->reply("/primary/cfg/game_en.xml", fixture("second.xml"));
  auto& config = start();
  ASSERT_TRUE(download(config));
  ASSERT_TRUE(config.loaded());
  EXPECT_EQ(cachedText(), fixture("second.xml"));
  EXPECT_EQ(config.admobShare, 75);
  EXPECT_EQ(config.adOrder, list({"CHARTBOOST", "ADMOB"}));
  EXPECT_EQ(config.clickAdOrder, list({"ADMOB", "CHARTBOOST"}));
  // Not in the new document: the cached values stay.
  EXPECT_EQ(config.houseAdUrl, "http://ads.quillhaven.example/center.json");
  EXPECT_EQ(config.launchAdNetworks, list({"CHARTBOOST", "REVIVE"}));
  EXPECT_EQ(config.admobBannerId, "ca-app-pub-1111/2222");
}

TEST_F(RemoteDownloadTest, RepliesThatAreNotTheDocumentLeaveTheCacheIntact) {
  struct Case {
    const char* what;
    std::function<void()> serve;
  } cases[] = {
      {"malformed XML", [this] { serveEverywhere(fixture("malformed.xml")); }},
      {"a portal page that is well-formed", [this] { serveEverywhere(fixture("portal.html")); }},
      {"a portal page with a doctype", [this] { serveEverywhere(fixture("portal-doctype.html")); }},
      {"an empty reply", [this] { serveEverywhere(""); }},
      {"binary garbage",
       [this] {
         for (const char* p : {"/primary/cfg/game_en.xml", "/mirror/cfg/game_en.xml", "/primary/cfg/game_IOS.xml",
                               "/mirror/cfg/game_IOS.xml"})
           server->garbage(p, 2048);
       }},
      {"not found", [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRemoteConfig::reset();
    GameIO::remove(kCacheKey, false);
    cacheFromEarlierRun(fixture("attributes.xml"));
    c.serve();
    auto& config = start();
    ASSERT_TRUE(download(config));
    EXPECT_FALSE(config.loaded());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(requestedPaths().size(), 4u) << "each bad reply moves on to the next address";
    EXPECT_EQ(cachedText(), fixture("attributes.xml"));
    // The cached values are still the ones in effect.
    EXPECT_EQ(config.houseAdUrl, "http://ads.quillhaven.example/center.json");
    EXPECT_EQ(config.adOrder, list({"ADMOB", "CHARTBOOST", "REVIVE"}));
  }
}

TEST_F(RemoteDownloadTest, APortalPageOnTheFirstAddressGoesOnToTheMirror) {
  server->reply("/primary/cfg/game_en.xml", fixture("portal.html"), "text/html");
  server->reply("/mirror/cfg/game_en.xml", fixture("second.xml"));
  auto& config = start();
  ASSERT_TRUE(download(config));
  EXPECT_TRUE(config.loaded());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(cachedText(), fixture("second.xml"));
  EXPECT_EQ(config.admobShare, 75);
}

TEST_F(RemoteDownloadTest, ASlowServerTimesOutAndTheNextAddressAnswers) {
  // Long enough that the mirror answers within it on a loaded machine.
  URLLoader::setTotalTimeoutMs(1000);
  server->delay("/primary/cfg/game_en.xml", 5000);
  server->reply("/primary/cfg/game_en.xml", fixture("attributes.xml"));
  server->reply("/mirror/cfg/game_en.xml", fixture("second.xml"));
  auto& config = start();
  ASSERT_TRUE(download(config));
  EXPECT_TRUE(config.loaded());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(cachedText(), fixture("second.xml"));
  EXPECT_FALSE(config.houseAdUrl) << "nothing of the timed-out reply was applied";
}

TEST_F(RemoteDownloadTest, AnOversizeReplyFailsAndTheNextAddressAnswers) {
  URLLoader::setMaxBytes(4096);
  std::string big = fixture("attributes.xml");
  big.insert(big.rfind("</settings>"), "<!--" + std::string(8192, 'x') + "-->");
  ASSERT_TRUE(GameRemoteConfig::expectedDocument(big)) << "the large reply is a valid document in itself";
  server->reply("/primary/cfg/game_en.xml", big);
  server->reply("/mirror/cfg/game_en.xml", fixture("second.xml"));
  auto& config = start();
  ASSERT_TRUE(download(config));
  EXPECT_TRUE(config.loaded());
  EXPECT_EQ(cachedText(), fixture("second.xml"));
  EXPECT_FALSE(config.houseAdUrl);
}

TEST_F(RemoteDownloadTest, AFailedAttemptSaysWhyInItsLogLine) {
  std::vector<std::string> lines;
  GameRemoteConfig::log = [&](const std::string& line) { lines.push_back(line); };
  const std::string primary = "/primary/cfg/game_en.xml";
  int closedPort;
  {
    mossgate::devserver::DevServer other(root);
    closedPort = other.start();
  }  // stopped: nothing listens there now
  std::string big = fixture("attributes.xml");
  big.insert(big.rfind("</settings>"), "<!--" + std::string(8192, 'x') + "-->");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string url;
    std::string why;  // the end of the line about the first address
  } cases[] = {
      {"not found", [] {}, server->url(primary), "failed: HTTP status 404"},
      {"a server error", [&] { server->fail(primary, 500); }, server->url(primary), "failed: HTTP status 500"},
      {"a time-out",
       [&] {
         URLLoader::setTotalTimeoutMs(1000);
         server->delay(primary, 4000);
       },
       server->url(primary), "failed: timed out after "},
      {"too large",
       [&] {
         URLLoader::setMaxBytes(4096);
         server->reply(primary, big);
       },
       server->url(primary), "failed: reply larger than 4096 bytes"},
      {"a refused connection", [] {}, "http://127.0.0.1:" + std::to_string(closedPort) + primary,
       "failed: connection refused"},
      {"an HTML page", [&] { server->reply(primary, fixture("portal.html"), "text/html"); }, server->url(primary),
       "did not answer with a configuration document: an HTML page"},
      {"malformed XML", [&] { server->reply(primary, fixture("malformed.xml")); }, server->url(primary),
       "did not answer with a configuration document: malformed XML: line "},
      {"an empty reply", [&] { server->reply(primary, ""); }, server->url(primary),
       "did not answer with a configuration document: an empty reply"},
      {"a redirect to file:", [&] { server->redirect(primary, "file:///etc/passwd"); }, server->url(primary),
       "failed: Error #2048: Security sandbox violation: cannot load data from " + server->url(primary) + "."},
      {"an address with a query of its own redirected to file:",
       [&] { server->redirect(primary, "file:///etc/passwd"); }, server->url(primary) + "?v=2",
       "failed: Error #2048: Security sandbox violation: cannot load data from " + server->url(primary) + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRemoteConfig::reset();
    server->clearAll();
    URLLoader::resetLimits();
    lines.clear();
    GameConfig::instance().remoteConfigUrl = c.url;
    c.arrange();
    auto& config = start();
    ASSERT_TRUE(download(config));
    const std::string about = "remote configuration: " + flash::net::WebAddress::withoutQuery(c.url) + " ";
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(about); });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->substr(about.size(), c.why.size()), c.why) << *line;
    // The request's query (the request variables, the device's id among
    // them) stays out of every failure line.
    const std::string id = GameUtils::localID();
    ASSERT_EQ(id.size(), 32u);
    for (const std::string& l : lines) {
      if (l.find("failed") == std::string::npos && l.find("did not answer") == std::string::npos) continue;
      for (const std::string& held : {std::string("platform="), std::string("localID="), id, std::string("?")})
        EXPECT_EQ(l.find(held), std::string::npos) << held << " in: " << l;
    }
  }
}

TEST_F(RemoteDownloadTest, EveryAddressFailingSendsNoCompletion) {
  // Nothing is served at all.
  quillhaven::core::installRemoteConfig();
  int calls = 0;
  ShellHooks::whenRemoteConfigComplete([&] { ++calls; });
  ASSERT_TRUE(GameRemoteConfig::exists()) << "the hook's first use creates the configuration";
  auto& config = start();
  ASSERT_TRUE(download(config));
  EXPECT_EQ(requestedPaths(), list({"/primary/cfg/game_en.xml", "/mirror/cfg/game_en.xml",
                                    "/primary/cfg/game_IOS.xml", "/mirror/cfg/game_IOS.xml"}));
  EXPECT_FALSE(config.loaded());
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(cachedText());
  Player::instance().advance(60000);
  EXPECT_EQ(server->requests().size(), 4u) << "nothing more after the last address";
}

TEST_F(RemoteDownloadTest, TheShellHookHearsTheCompletionOnce) {
  writeFile("primary/cfg/game_IOS.xml", fixture("children.xml"));
  quillhaven::core::installRemoteConfig();
  int calls = 0;
  ShellHooks::whenRemoteConfigComplete([&] { ++calls; });
  auto& config = GameRemoteConfig::instance();
  ASSERT_TRUE(download(config));
  ASSERT_TRUE(config.loaded());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(requestedPaths(), list({"/primary/cfg/game_en.xml", "/mirror/cfg/game_en.xml",
                                    "/primary/cfg/game_IOS.xml"}));
  // A subscriber that comes after the completion is told at once.
  int late = 0;
  ShellHooks::whenRemoteConfigComplete([&] { ++late; });
  EXPECT_EQ(late, 1);
  // The links' "more games" fallback reads the remote index address.
  ASSERT_TRUE(GameUtils::Services::remoteIndexUrl);
  EXPECT_EQ(GameUtils::Services::remoteIndexUrl(), "http://games.quillhaven.example/index.html");
}

TEST_F(RemoteDownloadTest, ResetDropsAPendingDownload) {
  writeFile("primary/cfg/game_en.xml", fixture("attributes.xml"));
  start();
  GameRemoteConfig::reset();
  Player::instance().advance(GameRemoteConfig::DOWNLOAD_DELAY_MS);
  runUntil([] { return false; }, 200);
  EXPECT_TRUE(server->requests().empty());
  EXPECT_FALSE(cachedText());
}

// A NUL in an address of the configuration is never fetched up to the NUL.
// The record's own address: each of the four addresses tried is refused
// whole, and nothing reaches the server. An address the downloaded document
// names: XML has no NUL (neither as a character nor as a reference), so a
// document holding one is not a configuration document; it is neither
// applied nor cached, and the address never reaches what would fetch it.
// The same documents without the NUL set each address (the control).
TEST_F(RemoteDownloadTest, ANulInAnAddressOfTheConfigurationIsNeverFetchedCut) {
  using namespace std::string_literals;
  std::vector<std::string> lines;
  GameRemoteConfig::log = [&](const std::string& line) { lines.push_back(line); };
  writeFile("primary/cfg/game_en.xml", fixture("attributes.xml"));
  GameConfig::instance().remoteConfigUrl = server->url("/primary/cfg/game_en.xml\0/elsewhere"s);
  {
    auto& config = start();
    ASSERT_TRUE(download(config));
    EXPECT_FALSE(config.loaded());
    EXPECT_EQ(requestedPaths(), list({})) << "fetched cut";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.ends_with("failed: the address holds a NUL "
                                                                          "character; nothing is loaded"); }),
              4);
  }

  struct Case {
    const char* element;
    const char* setting;
    std::optional<std::string> GameRemoteConfig::*field;
  } cases[] = {
      {"config", "index", &GameRemoteConfig::indexUrl},
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl},
      {"revive", "exitAd", &GameRemoteConfig::exitAdUrl},
      {"appStore", "url2", &GameRemoteConfig::storeDataUrl},
      {"appStore", "logo", &GameRemoteConfig::storeLogoUrl},
      {"html5", "url", &GameRemoteConfig::html5ListUrl},
      {"u_mg", "url", &GameRemoteConfig::moreGamesLink},
      {"u_mg", "logo", &GameRemoteConfig::moreGamesLogo},
      {"u_add", "url", &GameRemoteConfig::adDataUrl},
  };
  GameConfig::instance().remoteConfigUrl = server->url("/primary/cfg/game_en.xml");
  const std::string address = server->url("/cut.png");
  for (const auto& c : cases) {
    for (const std::string& nul : {"&#0;"s, "&#x0;"s, "\0"s, ""s}) {
      SCOPED_TRACE(std::string(c.element) + " " + c.setting + (nul.empty() ? " without a NUL" : " with a NUL"));
      GameRemoteConfig::reset();
      server->clearAll();
      server->clearRequests();
      const std::string document = "<settings><" + std::string(c.element) + " " + c.setting + "=\"" + address + nul +
                                   "/elsewhere\"/></settings>";
      serveEverywhere(document);
      const auto cached = cachedText();
      auto& config = start();
      ASSERT_TRUE(download(config));
      if (nul.empty()) {
        EXPECT_TRUE(config.loaded());
        EXPECT_EQ(config.*c.field, address + "/elsewhere");
        continue;
      }
      EXPECT_FALSE(config.loaded());
      EXPECT_FALSE(config.*c.field);
      EXPECT_EQ(cachedText(), cached) << "cached";
      for (const std::string& path : requestedPaths()) EXPECT_TRUE(path.ends_with(".xml")) << path;
    }
  }
}

// ---- the document ----

TEST_F(RemoteConfigTest, AttributeAndChildStylesGiveTheSameSettings) {
  for (const char* name : {"attributes.xml", "children.xml"}) {
    SCOPED_TRACE(name);
    GameRemoteConfig::reset();
    auto& config = offline();
    ASSERT_TRUE(config.parse(fixture(name)));
    EXPECT_EQ(config.indexUrl, "http://games.quillhaven.example/index.html");
    EXPECT_EQ(config.admobBannerId, "ca-app-pub-1111/2222");
    EXPECT_EQ(config.admobInterstitialId, "ca-app-pub-1111/3333");
    EXPECT_EQ(config.admobShare, 40);
    EXPECT_EQ(config.adOrder, list({"ADMOB", "CHARTBOOST", "REVIVE"}));
    EXPECT_EQ(config.launchAdNetworks, list({"CHARTBOOST", "REVIVE"}));
    EXPECT_EQ(config.embedAdOrder, list({"VUNGLE", "REVIVE"}));
    EXPECT_EQ(config.clickAdOrder, list({"ADMOB"}));
    EXPECT_EQ(config.houseAdUrl, "http://ads.quillhaven.example/center.json");
    EXPECT_EQ(config.exitAdUrl, "http://ads.quillhaven.example/exit.json");
    EXPECT_EQ(config.storeDataUrl, "http://store.quillhaven.example/games.json");
    EXPECT_EQ(config.storeLogoUrl, "http://store.quillhaven.example/logo.png");
    EXPECT_EQ(config.html5ListUrl, "http://pages.quillhaven.example/list.json");
    EXPECT_EQ(config.baiduApiKey, "baidu-en-key");
    EXPECT_EQ(config.moreGamesLink, "http://games.quillhaven.example/more");
    EXPECT_EQ(config.moreGamesLogo, "http://games.quillhaven.example/more.png");
    EXPECT_EQ(config.adDataUrl, "http://ads.quillhaven.example/data.json");
    EXPECT_FALSE(config.shortcutName);
    EXPECT_FALSE(config.loaded()) << "applying a document is not a download";
  }
}

TEST_F(RemoteConfigTest, DayGates) {
  struct Case {
    const char* element;
    const char* setting;
    std::optional<std::string> GameRemoteConfig::*field;
    const char* days;  // nullptr: no days value
    double elapsed;    // days since the reference date
    bool taken;
  } cases[] = {
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl, "3", 3.5, false},
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl, "3", 4.01, true},
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl, "3", 0.5, false},
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl, "3", -2, false},
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl, "0", 0.5, true},
      {"revive", "centerAd", &GameRemoteConfig::houseAdUrl, nullptr, 0.5, true},
      {"revive", "exitAd", &GameRemoteConfig::exitAdUrl, "10", 10.9, false},
      {"revive", "exitAd", &GameRemoteConfig::exitAdUrl, "10", 11, true},
      {"appStore", "logo", &GameRemoteConfig::storeLogoUrl, "2", 2.5, false},
      {"appStore", "logo", &GameRemoteConfig::storeLogoUrl, "2", 3.5, true},
      {"bdp", "apiKey", &GameRemoteConfig::baiduApiKey, "5", 5, false},
      {"bdp", "apiKey", &GameRemoteConfig::baiduApiKey, "5", 6, true},
      {"u_mg", "url", &GameRemoteConfig::moreGamesLink, "1", 1.5, false},
      {"u_mg", "url", &GameRemoteConfig::moreGamesLink, "1", 2.5, true},
      {"u_add", "url", &GameRemoteConfig::adDataUrl, "7", 7.99, false},
      {"u_add", "url", &GameRemoteConfig::adDataUrl, "7", 8, true},
      // A fractional days value counts by its whole part.
      {"u_add", "url", &GameRemoteConfig::adDataUrl, "7.9", 8.2, true},
  };
  for (const auto& c : cases) {
    const std::string days = c.days ? std::string(" days=\"") + c.days + "\"" : "";
    const std::string doc = std::string("<r><") + c.element + days + " " + c.setting + "=\"gated-value\"/></r>";
    SCOPED_TRACE(doc + " on day " + std::to_string(c.elapsed));
    GameRemoteConfig::reset();
    wall = kReference + c.elapsed * kDay;
    auto& config = offline();
    ASSERT_TRUE(config.parse(doc));
    if (c.taken)
      EXPECT_EQ(config.*c.field, "gated-value");
    else
      EXPECT_FALSE(config.*c.field);
  }
}

TEST_F(RemoteConfigTest, FactorIsClampedToAPercentage) {
  struct Case {
    const char* admob;
    int share;
  } cases[] = {
      {"<admob factor=\"40\"/>", 40},
      {"<admob factor=\"150\"/>", 100},
      {"<admob factor=\"33.9\"/>", 33},
      {"<admob factor=\"-5\"/>", 0},
      {"<admob factor=\"100\"/>", 100},
      {"<admob factor=\"0\"/>", 0},
      {"<admob factor=\"lots\"/>", 0},
      // Clamped as a number, not wrapped around as a 32-bit integer.
      {"<admob factor=\"4294967297\"/>", 100},
      {"<admob><factor>60</factor></admob>", 60},
      {"<admob banner=\"b\"/>", 0},
      // Two admob elements read as one without settings.
      {"<admob factor=\"60\"/><admob factor=\"70\"/>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.admob);
    GameRemoteConfig::reset();
    auto& config = offline();
    config.admobShare = 55;
    ASSERT_TRUE(config.parse(std::string("<r>") + c.admob + "</r>"));
    EXPECT_EQ(config.admobShare, c.share);
  }
  // Without an admob element the share stays.
  GameRemoteConfig::reset();
  auto& config = offline();
  config.admobShare = 55;
  ASSERT_TRUE(config.parse("<r><ads value=\"REVIVE\"/></r>"));
  EXPECT_EQ(config.admobShare, 55);
}

TEST_F(RemoteConfigTest, NetworkOrdersSplitAtBars) {
  const std::vector<std::string> defaults = list({"ADMOB", "AMAZON", "BAIDU", "CHARTBOOST", "REVIVE"});
  // Long orders keep their first parts as written, then only the networks
  // they do not hold yet.
  const size_t kept = GameRemoteConfig::ORDER_ENTRIES;
  std::string entries;
  std::vector<std::string> entriesKept;
  for (size_t i = 0; i < 100000; ++i) {
    entries += "N" + std::to_string(i % 10) + "|";
    if (i < kept) entriesKept.push_back("N" + std::to_string(i % 10));
  }
  entriesKept.insert(entriesKept.end(), {"ADMOB", "CHARTBOOST", "REVIVE"});
  std::vector<std::string> admobKept(kept, "");
  admobKept[0] = "ADMOB";
  admobKept.push_back("VUNGLE");
  struct Case {
    std::string value;
    std::vector<std::string> order;
  } cases[] = {
      {"ADMOB|CHARTBOOST", list({"ADMOB", "CHARTBOOST"})},
      {"REVIVE", list({"REVIVE"})},
      {"A||B|", list({"A", "", "B", ""})},
      // The reader trims a text only at its ends; the parts are not trimmed.
      {" ADMOB | REVIVE ", list({"ADMOB ", " REVIVE"})},
      {"0", defaults},
      {"", defaults},
      {entries + "ADMOB|N1|CHARTBOOST|ADMOB|REVIVE", entriesKept},
      {std::string(4 << 20, '|'), std::vector<std::string>(kept, "")},
      {"ADMOB|" + std::string(200, '|') + "ADMOB|VUNGLE", admobKept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    GameRemoteConfig::reset();
    auto& config = offline();
    ASSERT_TRUE(config.parse("<r><ads><value>" + c.value + "</value></ads></r>"));
    EXPECT_EQ(config.adOrder, c.order);
  }
}

TEST_F(RemoteConfigTest, StoreStartDateRule) {
  struct Case {
    const char* what;
    const char* appStore;
    double startInDays;  // store start date relative to now
    std::optional<std::string> expected;
  } cases[] = {
      {"url2 with the start date past", "<appStore url2=\"s\"/>", -1, "s"},
      {"url2 with the start date ahead", "<appStore url2=\"s\"/>", 1, std::nullopt},
      {"no url2", "<appStore logo=\"l\"/>", -1, std::nullopt},
      // Gate closed: url2 not taken, the earlier value stays (the start date is past).
      {"gate closed", "<appStore days=\"100\" url2=\"s\"/>", -1, "earlier"},
      // Gate closed and the start date ahead: none all the same.
      {"gate closed, start ahead", "<appStore days=\"100\" url2=\"s\"/>", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRemoteConfig::reset();
    GameConfig::instance().storeStartDate = std::make_shared<flash::Date>(wall + c.startInDays * kDay);
    auto& config = offline();
    config.storeDataUrl = "earlier";
    ASSERT_TRUE(config.parse(std::string("<r>") + c.appStore + "</r>"));
    EXPECT_EQ(config.storeDataUrl, c.expected);
  }
}

TEST_F(RemoteConfigTest, BaiduKeyByLanguage) {
  for (bool chinese : {true, false}) {
    GameRemoteConfig::reset();
    GameInfo::isChineseLanguage = chinese;
    auto& config = offline();
    ASSERT_TRUE(config.parse("<r><bdp apiKey=\"cn\" apiKeyEN=\"en\"/></r>"));
    EXPECT_EQ(config.baiduApiKey, chinese ? "cn" : "en");
  }
}

TEST_F(RemoteConfigTest, ValuesAsTheReaderConvertsThem) {
  struct Case {
    const char* doc;
    std::optional<std::string> GameRemoteConfig::*field;
    std::optional<std::string> expected;
  } cases[] = {
      // A numeric id comes back as the text of its number.
      {"<r><admob banner=\"00123\"/></r>", &GameRemoteConfig::admobBannerId, "123"},
      {"<r><admob><banner> 7.50 </banner></admob></r>", &GameRemoteConfig::admobBannerId, "7.5"},
      {"<r><html5 url=\"TRUE\"/></r>", &GameRemoteConfig::html5ListUrl, "true"},
      // "When present": 0 and empty texts do not count.
      {"<r><config index=\"0\"/></r>", &GameRemoteConfig::indexUrl, "earlier"},
      {"<r><config index=\"\"/></r>", &GameRemoteConfig::indexUrl, "earlier"},
      {"<r><config><index/></config></r>", &GameRemoteConfig::indexUrl, "earlier"},
      // "As given": an absent setting gives none, an empty one the empty text.
      {"<r><html5 other=\"x\"/></r>", &GameRemoteConfig::html5ListUrl, std::nullopt},
      {"<r><html5 url=\"\"/></r>", &GameRemoteConfig::html5ListUrl, ""},
      // Two elements of the same name read as one without settings.
      {"<r><u_mg url=\"a\"/><u_mg url=\"b\"/></r>", &GameRemoteConfig::moreGamesLink, std::nullopt},
      {"<r><config index=\"a\"/><config index=\"b\"/></r>", &GameRemoteConfig::indexUrl, "earlier"},
      // A setting given twice is a list, which is not a text.
      {"<r><html5 url=\"a\"><url>b</url></html5></r>", &GameRemoteConfig::html5ListUrl, std::nullopt},
      // Entities and character references.
      {"<r><html5 url=\"http://x.example/?a=1&amp;b=&#50;\"/></r>", &GameRemoteConfig::html5ListUrl,
       "http://x.example/?a=1&b=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    GameRemoteConfig::reset();
    auto& config = offline();
    config.indexUrl = config.html5ListUrl = config.moreGamesLink = config.admobBannerId = "earlier";
    ASSERT_TRUE(config.parse(c.doc));
    EXPECT_EQ(config.*c.field, c.expected);
  }
}

TEST_F(RemoteConfigTest, AFaultEndsTheApplyingWhereItHappens) {
  // Without a store start date the appStore element fails: what came before
  // it is set, what comes after is not.
  GameConfig::instance().storeStartDate.reset();
  auto& config = offline();
  ASSERT_TRUE(config.parse("<r><config index=\"i\"/><appStore url2=\"s\"/><html5 url=\"h\"/></r>"));
  EXPECT_EQ(config.indexUrl, "i");
  EXPECT_FALSE(config.html5ListUrl);

  // Without a reference date nothing is applied.
  GameRemoteConfig::reset();
  GameConfig::instance().referenceDate.reset();
  auto& again = offline();
  ASSERT_TRUE(again.parse("<r><config index=\"i\"/></r>"));
  EXPECT_FALSE(again.indexUrl);
}

TEST(XmlReader, ToObjectFollowsTheDocument) {
  auto root = XmlDocument::parse(
      "<r a=\"1\">\n  <b>true</b>\n  <c>x<!-- split -->y</c>\n  <d e=\"False\">text</d>\n  <f/>\n  <g>1.</g>\n"
      "  <h>1.2.3</h>\n  <b>2</b>\n</r>");
  ASSERT_TRUE(root);
  Value o = XMLUtils::toObject(*root);
  ASSERT_TRUE(o.isObject());
  EXPECT_EQ(o.get("a").typeOf(), "number");
  EXPECT_EQ(o.get("a").toNumber(), 1);
  // A name met twice collects its values in order.
  ASSERT_TRUE(o.get("b").isArray());
  EXPECT_EQ(o.get("b").length(), 2u);
  EXPECT_TRUE(o.get("b").at(0).isBool());
  EXPECT_EQ(o.get("b").at(1).toNumber(), 2);
  // Two text nodes make a map with a list under "value".
  EXPECT_EQ(o.get("c").get("value").toString(), "x,y");
  EXPECT_EQ(o.get("d").get("e").typeOf(), "boolean");
  EXPECT_FALSE(o.get("d").get("e").toBoolean());
  EXPECT_EQ(o.get("d").get("value").toString(), "text");
  EXPECT_EQ(o.get("f").toString(), "");
  EXPECT_EQ(o.get("g").typeOf(), "number");
  EXPECT_EQ(o.get("h").toString(), "1.2.3");
  // The root itself is not converted.
  auto text = XmlDocument::parse("<r>42</r>");
  ASSERT_TRUE(text);
  EXPECT_TRUE(XMLUtils::toObject(*text).isString());
}

TEST(XmlReader, RefusesWhatIsNotAPlainDocument) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"only a declaration", "<?xml version=\"1.0\"?>"},
      {"unclosed", "<r><a></r>"},
      {"mismatched", "<r><a></b></r>"},
      {"two roots", "<r/><s/>"},
      {"text after the root", "<r/>x"},
      {"text before the root", "x<r/>"},
      {"a doctype", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
      {"an external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"},
      {"an unknown entity", "<r>&nbsp;</r>"},
      {"a bare ampersand", "<r>a & b</r>"},
      {"an unquoted attribute", "<r a=1/>"},
      {"a twice given attribute", "<r a=\"1\" a=\"2\"/>"},
      {"'<' in an attribute", "<r a=\"<\"/>"},
      {"a reference to NUL", "<r>&#0;</r>"},
      {"not UTF-8", "<r>caf\xE9</r>"},
      {"an overlong UTF-8 form", "<r>\xC0\xAF</r>"},
      {"a NUL byte", std::string("<r>a\0b</r>", 10)},
      {"an unterminated comment", "<r><!-- </r>"},
      {"an unterminated CDATA", "<r><![CDATA[ </r>"},
      {"too deep", [] {
         std::string s;
         for (size_t i = 0; i <= XmlDocument::kMaxDepth; ++i) s += "<a>";
         for (size_t i = 0; i <= XmlDocument::kMaxDepth; ++i) s += "</a>";
         return s;
       }()},
      {"too many nodes", [] {
         std::string s = "<r>";
         for (size_t i = 0; i <= XmlDocument::kMaxNodes; ++i) s += "<a/>";
         return s + "</r>";
       }()},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(XmlDocument::parse(c.text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(XmlReader, AcceptsTheUsualFurniture) {
  const std::string doc =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- head -->\r\n"
      "<r x='single &quot;q&quot;' y=\"a\tb\">\r\n  <?pi data?>\r\n  <a><![CDATA[<not a tag> & co]]></a>\r\n"
      "  <b>&lt;&gt;&amp;&apos;&#x41;&#66;\xE4\xB8\xAD</b>\r\n</r>\r\n<!-- tail -->\r\n";
  auto root = XmlDocument::parse(doc);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "r");
  ASSERT_EQ(root->attributes.size(), 2u);
  EXPECT_EQ(root->attributes[0].second, "single \"q\"");
  EXPECT_EQ(root->attributes[1].second, "a b");
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].textContent(), "<not a tag> & co");
  EXPECT_EQ(root->children[1].textContent(), "<>&'AB\xE4\xB8\xAD");
}

TEST(XmlReader, ExpectedDocumentRefusesWebPages) {
  EXPECT_TRUE(GameRemoteConfig::expectedDocument("<settings/>"));
  EXPECT_TRUE(GameRemoteConfig::expectedDocument("<htmlish/>"));
  EXPECT_FALSE(GameRemoteConfig::expectedDocument("<html><body/></html>"));
  EXPECT_FALSE(GameRemoteConfig::expectedDocument("<HTML><BODY/></HTML>"));
  EXPECT_FALSE(GameRemoteConfig::expectedDocument("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>"));
}

// ---- the command line ----

TEST(RemoteConfigOption, ParsesAnHttpAddress) {
  struct Case {
    std::vector<const char*> args;
    int exitCode;
    std::optional<std::string> url;
  } cases[] = {
      {{"mossgate", "--remote-config", "http://127.0.0.1:8765/config/game_en.xml"}, 0,
       "http://127.0.0.1:8765/config/game_en.xml"},
      {{"mossgate", "--remote-config", "HTTPS://cdn.example/a_b.xml"}, 0, "HTTPS://cdn.example/a_b.xml"},
      {{"mossgate"}, 0, std::nullopt},
      {{"mossgate", "--remote-config", "file:///etc/passwd"}, 2, std::nullopt},
      {{"mossgate", "--remote-config", "cdn.example/a.xml"}, 2, std::nullopt},
      {{"mossgate", "--remote-config", "http://"}, 2, std::nullopt},
      {{"mossgate", "--remote-config", "http://a.example/x y.xml"}, 2, std::nullopt},
      {{"mossgate", "--remote-config"}, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    int code = -1;
    auto options = mossgate::app::parseOptions(static_cast<int>(c.args.size()), c.args.data(), code, out, err);
    EXPECT_EQ(code, c.exitCode) << (c.args.size() > 2 ? c.args[2] : "(none)") << " " << err.str();
    if (c.exitCode == 0) {
      ASSERT_TRUE(options);
      EXPECT_EQ(options->remoteConfig, c.url);
    } else {
      EXPECT_FALSE(options);
    }
  }
  std::ostringstream out, err;
  int code = -1;
  const char* help[] = {"mossgate", "--help"};
  mossgate::app::parseOptions(2, help, code, out, err);
  EXPECT_NE(out.str().find("--remote-config URL"), std::string::npos) << out.str();
}

// ---- the program ----

TEST_F(RemoteDownloadTest, TheProgramCachesTheDownloadAndStartsFromItWhenTheServerIsGone) {
  // Only the iOS variant is served: the address and its mirror (the same
  // address here) fail first.
  writeFile("config/game_IOS.xml", fixture("children.xml"));
  // It answers after a second: the replay's waits of a few seconds see the
  // reply because the clock keeps to real time while it is in flight.
  server->delay("/config/game_IOS.xml", 1000);
  const std::string url = server->url("/config/game_en.xml");
  const fs::path runDir = dataDir / "program";
  const fs::path out = dataDir / "out.txt", err = dataDir / "err.txt";
  fs::create_directories(dataDir);
  auto run = [&] {
    const std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --replay '" + MOSSGATE_SOURCE_DIR +
                                "/tests/fixtures/replays/remote-config.replay' --data-dir '" + runDir.string() +
                                "' --remote-config '" + url + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const fs::path cacheFile = runDir / "documents" / "TVR2014" / ("TVR2014_" + kCacheKey);
  auto cached = [&]() -> std::optional<std::string> {
    flash::storage::DataDirectory::set(runDir);
    auto text = cachedText();
    flash::storage::DataDirectory::set(dataDir);
    return text;
  };

  ASSERT_EQ(run(), 0) << mossgate::testing::readText(out) << mossgate::testing::readText(err);
  const std::string first = mossgate::testing::readText(err);
  ASSERT_NE(first.find("remote configuration: trying"), std::string::npos)
      << "the program never used the remote configuration (does installShell() install it?)\n"
      << first;
  EXPECT_EQ(requestedPaths(), list({"/config/game_en.xml", "/config/game_en.xml", "/config/game_IOS.xml"})) << first;
  EXPECT_NE(first.find("downloaded " + server->url("/config/game_IOS.xml")), std::string::npos) << first;
  ASSERT_TRUE(fs::exists(cacheFile)) << first;
  EXPECT_EQ(cached(), fixture("children.xml"));

  server->stop();
  ASSERT_EQ(run(), 0) << mossgate::testing::readText(out) << mossgate::testing::readText(err);
  const std::string second = mossgate::testing::readText(err);
  EXPECT_NE(second.find("applied the cached copy " + kCacheKey), std::string::npos) << second;
  EXPECT_EQ(second.find("downloaded"), std::string::npos) << second;
  EXPECT_EQ(cached(), fixture("children.xml")) << "the cache survives a run without the server";
}

}  // namespace
