#pragma once
// A dev server on loopback for a test, serving a fresh temporary folder, and
// a way to run the runtime's frames until the network has answered.
//
//   class MyTest : public mossgate::testing::DevServerFixture {};
//   TEST_F(MyTest, X) {
//     writeFile("config.xml", "<a/>");
//     loader->load(URLRequest::make(server->url("/config.xml")));
//     ASSERT_TRUE(runUntil([&] { return done; }));
//   }

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "platform/display/ImageDecodeQueue.h"
#include "platform/net/URLLoader.h"
#include "platform/runtime/Player.h"
#include "tools/devserver/DevServer.h"

namespace mossgate::testing {

class DevServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root = std::filesystem::temp_directory_path() /
           ("mossgate-devserver-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    flash::runtime::Player::instance().reset();
    flash::net::URLLoader::resetLimits();
    server = std::make_unique<devserver::DevServer>(root);
    server->start();
  }
  void TearDown() override {
    server->stop();
    server.reset();
    flash::net::URLLoader::resetLimits();
    std::filesystem::remove_all(root);
  }

  // Writes a file under the served folder (sub-folders made as needed).
  void writeFile(const std::string& relative, const std::string& content) {
    auto p = root / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  // Serves a copy of the example folder `example` (below the source tree),
  // its addresses of the default dev-server port moved to this server's port.
  void serveExample(const std::string& example) {
    const std::filesystem::path from = std::filesystem::path(MOSSGATE_SOURCE_DIR) / example;
    const std::string port = std::to_string(server->port());
    for (const auto& f : std::filesystem::recursive_directory_iterator(from)) {
      if (!f.is_regular_file()) continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (size_t at = text.find("127.0.0.1:8765"); at != std::string::npos; at = text.find("127.0.0.1:8765", at))
        text.replace(at + 10, 4, port);
      writeFile(std::filesystem::relative(f.path(), from).string(), text);
    }
  }

  // Runs frames, one at a time, until `done` is true or `ms` of clock time
  // passed; returns `done()`. While a transfer is in flight the clock keeps
  // to real time, so `ms` bounds the network's time as well.
  static bool runUntil(const std::function<bool()>& done, double ms = 10000) {
    auto& player = flash::runtime::Player::instance();
    const double end = player.now() + ms;
    while (!done()) {
      if (player.now() >= end) return false;
      player.runFrames(1);
    }
    return true;
  }

  // True when no transfer is in flight and no downloaded picture is being
  // decoded: what runUntil waits for before looking at loaded pictures.
  static bool picturesSettled() {
    return flash::net::URLLoader::activeCount() == 0 && flash::display::ImageDecodeQueue::instance().activeCount() == 0;
  }

  std::filesystem::path root;
  std::unique_ptr<devserver::DevServer> server;
};

}  // namespace mossgate::testing
