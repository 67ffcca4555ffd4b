// The pages in the program itself, headless, against the dev server serving
// the pages example (tests/fixtures/pages): the corner button opens the app
// wall, a link inside it and the back key move in its history, its close
// command brings the game back; the house ad shows when no network has an
// ad; the exit ad comes on the back key once loaded. A page list and ad
// descriptors nested far too deep are failed downloads: the program runs on
// without them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/DevServerFixture.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> analyticsScreens(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line)["screen"]);
  return out;
}

class PagesProgram : public mossgate::testing::DevServerFixture {
 protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    // The example folder, its addresses moved to this server's port.
    serveExample("tests/fixtures/pages");
    work = root / "work";
    fs::create_directories(work);
    data = work / "data";
  }
  // Runs the program headless on iPhone 5 with `replay` against the example's
  // remote configuration; "" when it passed, else its status and output.
  std::string play(const std::string& replay) {
    std::ofstream(work / "pages.replay") << replay;
    const fs::path out = work / "out.txt", err = work / "err.txt";
    const std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --device iphone5 --replay '" +
                                (work / "pages.replay").string() + "' --data-dir '" + data.string() +
                                "' --remote-config '" + server->url("/config/game_en.xml") + "' >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "ended by signal " + std::to_string(WTERMSIG(status));
    return how + "\n" + mossgate::testing::readText(out) + mossgate::testing::readText(err);
  }
  bool asked(const std::string& path) const {
    for (const auto& r : server->requests())
      if (r.rfind("GET " + path, 0) == 0) return true;
    return false;
  }
  fs::path work, data;
};

TEST_F(PagesProgram, ButtonPagesHouseAdAndExitAdInAHeadlessRun) {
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
  ASSERT_EQ(play(replay), "");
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

// The app wall pauses the game, which switches the ads off; the wall's own
// ad command still shows an ad: the house ad, above the wall.
TEST_F(PagesProgram, TheAppWallsAdCommandShowsTheHouseAdAboveIt) {
  const std::string base = server->url("/pages/");
  const std::string replay =
      "until stage.uiContainer.openButton.visible true 30000\n"
      "# The house ad has loaded by then.\n"
      "wait 12000\n"
      "click stage.uiContainer.openButton\n"
      "expect stage.webView.location " + base + "appwall.html\n"
      "expect SoundMixer.soundTransform.volume 0\n"
      "webnav appwall.html#[cmd_showad]\n"
      "expect stage.webView.location " + base + "house.html\n"
      "click stage.webView.link1\n"
      "expect stage.webView.location " + base + "appwall.html\n";
  ASSERT_EQ(play(replay), "");
  int house = 0;
  for (const auto& screen : analyticsScreens(data / "analytics.jsonl"))
    if (screen.find("adType=REVIVE") != std::string::npos) ++house;
  EXPECT_EQ(house, 2) << "one ad, told to each of the two trackers";
}

// A page list entry whose address redirects to another host: the page is
// at home where it landed, and its own exit command ends the game.
TEST_F(PagesProgram, APageRedirectedToAnotherHostEndsTheGameWithItsExitCommand) {
  const std::string landed = "http://localhost:" + std::to_string(server->port()) + "/pages/appwall.html";
  server->redirect("/redir", landed);
  writeFile("pages/list.json", "{\"appWall\": {\"url\": \"" + server->url("/redir") + "\"}}");
  const std::string replay =
      "until stage.uiContainer.openButton.visible true 30000\n"
      "click stage.uiContainer.openButton\n"
      "expect stage.webView.location " + landed + "\n"
      "webnav " + landed + "#[cmd_exitapp]\n"
      "expect stage.webView.location the game has ended before this line\n";
  ASSERT_EQ(play(replay), "");
  EXPECT_NE(mossgate::testing::readText(work / "out.txt").find("exit 0"), std::string::npos) << mossgate::testing::readText(work / "out.txt");
}

TEST_F(PagesProgram, APageListAndAdsNestedDeepAreFailedDownloadsAndTheProgramRunsOn) {
  const std::string base = server->url("/pages/");
  // 30 000 levels, 60 KB: each document is otherwise the example's own.
  const std::string deep = std::string(30000, '[') + std::string(30000, ']');
  writeFile("pages/list.json", "{\"appWall\": {\"url\": \"" + base + "appwall.html\", \"extra\": " + deep + "}}");
  writeFile("ads/house.json", "{\"w\": 300, \"h\": 250, \"url\": \"" + base + "house.html\", \"extra\": " + deep + "}");
  writeFile("ads/exit.json", "{\"w\": -1, \"h\": -1, \"url\": \"" + base + "exit.html\", \"extra\": " + deep + "}");
  const std::string replay =
      "# Well past the list's download, the house ad's load and the exit ad's.\n"
      "wait 30000\n"
      "expect stage.uiContainer.openButton undefined\n"
      "command PLUMWICK_SHOW_INTERSTITIAL_AD\n"
      "expect stage.webView undefined\n"
      "key BACK\n"
      "expect stage.webView undefined\n"
      "expect stage.notificationLabel.value Press Again To Exit Game\n";
  ASSERT_EQ(play(replay), "");
  for (const char* path : {"/pages/list.json", "/ads/house.json", "/ads/exit.json"})
    EXPECT_TRUE(asked(path)) << path << " was served";
  std::vector<std::string> screens;
  for (const auto& screen : analyticsScreens(data / "analytics.jsonl"))
    for (const char* event : {"/html5_init", "/html5_open", "/ReviveAd_Init", "/ReviveAd_AdInit", "/ExitAd_Init",
                              "/ExitAd_InitAd", "/ExitAd_Show"})
      if (screen.rfind(std::string(event) + "/", 0) == 0 || screen == event) screens.push_back(event);
  std::sort(screens.begin(), screens.end());
  EXPECT_EQ(screens, (std::vector<std::string>{"/ExitAd_Init", "/ReviveAd_Init", "/html5_init"}))
      << "each download started; none gave a page";
}

}  // namespace
