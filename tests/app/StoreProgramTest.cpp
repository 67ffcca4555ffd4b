// The store in the program, headless, against the fixture store on a dev
// server: the store opens over the game, its list scrolls by a drag and a
// tap on a row opens the game's page; on the next run the start screen
// (asked for by a start delay) shows the games cached by the first one and
// leaves through its play button. Screenshots at two device profiles.
//
// MOSSGATE_STORE_SHOTS=DIR keeps the screenshots in DIR.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DevServerFixture.h"
#include "tools/configrec/ConfigRec.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The printed value of `path` in a replay's output ("PATH = VALUE").
double printed(const std::string& out, const std::string& path, size_t from = 0) {
  const size_t at = out.find(path + " = ", from);
  if (at == std::string::npos) return std::nan("");
  return std::stod(out.substr(at + path.size() + 3));
}

const std::string kWindow = "stage.uiContainer.appStoreWindow";
const std::string kList = kWindow + ".scrollPanel.container.listContent";
const std::string kScreen = "stage.uiContainer.defaultInitializer";

class StoreProgram : public mossgate::testing::DevServerFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DevServerFixture::SetUp();
    // The fixture's documents, their addresses on this server.
    const fs::path remote = fs::path(MOSSGATE_SOURCE_DIR) / "tests/fixtures/remote";
    std::string here = server->url("/");
    here.pop_back();
    for (const auto& entry : fs::recursive_directory_iterator(remote)) {
      if (!entry.is_regular_file()) continue;
      std::string body = readAll(entry.path());
      const auto ext = entry.path().extension();
      if (ext == ".json" || ext == ".xml")
        for (size_t at = body.find("http://127.0.0.1:8765"); at != std::string::npos;
             at = body.find("http://127.0.0.1:8765", at + 1))
          body.replace(at, 21, here);
      writeFile(fs::relative(entry.path(), remote).string(), body);
    }
    work = root / "work";
    fs::create_directories(work);
    // The game's own record with a start delay.
    auto source = nlohmann::ordered_json::parse(readAll(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json"));
    source["startDelay"] = 3000;
    source["icon"] = {{"file", (fs::path(MOSSGATE_SOURCE_DIR) / "tests/fixtures/app-icon.png").string()}};
    const auto appId =
        mossgate::configrec::descriptorAppId(readAll(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
    const auto record = mossgate::configrec::writeRecord(mossgate::configrec::recordValues(source, work), appId);
    std::ofstream(work / "record.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    const char* keep = std::getenv("MOSSGATE_STORE_SHOTS");
    shots = keep ? fs::path(keep) : work;
    fs::create_directories(shots);
  }

  // Runs `replay` in the program; returns its output.
  std::string run(const std::string& name, const std::string& replay) {
    std::ofstream(work / (name + ".replay")) << replay;
    const fs::path out = work / (name + ".out"), err = work / (name + ".err");
    const std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --device " + GetParam() +
                                " --replay '" + (work / (name + ".replay")).string() + "' --data-dir '" +
                                (work / "data").string() + "' --config-record '" + (work / "record.bin").string() +
                                "' --remote-config '" + server->url("/config/game_en.xml") + "' >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(out) << readAll(err);
    return readAll(out);
  }
  std::string shot(const std::string& what) const {
    return "shot " + (shots / (what + "-" + GetParam() + ".png")).string() + "\n";
  }

  fs::path work, shots;
};

TEST_P(StoreProgram, TheStoreScrollsAndOpensAndTheNextStartShowsItsGames) {
  // First run: no cache yet, so the start screen leaves once the game is
  // ready; the store data comes after the remote configuration.
  const std::string first =
      run("first",
          "until stage.uiContainer.defaultInitializer undefined 10000\n"
          "wait 4000\n"
          "command PLUMWICK_OPEN_APP_STORE\n"
          "until " +
              kWindow +
              ".closeButton.visible true 3000\n"
              "wait 1500\n" +
              shot("store") + "print " + kWindow +
              ".scrollPanel.container.y\n"
              "click " +
              kList +
              ".game0\n"
              "drag " +
              kList + ".game0 " + kWindow +
              ".title\n"
              "print " +
              kWindow +
              ".scrollPanel.position\n"
              "wait 600\n"
              "print " +
              kWindow +
              ".scrollPanel.container.y\n"
              "print " +
              kWindow + ".scrollPanel.maxPosition\n" + shot("store-scrolled") + "click " + kWindow +
              ".closeButton\n"
              "wait 700\n"
              "expect " +
              kWindow + ".visible false\n");
  EXPECT_EQ(printed(first, kWindow + ".scrollPanel.container.y"), 0);
  EXPECT_GT(printed(first, kWindow + ".scrollPanel.position"), 0);
  const size_t settled = first.find(kWindow + ".scrollPanel.container.y", first.find(".scrollPanel.position"));
  EXPECT_EQ(printed(first, kWindow + ".scrollPanel.container.y", settled),
            -printed(first, kWindow + ".scrollPanel.maxPosition"));
  const std::string analytics = readAll(work / "data" / "analytics.jsonl");
  EXPECT_NE(analytics.find("/AppStore2_Open/"), std::string::npos);
  EXPECT_NE(analytics.find("/AppStore2_ShowApp/"), std::string::npos);
  EXPECT_NE(analytics.find("name=Lantern Lane"), std::string::npos);
  EXPECT_NE(analytics.find("/AppStore2_Close/"), std::string::npos);

  // Second run: the start screen shows the cached games and waits for its play button.
  const std::string second = run("second",
                                 "frames 2\n"
                                 "print " +
                                     kScreen +
                                     ".gameList.numChildren\n"
                                     "wait 2000\n" +
                                     shot("start") + "until " + kScreen +
                                     ".playButton.visible true 10000\n"
                                     "wait 1200\n" +
                                     shot("start-ready") + "click " + kScreen +
                                     ".playButton\n"
                                     "expect " +
                                     kScreen + " undefined\n");
  EXPECT_EQ(printed(second, kScreen + ".gameList.numChildren"), 5);
  EXPECT_TRUE(fs::exists(shots / (std::string("start-") + GetParam() + ".png")));
}

INSTANTIATE_TEST_SUITE_P(Devices, StoreProgram, ::testing::Values("iphone5", "ipad"));

}  // namespace
