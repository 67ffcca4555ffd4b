// Input emulation, the on-screen keys and the debug text panel through the
// real program, headless, at two devices. The pictures the replays take stay
// in the build folder as test output (input-shots/DEVICE/), for a person to
// look at.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ClosedPort.h"

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The record the replay runs on: tests/fixtures/input/record.json written
// by configrec, for the application id of the game's descriptor.
fs::path writeRecord(const fs::path& dir) {
  const fs::path record = dir / "input.rec";
  const fs::path configrec = fs::path(MOSSGATE_BINARY).parent_path() / "configrec";
  const std::string command = quoted(configrec) + " " MOSSGATE_SOURCE_DIR "/tests/fixtures/input/record.json --descriptor " +
                              MOSSGATE_SOURCE_DIR "/assets/application.xml -o " + quoted(record);
  EXPECT_EQ(run(command), 0) << command;
  return record;
}

// Runs a replay in input-shots/DEVICE; its output goes to NAME.log there.
int replay(const std::string& device, const std::string& name, const std::string& args) {
  const fs::path dir = fs::current_path() / "input-shots" / device;
  fs::create_directories(dir);
  const fs::path data = fs::temp_directory_path() / ("mossgate-input-" + device + "-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const std::string command = "cd " + quoted(dir) + " && \"" MOSSGATE_BINARY "\" --headless --lang en --device " +
                              device + " --data-dir " + quoted(data) + " " + args +
                              " --replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/" + name + " > " + name +
                              ".log 2>&1";
  const int status = run(command);
  fs::remove_all(data);
  return status;
}

TEST(InputReplay, TapsSwipesTiltAndTheOnScreenKeysMakeTheirKeyEvents) {
  fs::create_directories("input-shots");
  const fs::path record = writeRecord(fs::current_path() / "input-shots");
  // The record's remote address is the dev server's default port: nothing answers the game here.
  const mossgate::testing::ClosedPort closed;
  for (const char* device : {"iphone5", "ipad"}) {
    EXPECT_EQ(replay(device, "input.replay", "--config-record " + quoted(record) + " --remote-config " +
                                                 closed.remoteConfig()),
              0)
        << "see input-shots/" << device << "/input.replay.log in the build folder";
    EXPECT_TRUE(fs::exists(fs::current_path() / "input-shots" / device / "input-keys.png")) << device;
  }
}

TEST(InputReplay, DebugPanelShowsTheRuntimesLog) {
  for (const char* device : {"iphone5", "ipad"}) {
    EXPECT_EQ(replay(device, "debug-panel.replay", "--debug-panel --remote-config http://127.0.0.1:9/game_en.xml"), 0)
        << "see input-shots/" << device << "/debug-panel.replay.log in the build folder";
  }
}

}  // namespace
