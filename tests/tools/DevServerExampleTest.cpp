// The README's dev-server example holds: the folder it serves has the files
// its addresses name, and the server's default port is the one of the
// built-in record's remote address.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/GameConfig.h"
#include "shell/GameRemoteConfig.h"
#include "shell/remote/XmlDocument.h"
#include "tools/devserver/DevServer.h"

namespace fs = std::filesystem;
using mossgate::devserver::DevServer;
using quillhaven::core::GameConfig;
using quillhaven::core::GameRemoteConfig;

namespace {

const fs::path kSource = MOSSGATE_SOURCE_DIR;
const std::string kLocal = "http://127.0.0.1:";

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

// The word of `text` at `at`: up to white space, a backtick or a parenthesis.
std::string wordAt(const std::string& text, size_t at) {
  return text.substr(at, text.find_first_of(" \t\n`()", at) - at);
}

// Checks that `url` is on the server's default port and names a
// configuration document under `served`.
void expectServed(const std::string& url, const fs::path& served) {
  ASSERT_EQ(url.rfind(kLocal, 0), 0u) << url;
  const size_t slash = url.find('/', kLocal.size());
  ASSERT_NE(slash, std::string::npos) << url;
  EXPECT_EQ(url.substr(kLocal.size(), slash - kLocal.size()), std::to_string(DevServer::kDefaultPort)) << url;
  const fs::path file = served / url.substr(slash + 1);
  ASSERT_TRUE(fs::is_regular_file(file)) << url << ": no " << file;
  EXPECT_TRUE(GameRemoteConfig::expectedDocument(readText(file))) << file << " is not a configuration document";
}

TEST(DevServerExample, TheReadmeServesWhatTheRecordAndTheExampleAskFor) {
  const std::string section = readmeSection("Services and the dev server");
  ASSERT_FALSE(section.empty()) << "README.md has no dev-server section";

  const std::string command = "\nbuild/devserver ";
  const size_t at = section.find(command);
  ASSERT_NE(at, std::string::npos) << "no example command line:\n" << section;
  const fs::path served = kSource / wordAt(section, at + command.size());
  ASSERT_TRUE(fs::is_directory(served)) << served;

  // Every address of the example.
  int urls = 0;
  for (size_t p = section.find(kLocal); p != std::string::npos; p = section.find(kLocal, p + 1), ++urls)
    expectServed(wordAt(section, p), served);
  EXPECT_GE(urls, 2) << "the example names the record's address and another one";

  // The built-in record's address, which the example relies on.
  GameConfig::useEmbeddedRecord();
  const auto remote = GameConfig::instance().remoteConfigUrl;
  GameConfig::useNoRecord();
  ASSERT_TRUE(remote);
  expectServed(*remote, served);
  EXPECT_NE(section.find(*remote), std::string::npos) << "the README names the record's address " << *remote;
}

}  // namespace
