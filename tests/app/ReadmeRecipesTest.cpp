// The README's recipes that play a replay against the dev server, run as a
// reader would (the served folder and the replay moved to this server's
// port): the ads example plays an AdColony video, the pages example opens
// the app wall, the house ad and the exit ad, the store example writes its
// pictures. The alert example runs its command line as written, on a first
// launch and on the second, which brings the rate-me prompt too.

#include <cairo.h>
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
#include "tests/support/ReadmeText.h"
#include "tests/support/SharedConstants.h"

namespace fs = std::filesystem;

namespace {

using mossgate::testing::kSource;

using mossgate::testing::readText;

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
      if (f.is_regular_file()) writeFile(fs::relative(f.path(), served).string(), movedTo(readText(f.path()), port));
    const fs::path work = root / "work" / c.replay;
    fs::create_directories(work);
    std::ofstream(work / "recipe.replay")
        << movedTo(readText(kSource / "tests/fixtures/replays" / c.replay), port);

    // The shots land in the current directory, as for the reader.
    const std::string command = "cd '" + work.string() + "' && '" + MOSSGATE_BINARY +
                                "' --headless --replay recipe.replay --data-dir data --remote-config '" +
                                server->url("/config/game_en.xml") + "' " + c.args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    const std::string out = readText(work / "out.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << readText(work / "err.txt");
    for (auto line : c.printed) {
      if (const size_t at = line.find("PORT"); at != std::string::npos) line.replace(at, 4, port);
      EXPECT_NE(out.find(line), std::string::npos) << line << " not in\n" << out;
    }
    for (const auto& shot : c.shots) EXPECT_TRUE(fs::is_regular_file(work / shot)) << shot;
  }
}

// The share of near-white pixels (the dialog's card) in the middle third of a
// picture: the game's screens under it are dark.
double lightShareInTheMiddle(const fs::path& png) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int light = 0, all = 0;
  for (int y = h / 3; y < 2 * h / 3; ++y)
    for (int x = w / 3; x < 2 * w / 3; ++x, ++all) {
      const unsigned char* p = data + y * stride + x * 4;  // B G R A
      light += p[0] > 220 && p[1] > 220 && p[2] > 220;
    }
  cairo_surface_destroy(image);
  return all ? static_cast<double>(light) / all : -1;
}

TEST_F(ReadmeRecipes, TheAlertExampleRunsAsWrittenAndItsShotHasTheDialog) {
  const std::string section = "Device services, rate-me, sharing and purchase";
  std::vector<mossgate::testing::CodeBlock> blocks;
  for (auto& b : mossgate::testing::readmeBlocks())
    if (b.section == section) blocks.push_back(b);
  ASSERT_GE(blocks.size(), 3u) << "the settings, the command line and the replay";

  // The settings it shows are the file it runs with, the replay it shows is the one it plays.
  EXPECT_EQ(nlohmann::json::parse(blocks[0].text()),
            nlohmann::json::parse(readText(kSource / "assets/extensions/services.json")));
  std::string commandLine, replay;
  for (const auto& b : blocks) {
    for (const auto& line : b.lines)
      if (line.rfind("build/mossgate ", 0) == 0 && line.find("alert.replay") != std::string::npos) commandLine = line;
    if (b.text().find("command PLUMWICK_BASE_ALERT") != std::string::npos) replay = b.text();
  }
  ASSERT_FALSE(commandLine.empty()) << "no command line plays the alert";
  EXPECT_EQ(replay, readText(kSource / "tests/fixtures/replays/alert.replay"));

  // The command line as written, from a folder of the reader's (the tree's
  // files named whole), with a data folder and the remote address of its own.
  std::string args;
  for (const auto& word : mossgate::testing::shellWords(commandLine.substr(15)))
    args += " '" + (fs::exists(kSource / word) ? (kSource / word).string() : word) + "'";
  const fs::path work = root / "work";
  fs::create_directories(work);
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE("launch " + std::to_string(launch));
    fs::remove(work / "alert.png");
    const std::string command = "cd '" + work.string() + "' && '" + MOSSGATE_BINARY + "'" + args +
                                " --data-dir data --remote-config '" + server->url("/config/game_en.xml") +
                                "' >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readText(work / "out.txt") << readText(work / "err.txt");
    EXPECT_EQ(readText(work / "out.txt"), "PLUMWICK_BASE_ALERT = undefined\n");
    // The shot right after the command has the dialog.
    EXPECT_GT(lightShareInTheMiddle(work / "alert.png"), 0.5);
    // The dialogs of this launch: the second brings the rate-me prompt under the alert.
    int dialogs = 0;
    std::istringstream log(readText(work / "data" / "extensions.jsonl"));
    for (std::string line; std::getline(log, line);) {
      const auto j = nlohmann::json::parse(line);
      if (j.value("kind", "") == "start") dialogs = 0;
      dialogs += j.value("name", "") == "showModalYesNoDialog";
    }
    EXPECT_EQ(dialogs, launch);
  }
}

}  // namespace
