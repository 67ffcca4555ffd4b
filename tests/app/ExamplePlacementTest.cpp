// What the README's examples lay over the game leaves everything the game
// needs free, on the desktop device they run on (`make play`):
//
// - the AdMob banner of the example extensions file
//   (assets/extensions/example.json), at the place the game's record gives
//   it: the whole game plays through from the screen while it shows, and
//   its rectangle, as the program lays it out, meets none of the game's
//   controls on any screen (the title, the instructions, every scene, the
//   end);
// - the on-screen keys of the keys example's record
//   (tests/fixtures/input/record.json): they show on the screens where they
//   are clear of the buttons (the title's, TitleKeysTest) and are hidden in
//   the rooms, whose bar and inventory strip fill the bottom of the stage
//   where the keys stand; the whole game plays through with them.
//
// Each run writes screenshots (MOSSGATE_PLACEMENT_SHOTS=DIR keeps them).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/game/GameFixture.h"
#include "tests/support/SharedConstants.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/TextFile.h"
#include "tools/configrec/ConfigRec.h"

namespace fs = std::filesystem;
using flash::geom::Rectangle;

namespace {

using mossgate::testing::readText;

using mossgate::testing::kSource;

// The printed value of `path` in a replay's output ("PATH = VALUE").
double printed(const std::string& out, const std::string& path) {
  const size_t at = out.find(path + " = ");
  if (at == std::string::npos) return std::nan("");
  return std::stod(out.substr(at + path.size() + 3));
}

bool overlap(const Rectangle& a, const Rectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string describe(const Rectangle& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
         std::to_string(r.height) + ")";
}

// The whole-game replay with `lines` put in after the first line that
// starts with each key (in the order given). What is put in takes no time:
// the replay's clock checks count on its steps' timing.
std::string wholeGameWith(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string replay = readText(kSource / "tests/fixtures/replays/whole-game.replay");
  size_t from = 0;
  for (const auto& [after, add] : lines) {
    const size_t at = replay.find("\n" + after, from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the whole-game replay has no line " << after;
      continue;
    }
    const size_t end = replay.find('\n', at + 1) + 1;
    replay.insert(end, add);
    from = end + add.size() - 1;
  }
  return replay;
}

class ExamplePlacement : public mossgate::testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    work = mossgate::testing::makeFreshDir("placement");
    const char* keep = std::getenv("MOSSGATE_PLACEMENT_SHOTS");
    shots = keep ? fs::path(keep) : work;
    fs::create_directories(shots);
  }
  void TearDown() override {
    fs::remove_all(work);
    GameFixture::TearDown();
  }

  // Runs the replay headless on the desktop device, in the work folder,
  // with `args`; returns its exit status (the output in `out`, the log in `err`).
  int run(const std::string& replay, const std::string& args) {
    std::ofstream(work / "run.replay") << replay;
    const std::string command = "cd '" + work.string() + "' && '" + MOSSGATE_BINARY +
                                "' --headless --replay run.replay --data-dir data " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    out = readText(work / "out.txt");
    err = readText(work / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string shot(const std::string& name) const { return "shot " + (shots / name).string() + " screen\n"; }

  // Every control of the game on every screen, in stage units, as the
  // game's own movie lays them out: the named children of the main timeline
  // that show (hotspots, the bar's buttons, the clock, items, the screens'
  // buttons); a clip of them with named children of its own (a lock, a prop,
  // an animation with a drop area, the inventory strip) stands for those:
  // its buttons, its item, its drop area, its moving part, the strip and its
  // arrows (its frame and decoration may lie under a banner). Left out: the
  // fade curtain over the whole stage, the click ripple and the pointer
  // hand, which take no input of their own, and the pause overlay (shown
  // only while paused, when nothing else of the game is used).
  struct Control {
    std::string screen, name;
    Rectangle at;
  };
  std::vector<Control> controls() {
    std::vector<Control> all;
    const auto named = [](const flash::display::DisplayObject& o) {
      std::vector<flash::display::DisplayObjectPtr> out;
      if (const auto* c = dynamic_cast<const flash::display::DisplayObjectContainer*>(&o))
        for (int i = 0; i < c->numChildren(); ++i) {
          auto child = c->getChildAt(i);
          if (!child->name().starts_with("instance") && child->visible()) out.push_back(child);
        }
      return out;
    };
    const auto collect = [&](const std::string& screen) {
      auto stage = player().stage();
      for (const auto& child : named(*root)) {
        const std::string name = child->name();
        if (name == "black_mc" || name == "effect_mc" || name == "hand" || name == "pauseMc") continue;
        const auto parts = named(*child);
        if (parts.empty()) all.push_back({screen, name, child->getBounds(stage.get())});
        for (const auto& part : parts) all.push_back({screen, name + "." + part->name(), part->getBounds(stage.get())});
      }
    };
    show("start");
    for (int i = 0; i < 600 && !clip("playbtn")->visible(); ++i) player().runFrames(1);
    EXPECT_TRUE(clip("playbtn")->visible());
    collect("start");
    show("inst");
    player().runFrames(1);
    collect("inst");
    startPlay();
    for (int n = 1; n <= 30; ++n) {
      const std::string scene = "p" + std::to_string(n);
      root->gotoAndStop(flash::Value(scene));
      player().runFrames(1);
      EXPECT_EQ(root->currentLabel(), scene);
      collect(scene);
    }
    root->gover_fun();
    for (int i = 0; i < 300 && root->currentLabel() != "gover"; ++i) player().runFrames(1);
    EXPECT_EQ(root->currentLabel(), "gover");
    advance(1000);
    collect("gover");
    return all;
  }

  fs::path work, shots;
  std::string out, err;
};

TEST_F(ExamplePlacement, TheExampleFilesBannerCoversNothingTheGameNeeds) {
  const std::string replay =
      "# The banner comes a few seconds after the start, before the title's play button.\n"
      "until stage.adBanner.network AdMob 20000\n"
      "print stage.adBanner.x\nprint stage.adBanner.y\nprint stage.adBanner.width\nprint stage.adBanner.height\n" +
      wholeGameWith({{"until root.playbtn.visible true", shot("banner-title.png")},
                     {"until root.currentLabel p1", ""},
                     {"wait 800", shot("banner-room1.png")},
                     {"shot gameover.png", shot("banner-gameover.png")}}) +
      "expect stage.adBanner.network AdMob\n";
  // The whole game, every control used at its centre, with the banner on.
  ASSERT_EQ(run(replay, "--extensions '" + (kSource / "assets/extensions/example.json").string() + "'"), 0)
      << out << err;
  const Rectangle banner{printed(out, "stage.adBanner.x"), printed(out, "stage.adBanner.y"),
                         printed(out, "stage.adBanner.width"), printed(out, "stage.adBanner.height")};
  // A tablet's banner (the desktop's screen counts as one): 728 x 90 points
  // at 1 pixel a point, on a stage shown at twice its size.
  EXPECT_GE(banner.width, 364);
  EXPECT_GE(banner.height, 45);
  for (const char* picture : {"banner-title.png", "banner-room1.png", "banner-gameover.png"})
    EXPECT_TRUE(fs::exists(shots / picture)) << picture;

  // Nothing the game needs lies under it, on any screen.
  const auto all = controls();
  EXPECT_GT(all.size(), 300u);
  for (const auto& c : all)
    EXPECT_FALSE(overlap(c.at, banner)) << c.screen << ": " << c.name << " " << describe(c.at)
                                        << " under the banner " << describe(banner);
  // The place given to the banner is what keeps it clear: the old one, at
  // the bottom centre, lay over the title's play button and the strip.
  const Rectangle bottomCentre{(700 - banner.width) / 2, 480 - banner.height, banner.width, banner.height};
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Control& c) { return overlap(c.at, bottomCentre); }));
}

TEST_F(ExamplePlacement, TheKeysExamplesKeysLeaveTheRoomsControlsFree) {
  const std::string appId = mossgate::configrec::descriptorAppId(readText(kSource / "assets/application.xml"));
  const auto source = nlohmann::ordered_json::parse(readText(kSource / "tests/fixtures/input/record.json"));
  const auto record = mossgate::configrec::writeRecord(mossgate::configrec::recordValues(source, kSource / "assets/config"), appId);
  std::ofstream(work / "keys.rec", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  const std::string keys = "stage.uiContainer.gameKeyboard";
  const std::string replay =
      "until " + keys + ".UP.code 38\n" +
      wholeGameWith({{"until root.playbtn.visible true", "expect " + keys + ".visible true\n" + shot("keys-title.png")},
                     {"until root.currentLabel inst", "expect " + keys + ".visible true\n"},
                     {"until root.currentLabel p1", ""},
                     {"wait 800", "expect " + keys + ".visible false\n" + shot("keys-room1.png")},
                     {"click root.pMc5", "expect " + keys + ".visible false\n"},
                     {"shot gameover.png", "expect " + keys + ".visible true\n" + shot("keys-gameover.png")}});
  // The whole game, every control used at its centre, with the keys on the
  // screens where they are clear.
  EXPECT_EQ(run(replay, "--config-record keys.rec"), 0) << out << err;
  for (const char* picture : {"keys-title.png", "keys-room1.png", "keys-gameover.png"})
    EXPECT_TRUE(fs::exists(shots / picture)) << picture;
}

}  // namespace
