// artview: draws one frame of a symbol library straight from its folder, for
// checking art without building the program. Scripts do not run: every clip
// is a plain timeline, shown on the frame asked for.
//
//   artview assets/game --frame p5 -o p5.png
//   artview assets/game --symbol Mossgate_fla::Symbol21_159 --frame 12 -o lock.png
//   artview assets/game --symbol Mossgate_fla::Symbol21_159 --sheet 1-12 -o lock.png
//   artview assets/game --symbol Icon_Mossgate --stage 300x300 --scale 2 -o icon.png
//
// Exit status: 0 when the picture is written, 1 when the library or the
// output fails, 2 for a request it cannot draw (a sheet range outside the
// symbol's timeline, reversed or too large, a scale that is not positive).

#include <CLI/CLI.hpp>
#include <cairo.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "platform/backend/Renderer.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/library/LibraryLoader.h"
#include "platform/runtime/Player.h"
#include "tools/libpack/LibPack.h"

namespace {

// A request artview cannot draw: exit status 2.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Counted in frames and tested before the pixel size of the sheet is worked out.
constexpr int kMaxSheetFrames = 1000;
constexpr int kMaxSheetSide = 32767;  // pixels, the most an image surface holds

// Both ends are included and frames count from 1. Parsing checks only the form; main checks order
// and bounds once it knows the symbol's timeline.
struct Range {
  int first = 1, last = 1;
};

// "FIRST-LAST", two whole numbers.
std::optional<Range> parseRange(const std::string& s) {
  Range r;
  const char* end = s.data() + s.size();
  // from_chars takes a leading minus, so "-3-5" parses as -3 to 5 and is refused later by the test
  // for first < 1. A number too large for int is an error here.
  auto [dash, e1] = std::from_chars(s.data(), end, r.first);
  if (e1 != std::errc() || dash == end || *dash != '-') return std::nullopt;
  auto [after, e2] = std::from_chars(dash + 1, end, r.last);
  // The second number must reach the end of the text: "1-12" passes, while "1-" and "1-12x" do
  // not.
  if (e2 != std::errc() || after != end) return std::nullopt;
  return r;
}

// "WxH", two whole numbers from 1 to kMaxSheetSide.
std::optional<std::pair<int, int>> parseSize(const std::string& s) {
  int w = 0, h = 0;
  const char* end = s.data() + s.size();
  auto [x, e1] = std::from_chars(s.data(), end, w);
  if (e1 != std::errc() || x == end || *x != 'x') return std::nullopt;
  auto [after, e2] = std::from_chars(x + 1, end, h);
  if (e2 != std::errc() || after != end) return std::nullopt;
  if (w < 1 || h < 1 || w > kMaxSheetSide || h > kMaxSheetSide) return std::nullopt;
  return std::pair{w, h};
}

// Chooses between a frame number and a label. Only text that strtol consumes whole is a number:
// "12" becomes 12, while "p5" and "12a" stay labels. Empty text also leaves end on the terminator,
// so it is ruled out separately or it would become frame 0.
flash::Value frameValue(const std::string& f) {
  char* end = nullptr;
  long n = std::strtol(f.c_str(), &end, 10);
  if (end && *end == '\0' && !f.empty()) return flash::Value(static_cast<double>(n));
  return flash::Value(f);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Draws a frame of a symbol library without running its scripts"};
  std::string dir, symbol, frame = "1", out, sheet, hover, stageSize;
  double scale = 1;
  cli.add_option("library", dir, "the library folder")->required();
  cli.add_option("--symbol", symbol, "the symbol to draw (default: the library's root)");
  cli.add_option("--frame", frame, "frame number or label (default 1)");
  cli.add_option("--sheet", sheet, "FIRST-LAST: every frame in the range, side by side in rows");
  cli.add_option("--over", hover, "an instance name on the frame to show in its _over state");
  cli.add_option("--scale", scale, "drawing scale (default 1)");
  cli.add_option("--stage", stageSize, "WxH: draw on a stage of this size (default: the library's); a symbol sits at its centre");
  cli.add_option("-o,--output", out, "the PNG to write")->required();
  // On a parse error or --help this macro returns from main with CLI11's own exit code.
  CLI11_PARSE(cli, argc, argv);

  try {
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    // Infinity passes the first test and needs the second.
    if (!(scale > 0) || !std::isfinite(scale)) throw BadRequest("--scale must be a positive number");
    std::optional<Range> range;
    // The assignment inside the condition fills range whenever --sheet is given, and the sheet
    // branch below relies on that when it dereferences it.
    if (!sheet.empty() && !(range = parseRange(sheet))) throw BadRequest("--sheet wants FIRST-LAST, two whole numbers");
    std::optional<std::pair<int, int>> size;
    if (!stageSize.empty() && !(size = parseSize(stageSize)))
      throw BadRequest("--stage wants WxH, two whole numbers from 1 to " + std::to_string(kMaxSheetSide));
    auto blob = mossgate::libpack::packLibrary(dir);
    auto info = flash::library::LibraryLoader::load(blob);
    // The override comes before the player is reset, so the stage, the symbol's centre and the
    // picture size all follow the same numbers.
    if (size) {
      info.width = size->first;
      info.height = size->second;
    }
    auto& player = flash::runtime::Player::instance();
    player.reset({info.width, info.height, info.frameRate, 0, 0});
    player.stage()->setColor(info.backgroundColor);
    // Naming the root symbol outright counts as the root too, so it is drawn at the stage's origin
    // and not moved to the centre.
    const bool isRoot = symbol.empty() || symbol == info.root;
    const std::string name = symbol.empty() ? info.root : symbol;

    // Puts one instance of the symbol on the stage at the given frame and returns it, so that the
    // sheet loop can take it off again.
    auto place = [&](const flash::Value& f) {
      auto obj = flash::display::SymbolRegistry::instance().create(name);
      if (!obj) throw std::runtime_error("no symbol '" + name + "'");
      if (!isRoot) {
        obj->setX(info.width / 2);
        obj->setY(info.height / 2);
      }
      player.stage()->addChild(obj);
      // A symbol that is not a MovieClip is drawn as it stands, and --frame and --over have no
      // effect on it.
      if (auto clip = std::dynamic_pointer_cast<flash::display::MovieClip>(obj)) {
        // The clip goes to its frame before the --over lookup, because the named child has to be
        // found on that frame.
        clip->gotoAndStop(f);
        if (!hover.empty()) {
          // The cast gives null both for a missing child and for one that is not a clip. Either
          // way there is only a warning, and the picture is still drawn.
          if (auto target = std::dynamic_pointer_cast<flash::display::MovieClip>(clip->getChildByName(hover)))
            target->gotoAndStop(flash::Value("_over"));
          else
            std::cerr << "artview: no clip named '" << hover << "' on that frame\n";
        }
      }
      return obj;
    };

    if (sheet.empty()) {
      // The size stays in double until it has been checked, so a huge scale cannot overflow an
      // int. A 300 pixel stage at scale 0.001 floors to 0 and is refused.
      const double w = std::floor(info.width * scale), h = std::floor(info.height * scale);
      if (w < 1 || h < 1 || w > kMaxSheetSide || h > kMaxSheetSide)
        throw BadRequest("--scale " + std::to_string(scale) + ": the picture would be " +
                         std::to_string(static_cast<long long>(w)) + " x " + std::to_string(static_cast<long long>(h)) +
                         " pixels");
      place(frameValue(frame));
      // The renderer reports failure as text; an empty string means the file was written.
      auto err = flash::backend::Renderer::instance().writeStagePNG(*player.stage(), out, scale);
      if (!err.empty()) throw std::runtime_error(err);
      return 0;
    }
    // A symbol without a timeline has one frame.
    const auto timeline = flash::display::SymbolRegistry::instance().timeline(name);
    const int frames = timeline ? timeline->totalFrames : 1;
    const auto [first, last] = *range;
    const std::string asked = "--sheet " + sheet + ": ";
    // With both ends held between 1 and the frame count, the subtraction below cannot overflow.
    if (first < 1 || last > frames)
      throw BadRequest(asked + "'" + name + "' has frames 1 to " + std::to_string(frames));
    if (last < first) throw BadRequest(asked + "the last frame comes before the first");
    if (last - first + 1 > kMaxSheetFrames)
      throw BadRequest(asked + "more than " + std::to_string(kMaxSheetFrames) + " frames");
    // At most six tiles go in a row, and the row count rounds up: frames 1-14 give 14 tiles, 6
    // columns and (14 + 5) / 6 = 3 rows.
    const int count = last - first + 1, cols = std::min(count, 6), rows = (count + cols - 1) / cols;
    // Each tile is floored before multiplying, so the total matches whole-pixel tiles: 333 wide at
    // scale 0.5 is 166 a tile and 996 for six, not 999.
    const double sheetWidth = std::floor(info.width * scale) * cols,
                 sheetHeight = std::floor(info.height * scale) * rows;
    if (sheetWidth < 1 || sheetHeight < 1 || sheetWidth > kMaxSheetSide || sheetHeight > kMaxSheetSide)
      throw BadRequest(asked + "the sheet would be " + std::to_string(static_cast<long long>(sheetWidth)) + " x " +
                       std::to_string(static_cast<long long>(sheetHeight)) + " pixels (1 to " +
                       std::to_string(kMaxSheetSide) + " a side)");
    // For positive values the cast equals the floor above, so these tiles fill exactly the size
    // that was checked.
    const int cw = static_cast<int>(info.width * scale), ch = static_cast<int>(info.height * scale);
    cairo_surface_t* all = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * cw, rows * ch);
    cairo_t* cr = cairo_create(all);
    for (int i = 0; i < count; ++i) {
      auto obj = place(flash::Value(static_cast<double>(first + i)));
      cairo_surface_t* img = flash::backend::Renderer::instance().renderStageImage(*player.stage(), scale);
      // Tiles run left to right, then down: with six columns, i = 7 lands in column 1 of row 1, at
      // (cw, ch).
      cairo_set_source_surface(cr, img, (i % cols) * cw, (i / cols) * ch);
      cairo_paint(cr);
      // Cairo's source pattern holds its own reference, so this gives up only the loop's. The
      // pattern lets go when the next line sets a new source.
      cairo_surface_destroy(img);
      cairo_set_source_rgb(cr, 1, 0, 1);
      // Text is placed by its baseline, so the frame number sits just inside the tile's top left
      // corner.
      cairo_move_to(cr, (i % cols) * cw + 6, (i / cols) * ch + 18);
      cairo_set_font_size(cr, 16);
      cairo_show_text(cr, std::to_string(first + i).c_str());
      // Without this, earlier frames would stay on the stage and show up in every later tile.
      player.stage()->removeChild(obj);
    }
    cairo_destroy(cr);
    // The status is kept until the surface is released, so that happens on failure as well.
    auto status = cairo_surface_write_to_png(all, out.c_str());
    cairo_surface_destroy(all);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + out);
    return 0;
  } catch (const BadRequest& e) {
    std::cerr << "artview: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "artview: " << e.what() << "\n";
    return 1;
  }
}
