// artview, run as built: a sheet it cannot draw is refused with a reason and
// exit status 2 before anything is drawn.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/library/LibraryFixture.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int status = -1;
  std::string err;
};

ToolRun artview(const fs::path& library, const std::string& args, const fs::path& out) {
  const auto tool = fs::path(MOSSGATE_BINARY).parent_path() / "artview";
  const fs::path errFile = out.string() + ".err";
  const std::string command = "'" + tool.string() + "' '" + library.string() + "' " + args + " -o '" + out.string() +
                              "' 2>'" + errFile.string() + "'";
  const int raw = std::system(command.c_str());
  ToolRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  r.err = text.str();
  return r;
}

TEST(Artview, RefusesASheetItCannotDraw) {
  library_fixture::LibraryDir lib({{"Main.sym", "clip Main\nframes 3\nkey 1 shape dot.svg\n"},
                                   {"Long.sym", "clip Long\nframes 2000\nkey 1 shape dot.svg\n"},
                                   {"Knob.sym", "button Knob\nup shape dot.svg\n"}});
  const fs::path out = lib.path() / "sheet.png";
  struct Case {
    std::string args;
    int status;
    const char* message;  // on stderr
  } cases[] = {
      {"--sheet 1-3", 0, ""},
      {"--sheet 2-5", 2, "--sheet 2-5: 'Main' has frames 1 to 3"},
      {"--sheet 0-2", 2, "'Main' has frames 1 to 3"},
      {"--sheet 3-1", 2, "--sheet 3-1: the last frame comes before the first"},
      {"--symbol Knob --sheet 1-2", 2, "'Knob' has frames 1 to 1"},
      {"--symbol Long --sheet 1-1500", 2, "more than 1000 frames"},
      {"--sheet 1-3 --scale 200", 2, "the sheet would be 60000 x 16000 pixels (1 to 32767 a side)"},
      {"--sheet 1-3 --scale 0.001", 2, "the sheet would be 0 x 0 pixels"},
      {"--sheet 1-99999999999", 2, "--sheet wants FIRST-LAST, two whole numbers"},
      {"--sheet 1-3x", 2, "two whole numbers"},
      {"--sheet 1", 2, "two whole numbers"},
      {"--scale 0", 2, "--scale must be a positive number"},
  };
  for (const auto& c : cases) {
    fs::remove(out);
    const ToolRun r = artview(lib.path(), c.args, out);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(fs::exists(out), c.status == 0) << c.args;
  }
}

}  // namespace
