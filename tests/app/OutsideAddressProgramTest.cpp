// A store document whose addresses hold a NUL ("\u0000" in its JSON), in
// the program, headless, against a dev server that records every request:
// an icon, a promotion picture and a game's link are each refused whole and
// never fetched or opened up to the NUL; a NUL in a game's id stays in its
// store page's address, escaped. The store's other icons and pictures come
// as before, so the server does see what the store fetches. A remote
// configuration address that redirects to file: fails with a line that
// names the address without the request's query (the device's id).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DevServerFixture.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

const std::string kButton = "stage.uiContainer.openButton";
const std::string kWindow = "stage.uiContainer.appStoreWindow";
const std::string kList = kWindow + ".scrollPanel.container.listContent";

class OutsideAddressProgram : public mossgate::testing::DevServerFixture {
 protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    serveExample("tests/fixtures/remote");
    work = root / "work";
    fs::create_directories(work);
  }

  // Runs the replay in the program, the remote configuration at this server;
  // returns its stderr (the runtime's log).
  std::string run(const std::string& replay) {
    std::ofstream(work / "run.replay") << replay;
    const std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --device iphone5 --replay '" +
                                (work / "run.replay").string() + "' --data-dir '" + (work / "data").string() +
                                "' --remote-config '" + server->url("/config/game_en.xml") + "' >'" +
                                (work / "out.txt").string() + "' 2>'" + (work / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    const std::string err = mossgate::testing::readText(work / "err.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mossgate::testing::readText(work / "out.txt") << err;
    return err;
  }
  bool requested(const std::string& line) const {
    const auto seen = server->requests();
    return std::find(seen.begin(), seen.end(), line) != seen.end();
  }

  fs::path work;
};

TEST_F(OutsideAddressProgram, AStoreDocumentsAddressesHoldingANulAreNeverFetchedOrOpenedCut) {
  // What a fetch or a link up to the NUL would reach is there to be had.
  writeFile("icons/cut.png", mossgate::testing::readText(root / "store/icons/tide.png"));
  writeFile("promo/cut.png", mossgate::testing::readText(root / "store/promo/tides.png"));
  auto store = nlohmann::ordered_json::parse(mossgate::testing::readText(root / "store/games.json"));
  const std::string nul(1, '\0');
  store["games"][0]["icon"] = server->url("/icons/cut.png") + nul + "/elsewhere.png";
  store["games"][0]["url"] = server->url("/links/cut") + nul + "/elsewhere";
  store["games"][1]["id"] = "1000000012" + nul + "/elsewhere";
  store["promots"][0]["image"] = server->url("/promo/cut.png") + nul + "/elsewhere.png";
  writeFile("store/games.json", store.dump());
  ASSERT_NE(mossgate::testing::readText(root / "store/games.json").find("\\u0000"), std::string::npos);

  // The logo turns the first three icons; the store shows every row's icon
  // and the first promotion; a tap on each of the first two rows opens its
  // game.
  const std::string err = run("until " + kButton + ".visible true 10000\n"
                              "wait 1500\n"
                              "click " + kButton + "\n"
                              "until " + kWindow + ".closeButton.visible true 3000\n"
                              "wait 1500\n"
                              "click " + kList + ".game0\n"
                              "wait 300\n"
                              "click " + kList + ".game1\n"
                              "wait 300\n");

  for (const char* cut : {"GET /icons/cut.png", "GET /promo/cut.png", "GET /links/cut"})
    EXPECT_FALSE(requested(cut)) << cut << " was fetched cut at the NUL";
  // The store fetched the rest as ever.
  for (const char* whole : {"GET /store/icons/tide.png", "GET /store/icons/lighthouse.png", "GET /store/promo/tides.png"})
    EXPECT_TRUE(requested(whole)) << whole << " was not fetched\n" << ::testing::PrintToString(server->requests());

  // The link holding a NUL is refused, named whole (the NUL written out),
  // and nothing of it is opened; the id's NUL stays in the store page's
  // address, escaped.
  EXPECT_NE(err.find("mossgate: navigateToURL refused '" + server->url("/links/cut") +
                     "\\x00/elsewhere' (the address holds a NUL character)"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("link recorded: " + server->url("/links/cut")), std::string::npos) << err;
  EXPECT_NE(err.find("mossgate: link recorded: https://apps.apple.com/app/id1000000012%00"), std::string::npos)
      << err;
}

TEST_F(OutsideAddressProgram, ARedirectToFileFailsWithoutTheQueryInItsLine) {
  server->redirect("/config/game_en.xml", "file:///etc/passwd");
  const std::string err = run("wait 4000\n");
  // The request did carry the device's id.
  const auto seen = server->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen[0].starts_with("GET /config/game_en.xml?")) << seen[0];
  EXPECT_NE(seen[0].find("localID="), std::string::npos) << seen[0];
  EXPECT_NE(err.find("remote configuration: " + server->url("/config/game_en.xml") +
                     " failed: Error #2048: Security sandbox violation: cannot load data from " +
                     server->url("/config/game_en.xml") + ".\n"),
            std::string::npos)
      << err;
  std::istringstream lines(err);
  int failures = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("remote configuration: ") || line.find(" failed: ") == std::string::npos) continue;
    ++failures;
    for (const char* held : {"localID", "platform=", "?"}) EXPECT_EQ(line.find(held), std::string::npos) << line;
  }
  EXPECT_GE(failures, 2) << err;
}

}  // namespace
