#pragma once
// Decodes pictures on worker threads, so that a picture that is slow to
// decode (a large interlaced PNG, a JPEG of many scans) holds up no frame.
// Each result comes back on the script thread, from the runtime's frame loop
// at the start of a frame (before ENTER_FRAME), never from inside submit().
//
//   auto id = ImageDecodeQueue::instance().submit(bytes, limits, [](ImageDecodeQueue::Result& r) {
//     if (r.pixels) show(r.pixels); else report(r.error);
//   });
//   ImageDecodeQueue::instance().cancel(id);  // its callback will not run
//
// Decodes run in the order they were asked for, kWorkers at a time; one
// cancelled before it started never runs. While a decode is queued or
// running a virtual clock keeps to real time (utils::RealTimePacing), and
// its result comes no earlier on the clock than the decode took in real
// time, as a network transfer's does: a replay that waits for a picture
// sees it after the wait it would take in the window.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/ImageDecoder.h"

namespace flash::display {

class BitmapData;

class ImageDecodeQueue {
 public:
  static constexpr int kWorkers = 2;

  struct Result {
    // The decoded pixels, or null with `error` set (ImageDecoder's reason).
    std::shared_ptr<BitmapData> pixels;
    // The picture's own size, as its header declares it.
    ImageDecoder::Size declared;
    std::string error;
  };
  using Callback = std::function<void(Result&)>;

  static ImageDecodeQueue& instance();

  // Decodes `bytes` within `limits` (ImageDecoder::decode); `done` runs on
  // the script thread once the result is due. A fresh runtime
  // (Player::reset) cancels every decode asked for before it.
  uint64_t submit(std::vector<uint8_t> bytes, const ImageDecoder::Limits& limits, Callback done);
  // Forgets a decode: its callback never runs; one not started yet never starts.
  void cancel(uint64_t id);
  // Decodes asked for whose callback has not run yet and that were not cancelled.
  size_t activeCount() const;

 private:
  ImageDecodeQueue() = default;
};

}  // namespace flash::display
