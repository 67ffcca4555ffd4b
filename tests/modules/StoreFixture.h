#pragma once
// The runtime and shell the store's views stand on: a dev server serving
// tests/fixtures/remote/store (its addresses pointed at the server), an
// iPhone 5 screen (1136 x 640) showing the 700 x 480 stage, the shell's
// symbol library, a system manager, and the analytics events and links sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/appstore/DataEvent.h"
#include "modules/appstore/DataManager.h"
#include "modules/appstore/UIData.h"
#include "platform/display/MovieClip.h"
#include "platform/net/NavigateToURL.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameResourceManager.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "tests/support/DevServerFixture.h"

namespace mossgate::testing {

class StoreFixture : public DevServerFixture {
 protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    using namespace quillhaven::core;
    namespace fs = std::filesystem;
    dataDir = root.parent_path() / (root.filename().string() + "-data");
    fs::remove_all(dataDir);
    flash::storage::DataDirectory::set(dataDir);
    TimerUtil::reset();
    ShellHooks::reset();
    GameRemoteConfig::reset();
    quillhaven::modules::appstore::DataManager::reset();
    quillhaven::modules::appstore::UIData::reset();
    GameUtils::reset();
    GameConfig::useEmbeddedRecord();
    GameConfig::instance().remoteConfigUrl.reset();
    useScreen(1136, 640, "landscape");
    GameResourceManager::reset();
    GameResourceManager::setConfig({});
    GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_TRUE(GameResourceManager::instance().isLoaded());
    flash::net::clearNavigatedURLs();
    ShellHooks::sendEvent = [this](const std::string& name, const flash::Value& data, bool toGame, bool) {
      std::string line = name;
      if (data.isObject()) line += " " + data.get("name").toString() + " " + data.get("id").toString();
      if (!toGame) line += " (not to the game tracker)";
      sent.push_back(line);
    };
    // The fixture's addresses name the dev server's default port.
    const fs::path store = fs::path(MOSSGATE_SOURCE_DIR) / "tests/fixtures/remote/store";
    for (const auto& entry : fs::recursive_directory_iterator(store)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      std::string body = s.str();
      if (entry.path().extension() == ".json") body = pointed(body);
      writeFile("store/" + fs::relative(entry.path(), store).string(), body);
    }
  }
  void TearDown() override {
    using namespace quillhaven::core;
    quillhaven::modules::appstore::DataManager::reset();
    quillhaven::modules::appstore::UIData::reset();
    GameRemoteConfig::reset();
    GameSystemManager::reset();
    // The command method the system manager put on every clip goes too.
    quillhaven::core::GameOpenAPI::reset();
    GameResourceManager::reset();
    ShellHooks::reset();
    TimerUtil::reset();
    GameUtils::reset();
    GameInfo::reset();
    GameConfig::useEmbeddedRecord();
    flash::net::clearNavigatedURLs();
    flash::system::DeviceProfile::named("desktop").apply();
    flash::storage::DataDirectory::reset();
    std::filesystem::remove_all(dataDir);
    DevServerFixture::TearDown();
  }

  // A fresh stage on a screen of w x h pixels, the game's root and the system manager on it.
  void useScreen(int w, int h, const char* aspectRatio, int density = 0) {
    auto p = flash::system::DeviceProfile::named("iphone5");
    p.screenWidth = w;
    p.screenHeight = h;
    useDevice(p, aspectRatio, density);
  }
  // The same on a device of its own (DeviceProfile::named), held landscape.
  void useDevice(const flash::system::DeviceProfile& p, const char* aspectRatio, int density = 0) {
    using namespace quillhaven::core;
    GameInfo::reset();
    p.apply();
    flash::runtime::Player::Options o;
    o.screenWidth = p.screenWidth;
    o.screenHeight = p.screenHeight;
    flash::runtime::Player::instance().reset(o);
    flash::runtime::Player::instance().setRoot(std::make_shared<flash::display::MovieClip>());
    GameConfig::instance().aspectRatio = aspectRatio;
    GameInfo::init(flash::runtime::Player::instance().stage(), aspectRatio, "showAll");
    if (density) GameInfo::densityScale = density;
    GameSystemManager::init();
  }

  std::string pointed(std::string text) const {
    const std::string from = "http://127.0.0.1:8765";
    std::string to = server->url("/");
    to.pop_back();
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }

  // Downloads the store document at `path` (the fixture's by default); true
  // when it ended in "dataReady".
  bool loadStore(const std::string& path = "/store/games.json") {
    using quillhaven::modules::appstore::DataEvent;
    using quillhaven::modules::appstore::DataManager;
    auto& config = quillhaven::core::GameRemoteConfig::instance();
    config.storeDataUrl = server->url(path);
    std::string got;
    auto& data = DataManager::instance();
    // A data manager made before (by the store module) waits for the remote configuration.
    config.dispatchEvent(std::make_shared<flash::events::Event>(flash::events::Event::COMPLETE));
    auto record = flash::events::Listener::withToken(this, [&](flash::events::Event& e) { got = e.type(); });
    data.addEventListener(DataEvent::DATA_READY, record);
    data.addEventListener(DataEvent::DATA_ERROR, record);
    runUntil([&] { return !got.empty(); });
    data.removeEventListener(DataEvent::DATA_READY, record);
    data.removeEventListener(DataEvent::DATA_ERROR, record);
    return got == DataEvent::DATA_READY;
  }

  // How many requests the server saw for `path`.
  int requestsFor(const std::string& path) const {
    int n = 0;
    for (const auto& r : server->requests())
      if (r.find(" " + path) != std::string::npos) ++n;
    return n;
  }

  static void wait(double ms) { flash::runtime::Player::instance().advance(ms); }

  std::filesystem::path dataDir;
  std::vector<std::string> sent;
};

}  // namespace mossgate::testing
