// The pages in the program itself, headless, against the dev server serving
// the pages example (tests/fixtures/pages): the corner button opens the app
// wall, a link inside it and the back key move in its history, its close
// command brings the game back; the house ad shows when no network has an
// ad; the exit ad comes on the back key once loaded.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/DevServerFixture.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> analyticsScreens(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line)["screen"]);
  return out;
}

class PagesProgram : public mossgate::testing::DevServerFixture {};

TEST_F(PagesProgram, ButtonPagesHouseAdAndExitAdInAHeadlessRun) {
  // The example folder, its addresses moved to this server's port.
  const fs::path example = fs::path(MOSSGATE_SOURCE_DIR) / "tests/fixtures/pages";
  const std::string port = std::to_string(server->port());
  for (const auto& f : fs::recursive_directory_iterator(example)) {
    if (!f.is_regular_file()) continue;
    std::string text = readAll(f.path());
    for (size_t at = text.find("127.0.0.1:8765"); at != std::string::npos; at = text.find("127.0.0.1:8765", at))
      text.replace(at + 10, 4, port);
    writeFile(fs::relative(f.path(), example).string(), text);
  }
  const fs::path work = root / "work";
  fs::create_directories(work);
  const std::string base = server->url("/pages/");
  const std::string replay =
      "# The button comes once the page list's app wall has loaded.\n"
      "until stage.uiContainer.openButton.visible true 30000\n"
      "click stage.uiContainer.openButton\n"
      "expect stage.webView.location " + base + "appwall.html\n"
      "expect stage.webView.title Quillhaven app wall\n"
      "expect stage.uiContainer.openButton.visible false\n"
      "shot " + (work / "appwall.png").string() + "\n"
      "click stage.webView.link0\n"
      "until stage.webView.location " + base + "games.html 5000\n"
      "key BACK\n"
      "expect stage.webView.location " + base + "appwall.html\n"
      "expect stage.notificationLabel undefined\n"
      "webnav appwall.html#[cmd_close]\n"
      "expect stage.webView undefined\n"
      "expect stage.uiContainer.openButton.visible true\n"
      "# No network fills: an interstitial is the house ad.\n"
      "wait 12000\n"
      "command PLUMWICK_SHOW_INTERSTITIAL_AD\n"
      "expect stage.webView.location " + base + "house.html\n"
      "shot " + (work / "house.png").string() + "\n"
      "click stage.webView.link1\n"
      "expect stage.webView undefined\n"
      "# The exit ad has loaded by now: the back key shows it, and closes it.\n"
      "wait 6000\n"
      "key BACK\n"
      "expect stage.webView.location " + base + "exit.html\n"
      "expect stage.notificationLabel undefined\n"
      "shot " + (work / "exit.png").string() + "\n"
      "key BACK\n"
      "expect stage.webView undefined\n"
      "expect stage.notificationLabel undefined\n"
      "key BACK\n"
      "expect stage.notificationLabel.value Press Again To Exit Game\n";
  std::ofstream(work / "pages.replay") << replay;

  const fs::path data = work / "data", out = work / "out.txt", err = work / "err.txt";
  const std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --device iphone5 --replay '" +
                              (work / "pages.replay").string() + "' --data-dir '" + data.string() +
                              "' --remote-config '" + server->url("/config/game_en.xml") + "' >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(out) << readAll(err);
  for (const char* shot : {"appwall.png", "house.png", "exit.png"}) EXPECT_TRUE(fs::exists(work / shot)) << shot;

  int opened = 0, closed = 0, house = 0, exitShown = 0;
  for (const auto& screen : analyticsScreens(data / "analytics.jsonl")) {
    if (screen.rfind("/html5_open/", 0) == 0) ++opened;
    if (screen.rfind("/html5_close", 0) == 0) ++closed;
    if (screen.find("adType=REVIVE") != std::string::npos) ++house;
    if (screen.rfind("/ExitAd_Show", 0) == 0) ++exitShown;
  }
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_GE(house, 1);
  EXPECT_EQ(exitShown, 1);
}

}  // namespace
