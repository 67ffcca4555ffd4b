// The store in the program, headless, against the fixture store on a dev
// server: the open button shows the store logo and opens the store over the
// paused game (the game goes on when it closes), the list scrolls by a slow
// drag and a fling, a tap on a row opens the game's page, the logo and the
// promotions turn; the game's open-store command opens it too. On the next
// run the start screen (asked for by a start delay) shows the games cached
// by the first one and leaves through its play button. A store logo the game
// hid before the button was made stays hidden. Screenshots at two device
// profiles.
//
// MOSSGATE_STORE_SHOTS=DIR keeps the screenshots in DIR.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DevServerFixture.h"
#include "tests/support/GameRecord.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

// The printed value of `path` in a replay's output ("PATH = VALUE").
double printed(const std::string& out, const std::string& path, size_t from = 0) {
  const size_t at = out.find(path + " = ", from);
  if (at == std::string::npos) return std::nan("");
  return std::stod(out.substr(at + path.size() + 3));
}

// The box around a picture's pixels of the start screen's full ring (orange, 0xFF9900).
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, pixels = 0;
};
Box orangeBox(const fs::path& png) {
  Box box;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    const auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
        if (r < 230 || g < 130 || g > 175 || b > 40) continue;
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
        ++box.pixels;
      }
  }
  cairo_surface_destroy(image);
  return box;
}

// A replay of these lines.
std::string lines(std::initializer_list<std::string> l) {
  std::string out;
  for (const auto& line : l) out += line + "\n";
  return out;
}

const std::string kWindow = "stage.uiContainer.appStoreWindow";
const std::string kList = kWindow + ".scrollPanel.container.listContent";
const std::string kScreen = "stage.uiContainer.defaultInitializer";
const std::string kButton = "stage.uiContainer.openButton";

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
      std::string body = mossgate::testing::readText(entry.path());
      const auto ext = entry.path().extension();
      if (ext == ".json" || ext == ".xml")
        for (size_t at = body.find("http://127.0.0.1:8765"); at != std::string::npos;
             at = body.find("http://127.0.0.1:8765", at + 1))
          body.replace(at, 21, here);
      writeFile(fs::relative(entry.path(), remote).string(), body);
    }
    // Four more games, so that the list is longer than a line and the window
    // on every profile.
    auto store = nlohmann::ordered_json::parse(mossgate::testing::readText(root / "store/games.json"));
    for (int i = 1; i <= 4; ++i) {
      auto game = store["games"][i];
      game["name"] = game["name"].get<std::string>() + " II";
      game["id"] = "20000000" + std::to_string(i);
      store["games"].push_back(game);
    }
    writeFile("store/games.json", store.dump());
    work = root / "work";
    fs::create_directories(work);
    writeRecord("record.bin", "landscape");
    const char* keep = std::getenv("MOSSGATE_STORE_SHOTS");
    shots = keep ? fs::path(keep) : work;
    fs::create_directories(shots);
  }

  // The game's own record with a start delay, for a stage of that aspect ratio.
  void writeRecord(const std::string& name, const std::string& aspectRatio) {
    mossgate::testing::writeGameRecord(work / name, [&](auto& source) {
      source["startDelay"] = 3000;
      source["aspectRatio"] = aspectRatio;
      source["icon"] = {{"file", (fs::path(MOSSGATE_SOURCE_DIR) / "tests/fixtures/app-icon.png").string()}};
    });
  }

  // Runs `replay` in the program on the record `record` (in the work folder); returns its output.
  std::string run(const std::string& name, const std::string& replay, const std::string& record = "record.bin") {
    std::ofstream(work / (name + ".replay")) << replay;
    const fs::path out = work / (name + ".out"), err = work / (name + ".err");
    const std::string command = std::string("'") + MOSSGATE_BINARY + "' --headless --device " + GetParam() +
                                " --replay '" + (work / (name + ".replay")).string() + "' --data-dir '" +
                                (work / "data").string() + "' --config-record '" + (work / record).string() +
                                "' --remote-config '" + server->url("/config/game_en.xml") + "' >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    lastErr = mossgate::testing::readText(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mossgate::testing::readText(out) << lastErr;
    return mossgate::testing::readText(out);
  }
  std::string shot(const std::string& what) const {
    return "shot " + (shots / (what + "-" + GetParam() + ".png")).string() + " screen";
  }

  fs::path work, shots;
  std::string lastErr;  // the last run's stderr: the runtime's log
};

TEST_P(StoreProgram, TheStoreScrollsAndOpensAndTheNextStartShowsItsGames) {
  // First run: no cache yet, so the start screen leaves once the game is
  // ready; the store data comes after the remote configuration, and with it
  // the open button (the page list's address does not answer, so the store
  // is the module it opens).
  const std::string W = kWindow, L = kList, P = kWindow + ".scrollPanel";
  const std::string first = run(
      "first",
      lines({"until " + kScreen + " undefined 10000", "until " + kButton + ".visible true 10000", "wait 1500",
             shot("button"), "print " + kButton + ".appStoreLogo.shownIndex", "wait 7000",
             "print " + kButton + ".appStoreLogo.shownIndex", "expect SoundMixer.soundTransform.volume 1",
             "click " + kButton, "expect " + kButton + ".visible false", "expect SoundMixer.soundTransform.volume 0",
             "until " + W + ".closeButton.visible true 3000", "wait 1500", shot("store"),
             "print " + W + ".promotPanel.shownIndex", "print " + P + ".container.y", "click " + L + ".game0",
             // A slow drag (from the panel's centre up to the first row's,
             // held past a sample): the list follows and stays.
             "press " + P, "move " + L + ".game0", "wait 600", "release", "print " + P + ".position", "wait 600",
             "print " + P + ".container.y",
             // A quick one flies on to the end.
             "drag " + P + " " + W + ".title", "print " + P + ".position", "wait 800", "print " + P + ".container.y",
             "print " + P + ".maxPosition", shot("store-scrolled"), "wait 6000",
             "print " + W + ".promotPanel.shownIndex",
             // Closing: the game goes on once the window has gone.
             "click " + W + ".closeButton", "wait 300", "expect SoundMixer.soundTransform.volume 0", "wait 400",
             "expect SoundMixer.soundTransform.volume 1", "expect " + W + ".visible false",
             "expect " + kButton + ".visible true",
             // The game's open-store command opens it too.
             "command PLUMWICK_OPEN_APP_STORE", "until " + W + ".closeButton.visible true 3000",
             "expect SoundMixer.soundTransform.volume 0", "click " + W + ".closeButton", "wait 700",
             "expect SoundMixer.soundTransform.volume 1"}));
  const auto values = [&](const std::string& path) {
    std::vector<double> v;
    for (size_t at = first.find(path + " = "); at != std::string::npos; at = first.find(path + " = ", at + 1))
      v.push_back(printed(first, path, at));
    return v;
  };
  // The logo and the promotions turn every 7000 ms.
  EXPECT_EQ(values(kButton + ".appStoreLogo.shownIndex"), (std::vector<double>{0, 1}));
  EXPECT_EQ(values(W + ".promotPanel.shownIndex"), (std::vector<double>{0, 1}));
  const auto position = values(P + ".position"), y = values(P + ".container.y");
  ASSERT_EQ(position.size(), 2u);
  ASSERT_EQ(y.size(), 3u);
  const double max = printed(first, P + ".maxPosition");
  EXPECT_EQ(y[0], 0) << "the list opens at its start";
  EXPECT_GT(position[0], 0) << "a slow drag moves the list";
  EXPECT_LT(position[0], max);
  EXPECT_EQ(y[1], -position[0]) << "and it stays where it was let go";
  EXPECT_GT(position[1], max) << "a fling flies past the end";
  EXPECT_EQ(y[2], -max) << "and settles there";
  // The tap on the first row opened its store page.
  EXPECT_NE(lastErr.find(std::string("mossgate: link recorded: https://apps.apple.com/app/id1000000011")),
            std::string::npos)
      << lastErr;
  const std::string analytics = mossgate::testing::readText(work / "data" / "analytics.jsonl");
  EXPECT_NE(analytics.find("/AppStore2_Open/"), std::string::npos);
  EXPECT_NE(analytics.find("/AppStore2_ShowApp/"), std::string::npos);
  EXPECT_NE(analytics.find("name=Lantern Lane"), std::string::npos);
  EXPECT_NE(analytics.find("/AppStore2_Close/"), std::string::npos);

  // Second run: the start screen shows the cached games and waits for its play button.
  const std::string second =
      run("second", lines({"frames 2", "print " + kScreen + ".gameList.numChildren", "wait 2000", shot("start"),
                           "until " + kScreen + ".playButton.visible true 10000", "wait 1200", shot("start-ready"),
                           "click " + kScreen + ".playButton", "expect " + kScreen + " undefined"}));
  EXPECT_EQ(printed(second, kScreen + ".gameList.numChildren"), 5);
  EXPECT_TRUE(fs::exists(shots / (std::string("start-") + GetParam() + ".png")));
  // The full ring (orange) is centred across the device's screen, and at the
  // height the icon slid up to above the tiles, whatever bars the stage has
  // beside or under it.
  struct Place {
    std::string device;
    double x, y;
  };
  // iPhone 5: 1136 x 640, density 2, ring 192 px; iPad: 1024 x 768, density 1, ring 230 px.
  const Place places[] = {{"iphone5", 568, 320 - 96 - 2 * 50}, {"ipad", 512, 384 - 115 - 50}};
  for (const auto& p : places) {
    if (p.device != GetParam()) continue;
    const auto ring = orangeBox(shots / (std::string("start-ready-") + GetParam() + ".png"));
    ASSERT_GT(ring.pixels, 100) << "no ring in the picture";
    EXPECT_NEAR((ring.x0 + ring.x1) / 2.0, p.x, 2);
    EXPECT_NEAR((ring.y0 + ring.y1) / 2.0, p.y, 2);
  }
}

// A record that asks for a portrait stage turns the device upright, as a
// phone shows a portrait app: the screen (and its picture) is the device's
// held upright, and the start screen shows the six games the first run
// cached in two rows of three, under the icon, with the play button under
// them, all on the screen; the play button takes the player into the game.
TEST_P(StoreProgram, APortraitRecordTurnsTheDeviceUpright) {
  // The first run caches the store's first six games.
  run("fill", lines({"until " + kButton + ".visible true 10000", "wait 500"}));
  writeRecord("portrait.bin", "portrait");
  const std::string out =
      run("portrait",
          lines({"frames 2", "print stage.fullScreenWidth", "print stage.fullScreenHeight",
                 "print " + kScreen + ".gameList.numChildren", "until " + kScreen + ".playButton.visible true 10000",
                 "wait 1200", shot("start-portrait"), "click " + kScreen + ".playButton",
                 "expect " + kScreen + " undefined"}),
          "portrait.bin");
  struct Upright {
    std::string device;
    int width, height, density;
    double ring;  // the ring's diameter in pixels
  };
  // iPhone 5: 640 x 1136, density 2; iPad: 768 x 1024, density 1.
  const Upright devices[] = {{"iphone5", 640, 1136, 2, 192}, {"ipad", 768, 1024, 1, 230}};
  for (const auto& d : devices) {
    if (d.device != GetParam()) continue;
    EXPECT_EQ(printed(out, "stage.fullScreenWidth"), d.width);
    EXPECT_EQ(printed(out, "stage.fullScreenHeight"), d.height);
    EXPECT_EQ(printed(out, kScreen + ".gameList.numChildren"), 6);
    const fs::path picture = shots / (std::string("start-portrait-") + GetParam() + ".png");
    cairo_surface_t* image = cairo_image_surface_create_from_png(picture.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(image), d.width);
    EXPECT_EQ(cairo_image_surface_get_height(image), d.height);
    cairo_surface_destroy(image);
    // The full ring, across the middle of the upright screen, slid up over the tiles.
    const auto ring = orangeBox(picture);
    ASSERT_GT(ring.pixels, 100) << "no ring in the picture";
    EXPECT_NEAR((ring.x0 + ring.x1) / 2.0, d.width / 2.0, 2);
    EXPECT_NEAR((ring.y0 + ring.y1) / 2.0, static_cast<int>(d.height / 2.0 - d.ring / 2 - 30 * d.density), 2);
  }
}

// The game hides the store logo before the remote configuration (held back
// by the server) has made the button: the button comes hidden, and shows
// when the game asks for it.
TEST_P(StoreProgram, ALogoHiddenBeforeTheButtonIsMadeStaysHidden) {
  server->delay("/config/game_en.xml", 3000);
  // The button's path is there only once it is in the shell's container.
  run("hidden", lines({"frames 5", "command PLUMWICK_HIDE_APP_STORE_LOGO", "expect " + kButton + " undefined",
                       "until " + kButton + ".visible false 15000", "wait 1500", shot("button-hidden"),
                       "expect " + kButton + ".visible false", "command PLUMWICK_SHOW_APP_STORE_LOGO",
                       "expect " + kButton + ".visible true", "wait 500", shot("button-shown")}));
}

INSTANTIATE_TEST_SUITE_P(Devices, StoreProgram, ::testing::Values("iphone5", "ipad"));

}  // namespace
