// The game played through the real program, headless, from replays. The
// pictures the replays take stay in the build folder as test output
// (game-shots/), for a person to look at; one of them is checked here.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ClosedPort.h"

namespace {

// Runs a replay in game-shots/ on a data folder of this process's (`dataDir`
// and its id), with a remote address that nothing answers.
int runReplay(const std::string& name, const std::string& dataDir, const std::string& options = "") {
  const std::string data = dataDir + "-" + std::to_string(::getpid());
  const mossgate::testing::ClosedPort closed;
  const std::string command = std::string("mkdir -p game-shots && cd game-shots && \"") + MOSSGATE_BINARY +
                              "\" --headless --lang en " + options + " --data-dir " + data + " --remote-config " +
                              closed.remoteConfig() + " --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/" +
                              name + " > " + name + ".log 2>&1";
  std::system(("rm -rf " + data).c_str());
  const int raw = std::system(command.c_str());
  std::system(("rm -rf " + data).c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(GameReplay, WalksEverySceneOfEveryRoom) {
  EXPECT_EQ(runReplay("scenes.replay", "/tmp/mossgate-scenes-test"), 0)
      << "see game-shots/scenes.replay.log in the build folder";
}

}  // namespace

namespace {

TEST(GameReplay, PlaysTheWholeGameFromTheTitleToTheScoreAndAgain) {
  EXPECT_EQ(runReplay("whole-game.replay", "/tmp/mossgate-whole-game-test"), 0)
      << "see game-shots/whole-game.replay.log in the build folder";
}

}  // namespace

namespace {

TEST(GameReplay, TheBarBesideTheStageShowsNothingOfTheStrip) {
  ASSERT_EQ(runReplay("room1-screen.replay", "/tmp/mossgate-room1-screen-test", "--device iphone5"), 0)
      << "see game-shots/room1-screen.replay.log in the build folder";
  cairo_surface_t* image = cairo_image_surface_create_from_png("game-shots/room1-screen.png");
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(image), 1136);
  ASSERT_EQ(cairo_image_surface_get_height(image), 640);
  cairo_surface_flush(image);
  const auto* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  auto at = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4); };
  // The stage (700 x 480) fills the screen's height, 933.3 px wide, at the
  // left; beside it (clear of the smoothing of its edge), level with the bar
  // (stage y 380 on), one colour as beside the play area.
  std::set<uint32_t> colours;
  for (int y = 380 * 640 / 480; y < 640; ++y)
    for (int x = 938; x < 1136; ++x) colours.insert(at(x, y));
  const uint32_t besidePlayArea = at(1100, 200);
  cairo_surface_destroy(image);
  EXPECT_EQ(colours, std::set<uint32_t>{besidePlayArea}) << colours.size() << " colours";
}

}  // namespace
