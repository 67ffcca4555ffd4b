#pragma once
// Turns PNG, JPEG and GIF data into a BitmapData. The sizes the headers
// declare are read first, walking the file the way the decoder will, and an
// image a bitmap cannot hold is refused before any pixel is decoded.
//
//   if (ImageDecoder::format(bytes) != ImageDecoder::Format::Unknown)
//     auto pixels = ImageDecoder::decode(bytes);  // throws IOError
//
// A picture drawn small (an icon) can be decoded at about the size it is
// drawn, and refused when its header declares more pixels than allowed:
//
//     auto icon = ImageDecoder::decode(bytes, {.fitWidth = 150, .fitHeight = 150, .maxPixels = 2048 * 2048});

#include <cstdint>
#include <memory>
#include <span>

namespace flash::display {

class BitmapData;

class ImageDecoder {
 public:
  enum class Format { Unknown, Png, Jpeg, Gif };

  // What the first bytes say the data is (it may still be damaged).
  static Format format(std::span<const uint8_t> bytes);
  // Whether the first bytes are those of a PNG, JPEG or GIF file: what
  // downloaded pictures must be before anything decodes them.
  static bool isImage(std::span<const uint8_t> bytes) { return format(bytes) != Format::Unknown; }

  struct Size {
    int64_t width = 0;
    int64_t height = 0;
    bool operator==(const Size&) const = default;
  };
  // The image's size as its headers declare it (for a GIF, its logical
  // screen), once every size they declare (the screen and each frame of a
  // GIF) has been checked against BitmapData::validSize. Throws IOError for a
  // header that is cut short or damaged, an image too large for a bitmap, or
  // a JPEG of more than kMaxJpegScans scans (each scan is a pass over the
  // whole image).
  static Size declaredSize(std::span<const uint8_t> bytes);
  static constexpr int kMaxJpegScans = 100;

  // How a picture is drawn in its box.
  enum class Fit {
    // Proportions kept, covering the box: a picture larger than the box is
    // decoded scaled down until one side meets the box (the other then
    // still covers it).
    Cover,
    // Stretched to the box: each side larger than the box's is decoded cut
    // down to it, on its own.
    Stretch,
  };
  // How a picture is decoded.
  struct Limits {
    // The box, in pixels, the picture is drawn in (0: no box on that side).
    // A picture no larger than the box keeps its own size.
    int fitWidth = 0;
    int fitHeight = 0;
    // A picture whose header declares more pixels than this is refused
    // before any is decoded (0: only the bitmap's own limit).
    int64_t maxPixels = 0;
    Fit fit = Fit::Cover;
  };
  // The size decode() gives a picture of `declared` size under `limits`.
  static Size decodedSize(Size declared, const Limits& limits);

  // The pixels, after declaredSize. A GIF shows its first frame, and only
  // that frame is decoded, however many follow. Throws IOError.
  static std::shared_ptr<BitmapData> decode(std::span<const uint8_t> bytes) { return decode(bytes, Limits{}); }
  static std::shared_ptr<BitmapData> decode(std::span<const uint8_t> bytes, const Limits& limits);
};

}  // namespace flash::display
