// artview, run as built: a sheet or stage it cannot draw is refused with a
// reason and exit status 2 before anything is drawn; a symbol asked for is
// drawn at the centre of the stage.
#include <gtest/gtest.h>
#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/library/LibraryFixture.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the command did not end by exiting, so such a run matches neither 0 nor
// 2 in the checks.
struct ToolRun {
  int status = -1;
  std::string err;
};

// Runs the tool through the shell and waits for it. The paths are put in single quotes, so they
// must hold none themselves; args is left bare so that the shell splits it into separate options.
// The folder of out must exist already, because the error file is made beside it.
ToolRun artview(const fs::path& library, const std::string& args, const fs::path& out) {
  const auto tool = fs::path(MOSSGATE_BINARY).parent_path() / "artview";
  const fs::path errFile = out.string() + ".err";
  const std::string command = "'" + tool.string() + "' '" + library.string() + "' " + args + " -o '" + out.string() +
                              "' 2>'" + errFile.string() + "'";
  // std::system gives a wait status, not an exit code, and no output: the code has to be unpacked
  // with WEXITSTATUS, and stderr read back from its file.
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
  // Long has more frames than the limit, so 1-1500 lies within the clip and only the limit can
  // refuse it. A button counts as a single frame.
  library_fixture::LibraryDir lib({{"Main.sym", "clip Main\nframes 3\nkey 1 shape dot.svg\n"},
                                   {"Long.sym", "clip Long\nframes 2000\nkey 1 shape dot.svg\n"},
                                   {"Knob.sym", "button Knob\nup shape dot.svg\n"}});
  const fs::path out = lib.path() / "sheet.png";
  // The message is a piece of stderr, not the whole of it. The two size refusals fit together:
  // 60000 x 16000 at scale 200 is 300 x 80 at scale 1, and at scale 0.001 that is 0.3 x 0.08,
  // reported as 0 x 0.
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
      {"--stage 40x30", 0, ""},
      {"--stage 40", 2, "--stage wants WxH, two whole numbers"},
      {"--stage 0x30", 2, "--stage wants WxH"},
      {"--stage 40x99999", 2, "--stage wants WxH"},
  };
  for (const auto& c : cases) {
    // All cases share one output path, so a picture left by an earlier case would make a refusal
    // look as if it had drawn something.
    fs::remove(out);
    const ToolRun r = artview(lib.path(), c.args, out);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    // The file must be there exactly when the status is 0, which shows that a refusal comes before
    // any output.
    EXPECT_EQ(fs::exists(out), c.status == 0) << c.args;
  }
}

// The 40 x 30 stage at scale 2 gives 80 x 60 pixels, with its centre at (40, 30). The square
// reaches 10 units from its registration point, so 20 pixels each way from there.
TEST(Artview, DrawsASymbolAtTheCentreOfAStageOfTheSizeAsked) {
  // A 20 x 20 red square around its registration point.
  library_fixture::LibraryDir lib(
      {{"Main.sym", "clip Main\nkey 1 shape dot.svg\n"},
       {"Square.sym", "clip Square\nkey 1 shape square.svg\n"},
       {"square.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-10 -10 20 20\">"
                      "<rect x=\"-10\" y=\"-10\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>"}});
  const fs::path out = lib.path() / "square.png";
  ASSERT_EQ(artview(lib.path(), "--symbol Square --stage 40x30 --scale 2", out).status, 0);
  // On failure cairo returns a surface in an error state rather than null, so the status is what
  // has to be checked.
  cairo_surface_t* img = cairo_image_surface_create_from_png(out.c_str());
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(img), 80);
  EXPECT_EQ(cairo_image_surface_get_height(img), 60);
  // Cairo requires a flush before the pixels are read directly from memory.
  cairo_surface_flush(img);
  const auto* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  auto red = [&](int x, int y) {
    // A row takes stride bytes, which may be more than 4 times the width. Each pixel is one
    // native-endian word with alpha on top, so only fully opaque, pure red matches.
    const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return px == 0xFFFF0000u;
  };
  // The square covers x 20..60, y 10..50 of the picture.
  EXPECT_TRUE(red(40, 30));
  // The probes near the edges keep a pixel or two away from them, so a blended edge pixel cannot
  // decide the result.
  EXPECT_TRUE(red(21, 11));
  EXPECT_TRUE(red(58, 48));
  EXPECT_FALSE(red(18, 30));
  EXPECT_FALSE(red(62, 30));
  EXPECT_FALSE(red(40, 8));
  EXPECT_FALSE(red(40, 52));
  cairo_surface_destroy(img);
}

TEST(Artview, TheRecordsIconIsTheGamesIconSymbolAsDrawn) {
  // assets/config/icon.png is made by the command in assets/game/LAYOUT.md;
  // drawn again now, it is the same picture (so it follows the art).
  const fs::path dir = fs::temp_directory_path() / ("mossgate-icon-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "icon.png";
  const ToolRun r = artview(fs::path(MOSSGATE_SOURCE_DIR) / "assets/game",
                            "--symbol Icon_Mossgate --stage 330x330 --scale 2", out);
  ASSERT_EQ(r.status, 0) << r.err;
  cairo_surface_t* drawn = cairo_image_surface_create_from_png(out.c_str());
  cairo_surface_t* shipped =
      cairo_image_surface_create_from_png((fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/icon.png").c_str());
  ASSERT_EQ(cairo_surface_status(drawn), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(shipped), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
  EXPECT_EQ(w, 660);
  // These must stop the test on a mismatch: the loop below reads both pictures with the drawn
  // one's width and height, and would run past the end of a smaller one.
  ASSERT_EQ(cairo_image_surface_get_width(shipped), w);
  ASSERT_EQ(cairo_image_surface_get_height(shipped), h);
  cairo_surface_flush(drawn);
  cairo_surface_flush(shipped);
  // Anti-aliasing may differ a little from one cairo to another; the drawing may not.
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto px = [&](cairo_surface_t* s) {
        return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                  y * cairo_image_surface_get_stride(s) + x * 4);
      };
      const uint32_t a = px(drawn), b = px(shipped);
      // Compares the four 8-bit channels one by one. A difference of up to 8 is let pass, and the
      // break counts a pixel once however many of its channels differ.
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 8) {
          ++differing;
          break;
        }
    }
  cairo_surface_destroy(drawn);
  cairo_surface_destroy(shipped);
  fs::remove_all(dir);
  // At 660 x 660 there are 435600 pixels, so at most 2178 of them, half a percent, may differ.
  EXPECT_LE(differing, w * h / 200) << differing << " pixels differ";
}

}  // namespace
