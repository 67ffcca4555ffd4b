#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Loader.h"
#include "platform/events/ErrorEvent.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"
#include "tests/support/GifWriter.h"

using flash::display::ImageDecoder;

namespace {

std::vector<uint8_t> hex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A w x h image in `type` ("png" or "jpeg"), made by the decoder's library.
std::vector<uint8_t> encoded(const char* type, int w, int h) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  g_object_unref(pixbuf);
  EXPECT_TRUE(saved) << type;
  std::vector<uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

// Reported as they came: a 49-byte GIF whose logical screen is 65535 x 63480,
// and a 68-byte PNG of 20000 x 12000. Both used to be decoded (16 GB, 1 GB)
// before the size was refused.
const std::vector<uint8_t> kHugeGif =
    hex("474946383961fffff8f7d1a000800000fffffff80000002140f9044946383961d52c00000000010001000002024401003b");
const std::vector<uint8_t> kHugePng =
    hex("89504e470d0a1a0a0000000d4948445200004e2000002ee008000000005c454bb40000000b4944415478da636060000000"
        "0300012b094d840000000049454e44ae426082");

// 3 x 2, four colours (red, green, blue, white), a second frame of 1 x 1 at (1, 1).
const std::vector<uint8_t> kSmallGif =
    hex("47494638396103000200810000ff000000ff000000ffffffff2c000000000300020000020444a811290021f904000a00ff"
        "002c01000100010001000002025c01003b");

// A GIF of 10 x 10 with two colours: `blocks`, then the end.
std::vector<uint8_t> gif10(const std::string& blocks) {
  return hex("4749463839610a000a00800000000000ffffff") + hex(blocks) + hex("3b");
}
// An image descriptor at (0, 0) of w x h (four little-endian hex bytes) whose data is one pixel of colour 0.
std::string gifFrame(const std::string& size) { return "2c00000000" + size + "00" + "02" + "024401" + "00"; }

// SOI, then the segments, then EOI. A frame header (SOF0) of h x w, three components.
std::vector<uint8_t> jpeg(const std::string& segments) { return hex("ffd8" + segments + "ffd9"); }
std::string sof(const std::string& heightWidth) { return "ffc0001108" + heightWidth + "03012200021101031101"; }
// A scan header for the three components, and some entropy-coded bytes.
const std::string kScan = "ffda000c03010002110311003f0000112233";

TEST(ImageDecoder, HeadersAreCheckedBeforeAnyPixelIsDecoded) {
  const std::string tooLarge = "larger than a bitmap can be";
  std::string manyScans;
  for (int i = 0; i <= ImageDecoder::kMaxJpegScans; ++i) manyScans += kScan;
  const auto png = encoded("png", 5, 4);
  const auto cutPng = std::vector<uint8_t>(png.begin(), png.begin() + 20);
  // A real JPEG with `segments` put after its SOI.
  const auto real = encoded("jpeg", 3, 2);
  auto withAfterSoi = [&](const std::string& segments) {
    return std::vector<uint8_t>(real.begin(), real.begin() + 2) + hex(segments) +
           std::vector<uint8_t>(real.begin() + 2, real.end());
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageDecoder::Size size;  // when it is accepted
    std::string error;        // when it is refused
  } cases[] = {
      {"huge gif screen", kHugeGif, {}, tooLarge + " (65535 x 63480)"},
      {"huge png", kHugePng, {}, tooLarge + " (20000 x 12000)"},
      {"huge jpeg", jpeg(sof("2ee04e20") + kScan), {}, tooLarge + " (20000 x 12000)"},
      {"too many pixels, sides allowed", jpeg(sof("1fff1fff") + kScan), {}, tooLarge + " (8191 x 8191)"},
      {"png", png, {5, 4}, ""},
      {"jpeg", encoded("jpeg", 7, 3), {7, 3}, ""},
      {"gif", kSmallGif, {3, 2}, ""},
      // Every frame of a GIF counts, and so do frames after bytes that start no
      // block, which the decoder skips.
      {"huge second gif frame", gif10(gifFrame("01000100") + gifFrame("10271027")), {}, tooLarge + " (10000 x 10000)"},
      {"huge frame after junk", gif10("0102037f" + gifFrame("10271027")), {}, tooLarge},
      {"frame inside an extension", gif10("21fe0b2c0000000010271027000000" + gifFrame("01000100")), {10, 10}, ""},
      // The frame header counts, not bytes that look like one inside another segment.
      // An APP1 segment holding what looks like the frame header of a huge image.
      {"jpeg thumbnail", withAfterSoi("ffe1000dffc00011082ee04e200301"), {3, 2}, ""},
      // Fill bytes, a marker without a segment and a junk byte, all skipped.
      {"jpeg fill and junk", withAfterSoi("ffff0102"), {3, 2}, ""},
      {"jpeg scans", jpeg(sof("00020003") + manyScans), {}, "more than 100 scans"},
      {"scan first", jpeg(kScan + sof("00020003")), {}, "a scan before the frame header"},
      {"no jpeg size", jpeg(sof("00000003") + kScan), {}, "the image has no size"},
      {"cut png", cutPng, {}, "cut short"},
      {"cut gif", std::vector<uint8_t>(kSmallGif.begin(), kSmallGif.begin() + 12), {}, "cut short"},
      {"cut jpeg", hex("ffd8ffe000104a46494600010100000100010000"), {}, "cut short"},
      {"png without IHDR", hex("89504e470d0a1a0a0000000d49444154") + hex("0000000100000001"), {}, "IHDR"},
  };
  for (const auto& c : cases) {
    try {
      const auto size = ImageDecoder::declaredSize(c.bytes);
      EXPECT_TRUE(c.error.empty()) << c.what << ": accepted as " << size.width << " x " << size.height;
      EXPECT_EQ(size, c.size) << c.what;
      auto bitmap = ImageDecoder::decode(c.bytes);
      EXPECT_EQ(bitmap->width(), c.size.width) << c.what;
      EXPECT_EQ(bitmap->height(), c.size.height) << c.what;
    } catch (const flash::IOError& e) {
      EXPECT_NE(c.error, "") << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
      EXPECT_THROW(ImageDecoder::decode(c.bytes), flash::IOError) << c.what;
    }
  }
}

TEST(ImageDecoder, AGifShowsItsFirstFrame) {
  auto bitmap = ImageDecoder::decode(kSmallGif);
  const uint32_t expected[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap->getPixel32(x, y), expected[y][x]) << x << "," << y;
}

// A GIF shows its first frame, and nothing after that frame is read: damage
// in a later frame changes nothing (it used to refuse the whole picture),
// while damage in the first frame still does.
TEST(ImageDecoder, AGifIsReadOnlyToTheEndOfItsFirstFrame) {
  const int side = 16;
  auto twoFrames = [&] {
    mossgate::testing::GifWriter gif(side, side, {0xFF0000, 0x0000FF});
    gif.frame(std::vector<uint8_t>(side * side, 0)).frame(std::vector<uint8_t>(side * side, 1));
    return gif.bytes();
  };
  mossgate::testing::GifWriter first(side, side, {0xFF0000, 0x0000FF});
  first.frame(std::vector<uint8_t>(side * side, 0));
  const size_t firstEnd = first.bytes().size() - 1;  // where the second frame's control block starts
  // Each frame's LZW code size follows its control block and descriptor;
  // the first frame's follow the header, the screen and 4 colours.
  const size_t firstCodeSize = 13 + 4 * 3 + 8 + 10;
  const size_t secondCodeSize = firstEnd + 8 + 10;
  auto changed = [&](size_t at, uint8_t value) {
    auto b = twoFrames();
    b.at(at) = value;
    return b;
  };
  auto cut = [&](size_t size) {
    auto b = twoFrames();
    b.resize(size);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool shown;
  } cases[] = {
      {"two frames", twoFrames(), true},
      {"the second frame cut short", cut(secondCodeSize + 3), true},
      {"the second frame's code size damaged", changed(secondCodeSize, 12), true},
      {"the first frame alone, no end", cut(firstEnd), true},
      {"the first frame cut short", cut(firstEnd - 4), false},
      {"the first frame's code size damaged", changed(firstCodeSize, 12), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      auto bitmap = ImageDecoder::decode(c.bytes, {4, 4, 0});
      EXPECT_TRUE(c.shown);
      EXPECT_EQ(bitmap->width(), 4);
      EXPECT_EQ(bitmap->getPixel32(2, 2), 0xFFFF0000u) << "the first frame";
    } catch (const flash::IOError& e) {
      EXPECT_FALSE(c.shown) << e.what();
    }
  }
}

TEST(ImageDecoder, TheLoaderReportsAnOversizedImageAsAnIOError) {
  flash::runtime::Player::instance().reset();
  for (const auto& bytes : {kHugeGif, kHugePng}) {
    auto loader = std::make_shared<flash::display::Loader>();
    std::vector<std::string> texts;
    auto record = flash::events::Listener::fromFunction([&](flash::events::Event& e) {
      auto* error = dynamic_cast<flash::events::IOErrorEvent*>(&e);
      texts.push_back(error ? error->text : e.type());
    });
    for (const char* type : {"complete", "ioError"}) loader->contentLoaderInfo()->addEventListener(type, record);
    loader->loadBytes(bytes);
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("larger than a bitmap"), std::string::npos) << texts[0];
    EXPECT_FALSE(loader->content());
  }
}

// A picture drawn small is decoded at about the size it is drawn: scaled
// down, proportions kept, until one side meets the box; never scaled up.
TEST(ImageDecoder, APictureIsDecodedNoLargerThanTheBoxItIsDrawnIn) {
  struct Case {
    const char* type;
    int w, h;
    ImageDecoder::Limits limits;
    int64_t outW, outH;
  };
  const Case cases[] = {
      {"png", 600, 600, {150, 150, 0}, 150, 150},
      {"jpeg", 800, 200, {150, 150, 0}, 600, 150},
      {"png", 200, 800, {150, 150, 0}, 150, 600},
      {"png", 100, 100, {150, 150, 0}, 100, 100},
      {"jpeg", 1024, 768, {0, 96, 0}, 128, 96},
      {"png", 1024, 768, {0, 0, 0}, 1024, 768},
      {"png", 300, 300, {0, 0, 300 * 300}, 300, 300},
      // Stretched to the box: each side on its own.
      {"png", 800, 200, {150, 150, 0, ImageDecoder::Fit::Stretch}, 150, 150},
      {"jpeg", 100, 800, {150, 150, 0, ImageDecoder::Fit::Stretch}, 100, 150},
      {"png", 800, 100, {0, 150, 0, ImageDecoder::Fit::Stretch}, 800, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto bytes = encoded(c.type, c.w, c.h);
    auto bitmap = ImageDecoder::decode(bytes, c.limits);
    EXPECT_EQ(bitmap->width(), c.outW);
    EXPECT_EQ(bitmap->height(), c.outH);
    EXPECT_EQ(ImageDecoder::decodedSize({c.w, c.h}, c.limits), (ImageDecoder::Size{c.outW, c.outH}));
    // The colour survives the scaling (JPEG within its loss).
    const uint32_t pixel = bitmap->getPixel32(static_cast<int>(c.outW / 2), static_cast<int>(c.outH / 2));
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x33, 3);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0x99, 3);
  }
  auto gif = ImageDecoder::decode(kSmallGif, {1, 1, 0});
  EXPECT_EQ(gif->width(), 2);
  EXPECT_EQ(gif->height(), 1);
}

// A pixel cap refuses a picture by its header: one that declares more is
// never decoded, however little data follows.
TEST(ImageDecoder, APictureOverThePixelCapIsRefusedByItsHeader) {
  const auto exact = encoded("png", 300, 200);
  EXPECT_NO_THROW(ImageDecoder::decode(exact, {0, 0, 300 * 200}));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // A PNG header of 3000 x 3000 with no pixel data to speak of.
  const auto bare = hex("89504e470d0a1a0a0000000d4948445200000bb800000bb808000000005c454bb40000000b4944415478da63606000"
                        "00000300012b094d840000000049454e44ae426082");
  const Case cases[] = {{"one pixel more", encoded("png", 301, 200)},
                        {"a 3000 x 3000 header", bare},
                        {"a JPEG", encoded("jpeg", 640, 480)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ImageDecoder::decode(c.bytes, {150, 150, 300 * 200});
      ADD_FAILURE() << "decoded";
    } catch (const flash::IOError& e) {
      EXPECT_NE(std::string(e.what()).find("more pixels than allowed"), std::string::npos) << e.what();
    }
  }
}

TEST(ImageDecoder, TheLoaderDecodesWithinItsLimits) {
  flash::runtime::Player::instance().reset();
  struct Case {
    std::vector<uint8_t> bytes;
    int width;  // 0: refused
  };
  const Case cases[] = {
      {encoded("png", 600, 400), 225}, {encoded("png", 100, 80), 100}, {encoded("png", 1200, 1200), 0}};
  for (const auto& c : cases) {
    auto loader = std::make_shared<flash::display::Loader>();
    loader->setDecodeLimits({150, 150, 1000 * 1000});
    std::vector<std::string> types;
    auto record = flash::events::Listener::fromFunction([&](flash::events::Event& e) { types.push_back(e.type()); });
    for (const char* type : {"init", "ioError"}) loader->contentLoaderInfo()->addEventListener(type, record);
    loader->loadBytes(c.bytes);
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0], c.width ? "init" : "ioError");
    auto bitmap = std::dynamic_pointer_cast<flash::display::Bitmap>(loader->content());
    EXPECT_EQ(bitmap ? bitmap->bitmapData()->width() : 0, c.width);
  }
}

}  // namespace
