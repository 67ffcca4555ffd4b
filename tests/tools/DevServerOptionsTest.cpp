// The dev server's command line: one it cannot use is refused before
// anything is served, with a message on stderr that says what is wrong and
// exit status 2 (as the game's own program does); one it can use serves.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

using mossgate::testing::readText;

// Gives each test a temporary folder of its own: "served" holds one file for the server, and
// out.txt and err.txt beside it catch what the program prints.
class DevServerOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps apart test programs that run at the same time, the counter the tests
    // within one of them.
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() /
           ("mossgate-devoptions-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left by an earlier process with the same id would bring its old files in, so it
    // goes first.
    fs::remove_all(root);
    fs::create_directories(root / "served");
    std::ofstream(root / "served" / "a.txt") << "first\n";
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs the program with `args` (the served folder is $DIR) and returns
  // its exit status; a program that starts serving is stopped (SIGTERM) once
  // it says so, and reports 0 then. 30 s at most, a guard against one that
  // neither serves nor ends.
  int run(const std::string& args) {
    std::string line = args;
    // Each round replaces the first $DIR left, 4 being its length. The quotes close before the
    // rest of the word, so $DIR/missing becomes '.../served'/missing, which the shell reads as one
    // word.
    for (size_t at = line.find("$DIR"); at != std::string::npos; at = line.find("$DIR"))
      line.replace(at, 4, "'" + (root / "served").string() + "'");
    const fs::path program = fs::path(MOSSGATE_BINARY).parent_path() / "devserver";
    const std::string o = (root / "out.txt").string(), e = (root / "err.txt").string();
    // The program runs in the background while the shell looks every 0.05 s whether it has ended
    // or printed "serving". After a refusal the kill fails silently. The wait comes last because
    // its status, the program's own, becomes the shell's. When the 30 s run out, timeout reports
    // 124, which no test here accepts.
    const std::string script = "timeout 30 '" + program.string() + "' " + line + " >'" + o + "' 2>'" + e +
                               "' & p=$!; while kill -0 $p 2>/dev/null && ! grep -q serving '" + o +
                               "'; do sleep 0.05; done; kill $p 2>/dev/null; wait $p";
    // system() returns once the shell has ended, so both files are complete when they are read.
    const int status = std::system(script.c_str());
    out = readText(root / "out.txt");
    err = readText(root / "err.txt");
    // A shell that did not exit normally gives -1, which equals neither status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root;
  std::string out, err;
};

TEST_F(DevServerOptions, ACommandLineItCannotUseIsRefusedWithAMessageAndStatus2) {
  const std::string usage = "usage: devserver DIR [--port N] [--fail PATH]... [--delay PATH MS]...\n";
  // The message is a std::string because the last case builds the folder's path into it, known
  // only after SetUp.
  struct Case {
    const char* args;
    std::string message;  // stderr's first line
  } cases[] = {
      {"$DIR --port 0 --delay /a.txt", "devserver: --delay wants PATH MS: the milliseconds are missing after /a.txt"},
      {"$DIR --delay /a.txt --port 0",
       "devserver: --delay wants PATH MS: the milliseconds are missing after /a.txt"},
      {"$DIR --port 0 --delay /a.txt -5",
       "devserver: --delay /a.txt -5: MS must be a whole number of milliseconds from 0 to 86400000"},
      {"$DIR --port 0 --delay /a.txt soon",
       "devserver: --delay /a.txt soon: MS must be a whole number of milliseconds from 0 to 86400000"},
      {"$DIR --port 0 --delay /a.txt 1.5",
       "devserver: --delay /a.txt 1.5: MS must be a whole number of milliseconds from 0 to 86400000"},
      {"$DIR --port 0 --delay /a.txt 86400001",
       "devserver: --delay /a.txt 86400001: MS must be a whole number of milliseconds from 0 to 86400000"},
      {"$DIR --port 0 --delay /a.txt 100 --delay /b.txt",
       "devserver: --delay wants PATH MS: the milliseconds are missing after /b.txt"},
      {"$DIR --port 0 --delay", "devserver: --delay wants PATH MS: the PATH is missing"},
      {"$DIR --port 0 --delay=/a.txt", "devserver: --delay wants PATH MS as two words, not --delay=/a.txt"},
      {"$DIR --port 0 --fail", "devserver: --fail: the value is missing"},
      {"$DIR --port", "devserver: --port: the value is missing"},
      {"$DIR --port --fail /a.txt", "devserver: --port: the value is missing"},
      {"$DIR --port 70000", "devserver: --port: Value 70000 not in range 0 to 65535"},
      {"$DIR --port 0 --port 0", "devserver: --port: given twice; give it once"},
      {"$DIR --port 0 --bogus", "devserver: The following argument was not expected: --bogus"},
      {"--port 0", "devserver: DIR is required"},
      {"$DIR/missing --port 0", "devserver: DIR: Directory does not exist: " + (root / "served").string() + "/missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(c.args), 2) << err;
    EXPECT_EQ(err, c.message + "\n" + usage);
    EXPECT_EQ(out, "") << "it served";
  }
}

TEST_F(DevServerOptions, ACommandLineItCanUseServes) {
  // Delays of 0 and 86400000 are the two ends of the accepted range. Options may stand before or
  // after DIR, and b.txt and c.txt are not in the folder, so a path need not exist.
  for (const char* args : {"$DIR --port 0", "$DIR --port=0 --delay /a.txt 0 --delay /b.txt 15000 --fail /c.txt",
                           "--fail /c.txt --port 0 $DIR --delay /a.txt 86400000"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args), 0) << err;
    EXPECT_TRUE(out.starts_with("devserver: serving ")) << out;
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(out.find("--delay"), std::string::npos) << out;
}

}  // namespace
