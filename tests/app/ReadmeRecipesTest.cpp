// The README's recipes that play a replay against the dev server, run as a
// reader would (the served folder and the replay moved to this server's
// port): the ads example plays an AdColony video, the pages example opens
// the app wall, the house ad and the exit ad, the store example writes its
// pictures.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DevServerFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = MOSSGATE_SOURCE_DIR;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `text` with the dev server's default port replaced by `port`.
std::string movedTo(std::string text, const std::string& port) {
  const std::string from = "127.0.0.1:8765";
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
    text.replace(at + 10, 4, port);
  return text;
}

class ReadmeRecipes : public mossgate::testing::DevServerFixture {};

TEST_F(ReadmeRecipes, TheReplaysOfTheReadmePlayAsTheReadmeSays) {
  struct Case {
    std::string served;  // under tests/fixtures
    std::string replay;  // under tests/fixtures/replays
    std::string args;
    std::vector<std::string> printed;  // on stdout
    std::vector<std::string> shots;
  } cases[] = {
      {"remote",
       "video-ad.replay",
       "--extensions " + (kSource / "assets/extensions/example.json").string(),
       {"PLUMWICK_SHOW_VIDEO_AD = ", "stage.adOverlay.length = 15000\n"},
       {"video-ad.png"}},
      {"pages", "pages.replay", "", {"stage.webView.location = http://127.0.0.1:PORT/pages/appwall.html\n"},
       {"appwall.png", "house.png", "exit.png"}},
      {"remote", "store.replay", "--device iphone5", {"stage.uiContainer.appStoreWindow.scrollPanel.position = "},
       {"button.png", "store.png", "store-scrolled.png"}},
  };
  const std::string port = std::to_string(server->port());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replay);
    // The served folder, afresh.
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path().filename() != "work") fs::remove_all(entry.path());
    const fs::path served = kSource / "tests/fixtures" / c.served;
    for (const auto& f : fs::recursive_directory_iterator(served))
      if (f.is_regular_file()) writeFile(fs::relative(f.path(), served).string(), movedTo(readAll(f.path()), port));
    const fs::path work = root / "work" / c.replay;
    fs::create_directories(work);
    std::ofstream(work / "recipe.replay")
        << movedTo(readAll(kSource / "tests/fixtures/replays" / c.replay), port);

    // The shots land in the current directory, as for the reader.
    const std::string command = "cd '" + work.string() + "' && '" + MOSSGATE_BINARY +
                                "' --headless --replay recipe.replay --data-dir data --remote-config '" +
                                server->url("/config/game_en.xml") + "' " + c.args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    const std::string out = readAll(work / "out.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << readAll(work / "err.txt");
    for (auto line : c.printed) {
      if (const size_t at = line.find("PORT"); at != std::string::npos) line.replace(at, 4, port);
      EXPECT_NE(out.find(line), std::string::npos) << line << " not in\n" << out;
    }
    for (const auto& shot : c.shots) EXPECT_TRUE(fs::is_regular_file(work / shot)) << shot;
  }
}

}  // namespace
