// The game played through the real program, headless, from replays. The
// pictures the replays take stay in the build folder as test output
// (game-shots/), for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

int runReplay(const std::string& name, const std::string& dataDir) {
  const std::string command = std::string("mkdir -p game-shots && cd game-shots && \"") + MOSSGATE_BINARY +
                              "\" --headless --lang en --data-dir " + dataDir + " --replay " MOSSGATE_SOURCE_DIR
                              "/tests/fixtures/replays/" + name + " > " + name + ".log 2>&1";
  std::system(("rm -rf " + dataDir).c_str());
  const int raw = std::system(command.c_str());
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
