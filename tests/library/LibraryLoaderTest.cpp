#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <nlohmann/json.hpp>

#include "assets/Libraries.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Loader.h"
#include "platform/display/MovieClip.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/ErrorEvent.h"
#include "platform/library/LibraryFormat.h"
#include "platform/library/LibraryLoader.h"
#include "platform/library/SvgShape.h"
#include "platform/runtime/Player.h"
#include "platform/utils/GetDefinitionByName.h"
#include "platform/utils/Scheduler.h"
#include "tests/library/LibraryFixture.h"

using flash::display::SymbolRegistry;
using flash::library::LibraryLoader;
using flash::library::SvgShape;
using json = nlohmann::json;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> demoBlob() {
  auto span = mossgate::assets::demoLibrary();
  return {span.begin(), span.end()};
}

TEST(SvgShape, BoundsComeFromTheViewBoxOrTheSize) {
  struct Case {
    const char* svg;
    flash::geom::Rectangle bounds;
  } cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='-40 -20 80 40'/>", {-40, -20, 80, 40}},
      // User units, whatever size the document asks to be shown at.
      {"<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200' viewBox='0 0 80 40'/>", {0, 0, 80, 40}},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='30' height='12'/>", {0, 0, 30, 12}},
  };
  for (const auto& c : cases) EXPECT_EQ(SvgShape(bytesOf(c.svg)).bounds(), c.bounds) << c.svg;
}

TEST(SvgShape, UnusableDocumentsAreErrors) {
  for (const char* svg : {"", "not xml at all", "<svg xmlns='http://www.w3.org/2000/svg'><g></svg>",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='10'/>"})
    EXPECT_THROW(SvgShape{bytesOf(svg)}, flash::Error) << svg;
}

TEST(SvgShape, TheRootElementAloneGivesTheSize) {
  struct Case {
    const char* svg;
    std::optional<flash::geom::Rectangle> box;
  } cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='-40 -20 80 40'/>", flash::geom::Rectangle{-40, -20, 80, 40}},
      {"<?xml version='1.0'?>\n<!-- art -->\n<!DOCTYPE svg>\n<svg viewBox=\"0,0 , 1e2 50\" width='9'>",
       flash::geom::Rectangle{0, 0, 100, 50}},
      {"<svg:svg xmlns:svg='http://www.w3.org/2000/svg' width='30px' height=' 12 '/>", flash::geom::Rectangle{0, 0, 30, 12}},
      {"<svg width='50%' height='10'/>", std::nullopt},  // not a user length: the full reading decides
      {"<svg width='5mm' height='10'/>", std::nullopt},
      {"<svg viewBox='0 0 -1 5'/>", std::nullopt},
      {"<svg viewBox='0 0 10'/>", std::nullopt},
      {"<svg viewBox='0 0 10 10", std::nullopt},
      {"<svgx viewBox='0 0 10 10'/>", std::nullopt},
      {"<g viewBox='0 0 10 10'/>", std::nullopt},
      {"<!-- never closed <svg viewBox='0 0 10 10'/>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(flash::library::svgDeclaredBox(c.svg), c.box) << c.svg;
}

TEST(SvgShape, ALaterParseReadsTheDocumentOnFirstUse) {
  const char* ok = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10'/></svg>";
  SvgShape later(bytesOf(ok), "ok", SvgShape::Parse::Later);
  EXPECT_FALSE(later.parsed());
  EXPECT_EQ(later.bounds(), (flash::geom::Rectangle{0, 0, 10, 10}));
  EXPECT_TRUE(later.hitTest(5, 5));
  EXPECT_TRUE(later.parsed());
  // A broken body found late draws nothing and hits nothing; a root without
  // a size is still refused at once.
  SvgShape broken(bytesOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><g></svg>"), "broken",
                  SvgShape::Parse::Later);
  EXPECT_FALSE(broken.hitTest(5, 5));
  EXPECT_THROW(SvgShape(bytesOf("<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='10'/>"), "",
                        SvgShape::Parse::Later),
               flash::Error);
}

TEST(SvgShape, HitTestFollowsThePaint) {
  // A ring around the origin: outer radius 20, hole of radius 10.
  SvgShape ring(
      bytesOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='-25 -25 50 50'>"
              "<circle r='15' fill='none' stroke='#000' stroke-width='10'/></svg>"));
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {{15, 0, true},  {0, -18, true},    {0, 0, false},  {5, 5, false},
               {24, 0, false}, {-17, -17, false}, {100, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(ring.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(SvgShape, PaintDrawsInUserUnits) {
  SvgShape square(
      bytesOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='-5 -5 10 10'>"
              "<rect x='-5' y='-5' width='10' height='10' fill='#ff0000'/></svg>"));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, 10, 10);  // the origin in the middle: the square covers 5..15
  square.paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto pixel = [&](int x, int y) {
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<uint32_t*>(row)[x];
  };
  EXPECT_EQ(pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(pixel(3, 10), 0u);
  EXPECT_EQ(pixel(16, 10), 0u);
  cairo_surface_destroy(surface);
}

class LibraryBlob : public ::testing::Test {
 protected:
  void SetUp() override {
    flash::runtime::Player::instance().reset();
    SymbolRegistry::instance().clear();
  }
  // A well-formed envelope around any payload.
  static std::vector<uint8_t> envelope(const json& payload) {
    return flash::library::format::wrap(json::to_msgpack(payload));
  }
};

TEST_F(LibraryBlob, DamagedBlobsAreErrorsAndRegisterNothing) {
  const auto blob = demoBlob();
  ASSERT_NO_THROW(LibraryLoader::load(blob));
  SymbolRegistry::instance().clear();
  for (size_t size = 0; size < blob.size(); size += size < 64 ? 1 : 97) {
    std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<long>(size));
    EXPECT_THROW(LibraryLoader::load(cut), flash::Error) << "cut at " << size;
  }
  for (size_t at = 0; at < blob.size(); at += 61) {
    auto bad = blob;
    bad[at] ^= 0x5A;
    EXPECT_THROW(LibraryLoader::load(bad), flash::Error) << "byte " << at;
  }
  auto longer = blob;
  longer.push_back(0);
  EXPECT_THROW(LibraryLoader::load(longer), flash::Error);
  EXPECT_FALSE(SymbolRegistry::instance().has("Demo_Main"));
}

// Lists are passed as vectors: a braced list of one json reads as a copy
// with some compilers and as an array with others.

// A library whose root is Main, around `symbols`.
json library(const std::vector<json>& symbols) {
  return json{{"name", "t"},     {"root", "Main"},          {"width", 10}, {"height", 10}, {"frameRate", 30},
              {"background", 0}, {"symbols", json(symbols)}};
}
json clip(const std::string& name, const std::vector<json>& frames, int total = 1) {
  return json{{"kind", "clip"},          {"name", name},          {"totalFrames", total}, {"labels", json::array()},
              {"sounds", json::array()}, {"frames", json(frames)}};
}
// One frame placing `symbol`.
json placing(const std::string& symbol, int id = 1, int depth = 1, const std::string& name = "", double alpha = 1) {
  return json::array({json::array({id, depth, symbol, name, 1, 0, 0, 1, 0, 0, alpha, true})});
}
json button(const std::string& name, const std::string& up) {
  return json{{"kind", "button"}, {"name", name},    {"up", {up, 1, 0, 0, 1, 0, 0, 1}},
              {"over", nullptr},  {"down", nullptr}, {"hit", nullptr}};
}
const json kShape = {
    {"kind", "shape"},
    {"name", "$t/dot.svg"},
    {"svg", json::binary(std::vector<uint8_t>(library_fixture::kDotSvg,
                                              library_fixture::kDotSvg + strlen(library_fixture::kDotSvg)))}};
// Clips C0 > C1 > ... > C(n-1) > the shape, with Main placing C0.
json chain(int n) {
  std::vector<json> symbols = {clip("Main", {placing("C0")}), kShape};
  for (int i = 0; i < n; ++i)
    symbols.push_back(clip("C" + std::to_string(i), {placing(i + 1 < n ? "C" + std::to_string(i + 1) : "$t/dot.svg")}));
  return library(symbols);
}

TEST_F(LibraryBlob, InconsistentContentIsAnError) {
  json nested = json::array();
  for (int i = 0; i < 1000; ++i) nested = json::array({nested});
  json sameId = json::array({placing("$t/dot.svg", 1, 1)[0], placing("$t/dot.svg", 1, 2)[0]});
  json text = {{"kind", "text"},      {"name", "$t/text1"},    {"width", 50},
               {"height", 20},        {"font", "DejaVu Sans"}, {"size", 0},
               {"color", 0},          {"bold", false},         {"italic", false},
               {"align", "left"},     {"multiline", false},    {"wordWrap", false},
               {"selectable", false}, {"mouseEnabled", false}, {"text", "hi"}};
  auto with = [](json doc, const char* key, json value) {
    doc[key] = std::move(value);
    return doc;
  };
  struct Case {
    const char* what;
    json payload;
    const char* message;
  } cases[] = {
      {"empty clip list", library({}), "unknown root symbol 'Main'"},
      {"frame count", library({clip("Main", {json::array()}, 2)}), "frame count"},
      {"placed symbol", library({clip("Main", {placing("Ghost")})}), "unknown symbol 'Ghost'"},
      {"huge frame count", library({clip("Main", {}, 2000000000)}), "totalFrames is out of range"},
      {"wrong type", library({clip("Main", {json::array({json::array({1, 1, 7, "", 1, 0, 0, 1, 0, 0, 1, true})})})}),
       "placed symbol is not a string"},
      {"missing field", json{{"name", "t"}}, "missing 'root'"},
      {"unknown kind", library({{{"kind", "movie"}, {"name", "Main"}}}), "unknown kind 'movie'"},
      {"bad svg", library({{{"kind", "shape"}, {"name", "$t/a.svg"}, {"svg", json::binary({'<', 'x'})}}}), "$t/a.svg"},
      {"nesting", nested, "nested too deeply"},
      // Symbols that contain themselves would be built for ever.
      {"a clip placing itself", library({clip("Main", {placing("Main")})}), "'Main' contains itself: Main > Main"},
      {"through another clip",
       library({clip("Main", {placing("A")}), clip("A", {placing("B")}), clip("B", {placing("A")})}),
       "'A' contains itself: A > B > A"},
      {"through a button",
       library({clip("Main", {placing("Knob")}), button("Knob", "Face"), clip("Face", {placing("Knob")})}),
       "'Face' contains itself: Face > Knob > Face"},
      {"a button showing itself", library({clip("Main", {placing("Knob")}), button("Knob", "Knob")}),
       "a button state must be a shape or a clip, and 'Knob' is a button"},
      {"nested too deep", chain(flash::library::format::kMaxNesting), "nests symbols 65 deep (at most 64)"},
      // What the packer refuses in a folder is refused in a blob too.
      {"the same name twice", library({clip("Main", {placing("$t/dot.svg")}), kShape, kShape}),
       "symbol '$t/dot.svg' defined twice"},
      {"bad symbol name", library({clip("Main", {placing("1up")}), clip("1up", {json::array()})}),
       "bad symbol name '1up'"},
      {"root not a clip", with(library({kShape}), "root", "$t/dot.svg"), "the root symbol '$t/dot.svg' is not a clip"},
      {"no up state", library({clip("Main", {placing("Knob")}), with(button("Knob", ""), "up", nullptr)}),
       "Knob: a button needs an up state"},
      {"alpha", library({clip("Main", {placing("$t/dot.svg", 1, 1, "", 2)}), kShape}), "alpha is out of range"},
      {"bad instance name", library({clip("Main", {placing("$t/dot.svg", 1, 1, "a b")}), kShape}),
       "bad instance name 'a b'"},
      {"instance name twice",
       library({clip("Main", {json::array({placing("$t/dot.svg", 1, 1, "a")[0], placing("$t/dot.svg", 2, 2, "a")[0]})}),
                kShape}),
       "instance name 'a' is used twice"},
      {"depth order",
       library({clip("Main", {json::array({placing("$t/dot.svg", 1, 2)[0], placing("$t/dot.svg", 2, 1)[0]})}), kShape}),
       "placements are not in depth order"},
      {"one id, two symbols",
       library({clip("Main", {placing("$t/dot.svg", 1), placing("A", 1)}, 2), kShape, clip("A", {json::array()})}),
       "placement id 1 stands for two things"},
      {"one id twice in a frame", library({clip("Main", {sameId}), kShape}), "placement id 1 stands for two things"},
      {"label twice",
       library({with(clip("Main", {placing("$t/dot.svg"), placing("$t/dot.svg")}, 2), "labels",
                     json::array({json::array({"a", 1}), json::array({"a", 2})})),
                kShape}),
       "label 'a' is empty or given twice"},
      {"text size", library({clip("Main", {placing("$t/text1")}), text}), "size is out of range"},
      {"stage size", with(library({clip("Main", {json::array()})}), "width", 200000), "width is out of range"},
      {"frame rate", with(library({clip("Main", {json::array()})}), "frameRate", 5000), "frameRate is out of range"},
  };
  for (const auto& c : cases) {
    try {
      LibraryLoader::load(envelope(c.payload));
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const flash::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_FALSE(SymbolRegistry::instance().has("Main"));
  auto future = envelope(library({}));
  future[4] = 9;
  EXPECT_THROW(LibraryLoader::load(future), flash::Error);
}

TEST_F(LibraryBlob, SymbolsNestedAsDeepAsAllowedAreBuilt) {
  LibraryLoader::load(envelope(chain(flash::library::format::kMaxNesting - 1)));
  auto node = SymbolRegistry::instance().create("Main");
  int depth = 0;
  while (auto clip = std::dynamic_pointer_cast<flash::display::MovieClip>(node)) {
    ASSERT_EQ(clip->numChildren(), 1);
    node = clip->getChildAt(0);
    ++depth;
  }
  EXPECT_EQ(depth, flash::library::format::kMaxNesting);
}

TEST_F(LibraryBlob, TheDemoLibraryDescribesItsStage) {
  auto info = LibraryLoader::load(mossgate::assets::demoLibrary());
  EXPECT_EQ(info.name, "demo");
  EXPECT_EQ(info.root, "Demo_Main");
  EXPECT_EQ(info.width, 700);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.frameRate, 30);
  EXPECT_EQ(info.backgroundColor, 0x1f2a24u);
  for (const char* name : {"Demo_Main", "Demo_Box", "Demo_Button", "Demo_RoundButton", "Demo_Chime"})
    EXPECT_NE(std::find(info.symbols.begin(), info.symbols.end(), name), info.symbols.end()) << name;
}

// A small PNG made with cairo.
std::vector<uint8_t> pngBytes(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  std::vector<uint8_t> out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* v = static_cast<std::vector<uint8_t>*>(closure);
        v->insert(v->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

TEST_F(LibraryBlob, LoaderCompletesOnTheNextTurn) {
  const auto blob = demoBlob();
  auto truncatedPng = pngBytes(3, 2);
  truncatedPng.resize(30);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"library", blob, {"init", "complete"}},
      {"png", pngBytes(3, 2), {"init", "complete"}},
      {"damaged library", std::vector<uint8_t>(blob.begin(), blob.begin() + 100), {"ioError"}},
      {"damaged png", truncatedPng, {"ioError"}},
      {"unknown", bytesOf("plain text"), {"ioError"}},
  };
  for (const auto& c : cases) {
    SetUp();
    auto loader = std::make_shared<flash::display::Loader>();
    std::vector<std::string> events;
    auto record = flash::events::Listener::fromFunction([&](flash::events::Event& e) { events.push_back(e.type()); });
    for (const char* type : {"init", "complete", "ioError"})
      loader->contentLoaderInfo()->addEventListener(type, record);
    loader->loadBytes(c.bytes);
    EXPECT_TRUE(events.empty()) << c.what;
    flash::utils::Scheduler::instance().runTurn();
    EXPECT_EQ(events, c.events) << c.what;
    const bool loaded = c.events[0] == "init";
    EXPECT_EQ(loader->numChildren(), loaded ? 1 : 0) << c.what;
    EXPECT_EQ(loader->contentLoaderInfo()->content(), loader->content()) << c.what;
    if (!loaded) continue;
    if (auto root = std::dynamic_pointer_cast<flash::display::MovieClip>(loader->content())) {
      EXPECT_EQ(root->currentLabel(), "start");
      EXPECT_TRUE(root->getChildByName("btn"));
      EXPECT_EQ(loader->contentLoaderInfo()->width(), 700);
      EXPECT_EQ(root->loaderInfo(), loader->contentLoaderInfo());
    } else {
      auto bitmap = std::dynamic_pointer_cast<flash::display::Bitmap>(loader->content());
      ASSERT_TRUE(bitmap) << c.what;
      EXPECT_EQ(bitmap->bitmapData()->width(), 3);
      EXPECT_EQ(bitmap->bitmapData()->height(), 2);
    }
  }
}

TEST_F(LibraryBlob, GetDefinitionByNameMakesInstances) {
  library_fixture::LibraryDir lib(
      std::map<std::string, std::string>{{"Door.sym", "clip Game_fla::Door_1\nframes 4\nkey 1 shape dot.svg\n"}});
  LibraryLoader::load(lib.pack());
  for (const char* name : {"Game_fla::Door_1", "Game_fla.Door_1"}) {
    auto make = flash::utils::getDefinitionByName(name);
    auto a = std::dynamic_pointer_cast<flash::display::MovieClip>(make());
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->totalFrames(), 4);
    EXPECT_NE(make(), a) << "a fresh instance each time";
  }
  // A linked class wins over the plain clip.
  SymbolRegistry::instance().defineClass("Main", [] { return std::make_shared<flash::display::Sprite>(); });
  EXPECT_FALSE(std::dynamic_pointer_cast<flash::display::MovieClip>(flash::utils::getDefinitionByName("Main")()));

  for (const char* name : {"Door_1", "Game_fla::Nope", ""}) {
    try {
      flash::utils::getDefinitionByName(name);
      ADD_FAILURE() << name;
    } catch (const flash::ReferenceError& e) {
      EXPECT_EQ(e.message(), std::string("Error #1065: Variable ") + name + " is not defined.");
      EXPECT_EQ(e.errorID(), 1065);
    }
  }
}

}  // namespace
