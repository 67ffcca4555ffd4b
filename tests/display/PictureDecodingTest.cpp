// Pictures loaded over HTTP are decoded off the frame thread: frames go on
// while a picture slow to decode is decoded, the picture shows at the start
// of the frame after it is ready, and a headless clock waits for it as it
// waits for a transfer. A load dropped meanwhile never shows, and a fresh
// runtime forgets the decodes of the old one.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecodeQueue.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Loader.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/URLRequest.h"
#include "platform/runtime/Player.h"
#include "platform/utils/RealTimePacing.h"
#include "tests/support/ClockWatch.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/SlowPictures.h"

namespace {

using flash::display::Bitmap;
using flash::display::ImageDecodeQueue;
using flash::display::ImageDecoder;
using flash::display::Loader;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;
using mossgate::testing::ClockWatch;

// The box a store row's icon is decoded for.
const ImageDecoder::Limits kIconBox{150, 150, int64_t(2048) * 2048, ImageDecoder::Fit::Cover};

struct SlowPicture {
  const char* name;
  std::string (*make)();
};
const SlowPicture kSlowPictures[] = {
    {"interlaced-png16", [] { return mossgate::testing::interlacedPng16(2047); }},
    {"jpeg-90-scans", [] { return mossgate::testing::manyScanJpeg(2047); }},
};

class PictureDecoding : public mossgate::testing::DevServerFixture,
                        public ::testing::WithParamInterface<SlowPicture> {
 protected:
  std::shared_ptr<Loader> loadSlow() {
    const std::string path = std::string("/") + GetParam().name;
    server->reply(path, GetParam().make(), "application/octet-stream");
    auto loader = std::make_shared<Loader>();
    loader->setDecodeLimits(kIconBox);
    loader->contentLoaderInfo()->addEventListener(
        Event::INIT, Listener::withToken(this, [this](Event&) { shownAtFrame = Player::instance().frameCount(); }));
    loader->load(flash::net::URLRequest::make(server->url(path)));
    return loader;
  }
  // Runs frames until the download is done and the decode under way.
  static void runUntilDecoding(const Loader& loader) {
    ASSERT_TRUE(runUntil([&] { return loader.decoding(); }, 10000));
  }
  uint64_t shownAtFrame = 0;
};

// A picture that takes a fifth of a second or more to decode: the frames go
// on at their rate while it is decoded (the clock keeping to real time
// meanwhile), and it shows once ready, at its own size in the loader's
// facts and within its box in pixels.
TEST_P(PictureDecoding, FramesGoOnWhileAPictureSlowToDecodeIsDecoded) {
  auto loader = loadSlow();
  runUntilDecoding(*loader);
  const uint64_t from = Player::instance().frameCount();
  ASSERT_TRUE(runUntil([&] { return !loader->loading(); }, 20000));
  EXPECT_GE(shownAtFrame, from + 2) << "frames while the picture was decoded";
  auto bitmap = std::dynamic_pointer_cast<Bitmap>(loader->content());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->bitmapData()->width(), 150);
  EXPECT_EQ(bitmap->bitmapData()->height(), 150);
  EXPECT_EQ(loader->contentLoaderInfo()->width(), 2047);
  EXPECT_EQ(ImageDecodeQueue::instance().activeCount(), 0u);
}

// A headless clock does not run ahead while a picture is decoded: one wait
// longer than the decode, however fast the clock could run, ends with the
// picture shown, and the picture comes no earlier on the clock than the
// decode took in real time.
TEST_P(PictureDecoding, AWaitLongerThanTheDecodeSeesThePicture) {
  ClockWatch watch;  // from before the download, whose clock keeps to real time too
  auto loader = loadSlow();
  runUntilDecoding(*loader);
  const double waitFrom = watch.clockElapsed();
  double shownAtClock = -1, shownAtReal = -1;
  loader->contentLoaderInfo()->addEventListener(Event::INIT, Listener::withToken(this, [&](Event&) {
                                                  shownAtClock = watch.clockElapsed();
                                                  shownAtReal = watch.realElapsed();
                                                }));
  Player::instance().advance(5000);
  ASSERT_TRUE(loader->content()) << "the wait ended before the picture showed";
  EXPECT_GE(watch.framesInFlight(), 1u);
  EXPECT_TRUE(watch.aheadWhileInFlight().empty()) << ::testing::PrintToString(watch.aheadWhileInFlight());
  EXPECT_LE(shownAtClock, shownAtReal + Player::instance().frameInterval());
  EXPECT_EQ(flash::utils::RealTimePacing::instance().inFlight(), 0u);
  EXPECT_EQ(watch.clockElapsed(), waitFrom + 5000);
}

INSTANTIATE_TEST_SUITE_P(Slow, PictureDecoding, ::testing::ValuesIn(kSlowPictures),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A load dropped while its picture is decoded never shows it: replaced by
// another load, by the loader's end, or by a fresh runtime. Its decode no
// longer holds the clock back.
class DroppedDecodes : public mossgate::testing::DevServerFixture {};

TEST_F(DroppedDecodes, ALoadDroppedWhileDecodingNeverShows) {
  server->reply("/slow.png", mossgate::testing::interlacedPng16(2047), "image/png");
  server->reply("/quick.png", mossgate::testing::plainPng(40, 20), "image/png");
  enum class Drop { AnotherLoad, TheLoaderGoes, AFreshRuntime };
  for (const Drop drop : {Drop::AnotherLoad, Drop::TheLoaderGoes, Drop::AFreshRuntime}) {
    SCOPED_TRACE(static_cast<int>(drop));
    auto loader = std::make_shared<Loader>();
    std::vector<double> widths;  // of each picture shown
    auto info = loader->contentLoaderInfo();
    info->addEventListener(Event::INIT, Listener::withToken(this, [&](Event&) {
                             widths.push_back(info->width());
                           }));
    loader->load(flash::net::URLRequest::make(server->url("/slow.png")));
    ASSERT_TRUE(runUntil([&] { return loader->decoding(); }, 10000));
    ASSERT_EQ(ImageDecodeQueue::instance().activeCount(), 1u);
    switch (drop) {
      case Drop::AnotherLoad:
        loader->load(flash::net::URLRequest::make(server->url("/quick.png")));
        break;
      case Drop::TheLoaderGoes:
        loader.reset();
        break;
      case Drop::AFreshRuntime:
        Player::instance().reset();
        break;
    }
    EXPECT_EQ(ImageDecodeQueue::instance().activeCount(), 0u);
    // The dropped decode holds the clock back no more (the new load's
    // transfer may, while it lasts).
    EXPECT_LE(flash::utils::RealTimePacing::instance().inFlight(), drop == Drop::AnotherLoad ? 1u : 0u);
    // Long enough for the dropped decode to have ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) Player::instance().runFrames(1);
    if (drop == Drop::AnotherLoad) {
      EXPECT_FALSE(loader->loading());
    }
    EXPECT_EQ(widths, drop == Drop::AnotherLoad ? std::vector<double>{40} : std::vector<double>{});
    EXPECT_EQ(flash::utils::RealTimePacing::instance().inFlight(), 0u);
    EXPECT_EQ(ImageDecodeQueue::instance().activeCount(), 0u);
  }
}

}  // namespace
