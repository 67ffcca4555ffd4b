// The README's dev-server example holds: the folder it serves has the files
// its addresses name, and the server's default port is the one of the
// built-in record's remote address.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "shell/GameRemoteConfig.h"
#include "shell/remote/XmlDocument.h"
#include "tools/devserver/DevServer.h"

namespace fs = std::filesystem;
using mossgate::devserver::DevServer;
using quillhaven::core::GameRemoteConfig;

namespace {

const fs::path kSource = MOSSGATE_SOURCE_DIR;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The README section under `heading`, up to the next one.
std::string readmeSection(const std::string& heading) {
  const std::string text = readText(kSource / "README.md");
  const size_t at = text.find("\n## " + heading + "\n");
  if (at == std::string::npos) return "";
  const size_t end = text.find("\n## ", at + 1);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

const std::regex kLocalUrl(R"(http://127\.0\.0\.1:(\d+)(/[^\s`)]+))");

// Checks that `url` is on the default port and names a configuration
// document under `served`.
void expectServed(const std::string& url, const fs::path& served) {
  std::smatch m;
  ASSERT_TRUE(std::regex_match(url, m, kLocalUrl)) << url;
  EXPECT_EQ(std::stoi(m[1]), DevServer::kDefaultPort) << url;
  const fs::path file = served / m[2].str().substr(1);
  ASSERT_TRUE(fs::is_regular_file(file)) << url << ": no " << file;
  EXPECT_TRUE(GameRemoteConfig::expectedDocument(readText(file))) << file << " is not a configuration document";
}

TEST(DevServerExample, TheReadmeServesWhatTheRecordAndTheExampleAskFor) {
  const std::string section = readmeSection("Services and the dev server");
  ASSERT_FALSE(section.empty()) << "README.md has no dev-server section";

  std::smatch m;
  ASSERT_TRUE(std::regex_search(section, m, std::regex(R"(build/devserver (tests/\S+))"))) << section;
  const fs::path served = kSource / m[1].str();
  ASSERT_TRUE(fs::is_directory(served)) << served;

  // Every address of the example.
  int urls = 0;
  for (std::sregex_iterator it(section.begin(), section.end(), kLocalUrl), end; it != end; ++it, ++urls)
    expectServed(it->str(), served);
  EXPECT_GE(urls, 2) << "the example names the record's address and another one";

  // The record's address, which the example relies on.
  const auto record = nlohmann::json::parse(readText(kSource / "assets/config/record.json"));
  const std::string remote = record.at("remoteConfigUrl").get<std::string>();
  expectServed(remote, served);
  EXPECT_NE(section.find(remote), std::string::npos) << "the README names the record's address " << remote;
}

}  // namespace
