// Every reader of JSON from outside, through its real path (downloads from a
// dev server on loopback, the settings file, a replay line), given the same
// document nested once shallow and once 30 000 levels deep: the shallow one
// is taken, the deep one is refused like a failed download, and what was
// there before (the store's cache, the settings in force, the pages) stays.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Replay.h"
#include "modules/appstore/DataEvent.h"
#include "modules/appstore/DataManager.h"
#include "modules/h5/H5PageChannel.h"
#include "modules/h5/H5PagesManager.h"
#include "monetisation/ad/ExitGameAd.h"
#include "monetisation/ad/ReviveAdManager.h"
#include "platform/native/NativeExtensions.h"
#include "platform/net/URLLoader.h"
#include "shell/GameIO.h"
#include "tests/modules/PagesFixture.h"

namespace {

using flash::events::Event;
using mossgate::app::ReplayScript;
using flash::events::Listener;
using quillhaven::core::GameIO;
using quillhaven::core::ad::ExitGameAd;
using quillhaven::core::ad::ReviveAdManager;
using quillhaven::modules::appstore::DataEvent;
using quillhaven::modules::appstore::DataManager;
using quillhaven::modules::h5::H5PageChannel;
using quillhaven::modules::h5::H5PagesManager;
namespace fs = std::filesystem;

// 30 000 arrays one inside another: 60 KB.
const std::string kDeep = std::string(30000, '[') + std::string(30000, ']');
// A member's value: two levels, or kDeep.
std::string inner(bool deep) { return deep ? kDeep : "[[1]]"; }

class DeepJson : public mossgate::testing::PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    quillhaven::core::installAds();
    writeFile("wall.html", page("Wall"));
    writeFile("house.html", page("House"));
  }
  void TearDown() override {
    DataManager::reset();
    PagesFixture::TearDown();
  }
  // Serves `body` at `path`, with a remote configuration naming it as `xml` says.
  void serve(const std::string& path, const std::string& body, const std::string& xml) {
    writeFile(path.substr(1), body);
    server->clearRequests();
    remoteLoaded(xml);
  }
  // Runs until `path` has been asked for and every download has ended, then a while longer.
  void downloaded(const std::string& path) {
    EXPECT_TRUE(runUntil([&] {
      bool asked = false;
      for (const auto& r : server->requests()) asked = asked || r.rfind("GET " + path, 0) == 0;
      return asked && flash::net::URLLoader::activeCount() == 0;
    }));
    player().advance(20000);
  }
};

TEST_F(DeepJson, EveryOutsideReaderRefusesADeepDocumentAndKeepsWhatItHad) {
  struct Reader {
    const char* name;
    // The document, shallow or with a member nested 30 000 deep.
    std::function<std::string(bool deep)> document;
    // Gives the document to the reader over its real path; whether it was
    // taken. When it was not, what was there before is checked to be there still.
    std::function<bool(const std::string& doc)> takes;
  };
  const Reader readers[] = {
      {"page list",
       [&](bool deep) {
         return "{\"appWall\": {\"url\": \"" + url("/wall.html") + "\", \"extra\": " + inner(deep) + "}}";
       },
       [&](const std::string& doc) {
         quillhaven::core::resetModules();
         const size_t started = hits("html5_init").size();
         serve("/list.json", doc, "<html5 url=\"" + url("/list.json") + "\"/>");
         auto m = H5PagesManager::instance();
         m->requestChannel(H5PageChannel::APP_WALL);
         downloaded("/list.json");
         EXPECT_EQ(hits("html5_init").size(), started + 1);
         if (m->listLoaded()) return m->getChannelPage(H5PageChannel::APP_WALL) != nullptr;
         EXPECT_FALSE(m->getChannelPage(H5PageChannel::APP_WALL)) << "a refused list builds nothing";
         return false;
       }},
      {"house ad descriptor",
       [&](bool deep) {
         return "{\"w\": 300, \"h\": 250, \"url\": \"" + url("/house.html") + "\", \"extra\": " + inner(deep) + "}";
       },
       [&](const std::string& doc) {
         ReviveAdManager::reset();
         const size_t started = hits("ReviveAd_Init").size(), described = hits("ReviveAd_AdInit").size();
         serve("/ads/house.json", doc, "<revive days=\"0\" centerAd=\"" + url("/ads/house.json") + "\"/>");
         auto house = ReviveAdManager::instance();
         downloaded("/ads/house.json");
         EXPECT_EQ(hits("ReviveAd_Init").size(), started + 1);
         const bool made = house->housePage() != nullptr;
         EXPECT_EQ(hits("ReviveAd_AdInit").size(), described + (made ? 1 : 0));
         return made;
       }},
      {"exit ad descriptor",
       [&](bool deep) {
         return "{\"w\": -1, \"h\": -1, \"url\": \"" + url("/house.html") + "\", \"extra\": " + inner(deep) + "}";
       },
       [&](const std::string& doc) {
         ExitGameAd::reset();
         const size_t described = hits("ExitAd_InitAd").size();
         serve("/ads/exit.json", doc, "<revive days=\"0\" exitAd=\"" + url("/ads/exit.json") + "\"/>");
         ExitGameAd::instance().init();
         downloaded("/ads/exit.json");
         const bool made = ExitGameAd::instance().exitPage() != nullptr;
         EXPECT_EQ(hits("ExitAd_InitAd").size(), described + (made ? 1 : 0));
         return made;
       }},
      {"store data",
       [](bool deep) { return "{\"games\": [{\"name\": \"New\", \"extra\": " + inner(deep) + "}]}"; },
       [&](const std::string& doc) {
         DataManager::reset();
         // An earlier run's cache, for the start screen.
         GameIO::save(DataManager::CACHE_KEY, Value::array({Value::object({{"name", Value("Earlier")}})}), false);
         serve("/store.json", doc, "");
         remote().storeDataUrl = url("/store.json");
         std::string ended;
         auto& data = DataManager::instance();
         auto record = Listener::withToken(this, [&](Event& e) { ended = e.type(); });
         data.addEventListener(DataEvent::DATA_READY, record);
         data.addEventListener(DataEvent::DATA_ERROR, record);
         EXPECT_TRUE(runUntil([&] { return !ended.empty(); }));
         const Value cache = GameIO::load(DataManager::CACHE_KEY, false);
         if (ended == DataEvent::DATA_READY) return cache.at(0).get("name").toString() == "New";
         EXPECT_EQ(ended, DataEvent::DATA_ERROR);
         EXPECT_FALSE(data.games());
         EXPECT_EQ(cache.length(), 1u);
         EXPECT_EQ(cache.at(0).get("name").toString(), "Earlier") << "the cache is left alone";
         return false;
       }},
      {"--extensions",
       // Settings know every key and its kind: the deep value is where a number goes.
       [](bool deep) { return "{\"admob\": {\"mode\": \"scripted\", \"fillMs\": " + (deep ? kDeep : "1") + "}}"; },
       [&](const std::string& doc) {
         native::NativeExtensions::reset();
         fs::create_directories(dir);
         std::ofstream(dir / "earlier.json") << R"({"admob": {"mode": "scripted", "fillMs": 7}})";
         std::ofstream(dir / "settings.json") << doc;
         std::string error;
         EXPECT_TRUE(native::NativeExtensions::useSettingsFile((dir / "earlier.json").string(), error)) << error;
         if (native::NativeExtensions::useSettingsFile((dir / "settings.json").string(), error))
           return native::NativeExtensions::settings("admob").fillMs == 1;
         EXPECT_NE(error.find("nested too deeply (more than 8 levels)"), std::string::npos) << error.substr(0, 200);
         EXPECT_EQ(native::NativeExtensions::settings("admob").fillMs, 7) << "the settings in force stay";
         return false;
       }},
      {"replay command parameters",
       [](bool deep) { return "{\"visible\": false, \"extra\": " + inner(deep) + "}"; },
       [](const std::string& doc) {
         ReplayScript script;
         std::string error;
         if (script.parse("wait 10\ncommand PLUMWICK_SET_BANNER_AD_VISIBLE " + doc + "\n", "deep.replay", error))
           return script.size() == 2 && script.commands()[1].json == doc;
         EXPECT_EQ(error.substr(0, 200),
                   "deep.replay:2: command: the parameters are nested too deeply (more than 64 levels)");
         return false;
       }},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.takes(r.document(false))) << "the same document, shallow";
    EXPECT_FALSE(r.takes(r.document(true)));
    player().runFrames(3);
  }
}

}  // namespace
