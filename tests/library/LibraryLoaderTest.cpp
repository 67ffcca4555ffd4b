/*
 * Checks the runtime side of symbol libraries: SVG shapes are measured, hit-tested and painted
 * with cairo, packed bytes are loaded into SymbolRegistry, and instances are made from what is
 * registered there. The bytes come from the built-in demo library, from a library packed on the
 * spot, or from JSON payloads wrapped by hand to give the loader inconsistent content.
 * LibraryLoader::load returns or throws flash::Error at once, while display::Loader reports by
 * events on the Scheduler's next turn. The registry is shared by the whole process, so LibraryBlob
 * clears it before each test, and some tests clear it again midway.
 */
#include <cairo.h>
#include <gtest/gtest.h>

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

// Returns a copy, because the tests below cut the bytes short and alter them.
std::vector<uint8_t> demoBlob() {
  auto span = mossgate::assets::demoLibrary();
  return {span.begin(), span.end()};
}

// A viewBox wins over width and height, and it may start away from the origin. Without one, the
// bounds start at 0, 0 and take the document's size.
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

// The last document is well-formed, but a width of 50% gives no length of its own and there is no
// viewBox to fall back on.
TEST(SvgShape, UnusableDocumentsAreErrors) {
  for (const char* svg : {"", "not xml at all", "<svg xmlns='http://www.w3.org/2000/svg'><g></svg>",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='10'/>"})
    EXPECT_THROW(SvgShape{bytesOf(svg)}, flash::Error) << svg;
}

TEST(SvgShape, HitTestFollowsThePaint) {
  // A ring around the origin: outer radius 20, hole of radius 10.
  SvgShape ring(
      bytesOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='-25 -25 50 50'>"
              "<circle r='15' fill='none' stroke='#000' stroke-width='10'/></svg>"));
  // A stroke 10 wide on radius 15 paints from 10 to 20. The point (5, 5) is about 7 from the
  // centre, in the unfilled hole; (24, 0) and (-17, -17), both about 24 away, lie inside the
  // viewBox but beyond the paint, so the box alone must not count as a hit.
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
  // Cairo asks for a flush before the pixels of a surface are read directly, since drawing may
  // still be pending.
  cairo_surface_flush(surface);
  auto pixel = [&](int x, int y) {
    // The stride counts bytes, so the row is found on the byte pointer before the cast; after it,
    // x counts whole pixels. Each ARGB32 pixel is one native 32-bit value with alpha on top, so
    // opaque red reads 0xFFFF0000 whatever the byte order.
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<uint32_t*>(row)[x];
  };
  EXPECT_EQ(pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(pixel(5, 5), 0xFFFF0000u);
  // A new image surface starts out all zero, so 0 means that nothing was painted there.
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
    // The JSON is encoded as MessagePack and then wrapped as a real library would be, so a load
    // that fails has to fail on the content rather than on the wrapping.
    return flash::library::format::wrap(json::to_msgpack(payload));
  }
};

TEST_F(LibraryBlob, DamagedBlobsAreErrorsAndRegisterNothing) {
  const auto blob = demoBlob();
  // Shows that the intact bytes load, so the errors below come from the damage. That load filled
  // the registry, which must be emptied again for the check at the end to mean anything.
  ASSERT_NO_THROW(LibraryLoader::load(blob));
  SymbolRegistry::instance().clear();
  // Tries every length from 0 to 64, where the start of the blob is cut, then each 97th to keep
  // the test quick. The full length is left out.
  for (size_t size = 0; size < blob.size(); size += size < 64 ? 1 : 97) {
    std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<long>(size));
    EXPECT_THROW(LibraryLoader::load(cut), flash::Error) << "cut at " << size;
  }
  for (size_t at = 0; at < blob.size(); at += 61) {
    auto bad = blob;
    // An XOR with a non-zero value is certain to change the byte, so each of these copies really
    // differs from the original.
    bad[at] ^= 0x5A;
    EXPECT_THROW(LibraryLoader::load(bad), flash::Error) << "byte " << at;
  }
  // Bytes left over at the end are an error too, even though all the content is there.
  auto longer = blob;
  longer.push_back(0);
  EXPECT_THROW(LibraryLoader::load(longer), flash::Error);
  // One check after all the failed loads is enough: had one of them registered the root clip
  // before it threw, it would still be here.
  EXPECT_FALSE(SymbolRegistry::instance().has("Demo_Main"));
}

TEST_F(LibraryBlob, InconsistentContentIsAnError) {
  // The third entry is the placed symbol, and no library below defines one called Ghost. The
  // "wrong type" case has the number 7 in that position.
  const json placement = {1, 1, "Ghost", "", 1, 0, 0, 1, 0, 0, 1, true};
  auto library = [](json symbols) {
    return json{{"name", "t"},
                {"root", "Main"},
                {"width", 10},
                {"height", 10},
                {"frameRate", 30},
                {"background", 0},
                {"symbols", std::move(symbols)}};
  };
  // The total is passed apart from the frames so that the two can disagree, as in the "frame
  // count" case: one frame listed, two claimed.
  auto clip = [](json frames, int total) {
    return json{{"kind", "clip"},          {"name", "Main"},          {"totalFrames", total},
                {"labels", json::array()}, {"sounds", json::array()}, {"frames", std::move(frames)}};
  };
  json nested = json::array();
  // Each pass puts the array so far inside a new one, which ends up 1001 arrays deep.
  for (int i = 0; i < 1000; ++i) nested = json::array({nested});
  // The "huge frame count" case lists no frames at all, yet expects the range message, so the
  // range has to be checked before the total is compared with the list.
  struct Case {
    const char* what;
    json payload;
    const char* message;
  } cases[] = {
      {"empty clip list", library(json::array()), "unknown root symbol 'Main'"},
      {"frame count", library(json::array({clip(json::array({json::array()}), 2)})), "frame count"},
      {"placed symbol", library(json::array({clip(json::array({json::array({placement})}), 1)})),
       "unknown symbol 'Ghost'"},
      {"huge frame count", library(json::array({clip(json::array(), 2000000000)})), "totalFrames is out of range"},
      {"wrong type", library(json::array({clip({{{1, 1, 7, "", 1, 0, 0, 1, 0, 0, 1, true}}}, 1)})),
       "placed symbol is not a string"},
      {"missing field", json{{"name", "t"}}, "missing 'root'"},
      {"unknown kind", library({{{"kind", "movie"}, {"name", "Main"}}}), "unknown kind 'movie'"},
      {"bad svg", library({{{"kind", "shape"}, {"name", "$t/a.svg"}, {"svg", json::binary({'<', 'x'})}}}), "$t/a.svg"},
      {"nesting", nested, "nested too deeply"},
  };
  for (const auto& c : cases) {
    // Caught by hand instead of with EXPECT_THROW, because the text has to name the right problem:
    // several of these payloads could be refused for some other reason.
    try {
      LibraryLoader::load(envelope(c.payload));
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const flash::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  auto future = envelope(library(json::array()));
  future[4] = 9;
  EXPECT_THROW(LibraryLoader::load(future), flash::Error);
}

TEST_F(LibraryBlob, TheDemoLibraryDescribesItsStage) {
  auto info = LibraryLoader::load(mossgate::assets::demoLibrary());
  EXPECT_EQ(info.name, "demo");
  EXPECT_EQ(info.root, "Demo_Main");
  EXPECT_EQ(info.width, 700);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.frameRate, 30);
  EXPECT_EQ(info.backgroundColor, 0x1f2a24u);
  // Looks only for these names among the symbols, so the demo library can gain others without
  // breaking the test.
  for (const char* name : {"Demo_Main", "Demo_Box", "Demo_Button", "Demo_RoundButton", "Demo_Chime"})
    EXPECT_NE(std::find(info.symbols.begin(), info.symbols.end(), name), info.symbols.end()) << name;
}

// A small PNG made with cairo.
std::vector<uint8_t> pngBytes(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  std::vector<uint8_t> out;
  // Cairo hands over the file in pieces, so the callback appends. It must be a plain function
  // pointer, which a lambda with captures can't become; the vector therefore travels as the
  // closure argument.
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
  // A PNG has an 8-byte signature and then a 25-byte header chunk, so 30 bytes keep the signature
  // but cut that chunk: still recognisable as a PNG, yet not decodable.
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
    // The test framework calls this once for the whole test. Calling it again for each case keeps
    // the symbols of the first library out of the cases that follow.
    SetUp();
    auto loader = std::make_shared<flash::display::Loader>();
    std::vector<std::string> events;
    auto record = flash::events::Listener::fromFunction([&](flash::events::Event& e) { events.push_back(e.type()); });
    for (const char* type : {"init", "complete", "ioError"})
      loader->contentLoaderInfo()->addEventListener(type, record);
    loader->loadBytes(c.bytes);
    // Nothing may be sent from within loadBytes, not even an error, so a caller can still add its
    // listeners after the call.
    EXPECT_TRUE(events.empty()) << c.what;
    flash::utils::Scheduler::instance().runTurn();
    EXPECT_EQ(events, c.events) << c.what;
    const bool loaded = c.events[0] == "init";
    EXPECT_EQ(loader->numChildren(), loaded ? 1 : 0) << c.what;
    // This holds for the failed loads as well, which is why it comes before they are skipped.
    EXPECT_EQ(loader->contentLoaderInfo()->content(), loader->content()) << c.what;
    if (!loaded) continue;
    // A library yields its root clip as the content and an image yields a Bitmap, so the type
    // tells which of the two checks applies.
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
  // The separator before the class name can be written either way, and both find the same clip.
  for (const char* name : {"Game_fla::Door_1", "Game_fla.Door_1"}) {
    auto make = flash::utils::getDefinitionByName(name);
    auto a = std::dynamic_pointer_cast<flash::display::MovieClip>(make());
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(a->totalFrames(), 4);
    // The first instance is still held here, so a different pointer does mean a different object.
    EXPECT_NE(make(), a) << "a fresh instance each time";
  }
  // A linked class wins over the plain clip.
  SymbolRegistry::instance().defineClass("Main", [] { return std::make_shared<flash::display::Sprite>(); });
  // The fixture's default Main.sym has registered Main as a clip. The class makes a plain Sprite,
  // which is no MovieClip, so the failed cast shows that the class was used.
  EXPECT_FALSE(std::dynamic_pointer_cast<flash::display::MovieClip>(flash::utils::getDefinitionByName("Main")()));

  // The name without its prefix isn't enough, and an empty name gets the same error as an unknown
  // one.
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
