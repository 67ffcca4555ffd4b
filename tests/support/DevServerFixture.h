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
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

  // Runs frames, one at a time, until `done` is true or `realMs` of real time
  // passed; returns `done()`.
  static bool runUntil(const std::function<bool()>& done, int realMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      flash::runtime::Player::instance().runFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // leaves the cores to the server
    }
    return true;
  }

  std::filesystem::path root;
  std::unique_ptr<devserver::DevServer> server;
};

}  // namespace mossgate::testing
