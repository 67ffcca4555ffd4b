#include "platform/display/ImageDecoder.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/display/BitmapData.h"

namespace flash::display {

namespace {

using Size = ImageDecoder::Size;
using Bytes = std::span<const uint8_t>;

bool startsWith(Bytes b, std::initializer_list<uint8_t> sig) {
  return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
}

IOError cutShort() { return IOError("the image header is cut short"); }
IOError damaged(const std::string& why) { return IOError("the image header is damaged: " + why); }

// Refuses a size no bitmap may have. Sides of 0 are the header's fault.
void requireBitmapSize(Size s) {
  if (s.width == 0 || s.height == 0) throw damaged("the image has no size");
  if (!BitmapData::validSize(s.width, s.height))
    throw IOError("the image is larger than a bitmap can be (" + std::to_string(s.width) + " x " +
                  std::to_string(s.height) + ")");
}

uint32_t bigEndian(Bytes b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

uint32_t littleEndian16(Bytes b, size_t at) { return b[at] | (uint32_t(b[at + 1]) << 8); }

// The signature, then the IHDR chunk, which must come first.
Size pngSize(Bytes b) {
  if (b.size() < 24) throw cutShort();
  if (bigEndian(b, 8, 4) != 13 || !std::equal(b.begin() + 12, b.begin() + 16, "IHDR"))
    throw damaged("a PNG starts with its IHDR chunk");
  const Size s{bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
  requireBitmapSize(s);
  return s;
}

// The markers after SOI as the decoder reads them: anything up to an 0xFF is
// skipped, 0xFF fill bytes too, and 0xFF 0x00 (a stuffed byte in the
// entropy-coded data) is no marker. The first frame header gives the size;
// the decoder refuses a second one. Every scan is counted.
Size jpegSize(Bytes b) {
  const size_t n = b.size();
  size_t at = 2;
  auto nextMarker = [&]() -> int {
    for (;;) {
      while (at < n && b[at] != 0xFF) ++at;
      while (at < n && b[at] == 0xFF) ++at;
      if (at >= n) return -1;
      if (const uint8_t m = b[at++]; m != 0) return m;
    }
  };
  auto isFrameHeader = [](int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; };
  std::optional<Size> size;
  int scans = 0;
  for (int m = nextMarker(); m >= 0 && m != 0xD9; m = nextMarker()) {
    if (m == 0xD8) throw damaged("a second start of image");
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;  // markers without a segment
    if (at + 2 > n) break;
    const size_t length = bigEndian(b, at, 2);
    if (length < 2) throw damaged("a segment of length " + std::to_string(length));
    if (isFrameHeader(m) && !size) {
      if (at + 7 > n) throw cutShort();
      size = Size{bigEndian(b, at + 5, 2), bigEndian(b, at + 3, 2)};
      requireBitmapSize(*size);
    }
    if (m == 0xDA) {
      if (!size) throw damaged("a scan before the frame header");
      if (++scans > ImageDecoder::kMaxJpegScans)
        throw IOError("the image has more than " + std::to_string(ImageDecoder::kMaxJpegScans) + " scans");
    }
    at += length;
  }
  if (!size) throw cutShort();
  return *size;
}

// The blocks after a GIF's logical screen as the decoder reads them: bytes
// that start no block are skipped, extensions and image data are runs of
// sub-blocks ended by an empty one. `onFrame` is told each frame's declared
// size and where its data ends (just past its empty sub-block; nothing when
// the data ends first), and returns whether to go on.
template <class OnFrame>
void walkGif(Bytes b, OnFrame onFrame) {
  const size_t n = b.size();
  if (n < 13) return;
  size_t at = 13;
  auto skipColourTable = [&](uint8_t flags) {
    if (flags & 0x80) at += 3 * (size_t(2) << (flags & 7));
  };
  // False when the data ends first.
  auto skipSubBlocks = [&] {
    while (at < n) {
      const uint8_t length = b[at++];
      if (length == 0) return true;
      at += length;
    }
    return false;
  };
  skipColourTable(b[10]);
  while (at < n) {
    const uint8_t c = b[at++];
    if (c == ';') break;
    if (c == '!') {
      ++at;  // the label
      if (!skipSubBlocks()) break;
    } else if (c == ',') {
      if (at + 9 > n) break;
      const Size frame{littleEndian16(b, at + 4), littleEndian16(b, at + 6)};
      const uint8_t flags = b[at + 8];
      at += 9;
      skipColourTable(flags);
      ++at;  // the LZW code size
      const bool whole = skipSubBlocks();
      if (!onFrame(frame, whole ? std::optional<size_t>(at) : std::nullopt) || !whole) break;
    }
  }
}

// The logical screen, then every frame's size.
Size gifSize(Bytes b) {
  if (b.size() < 13) throw cutShort();
  if (!startsWith(b, {'G', 'I', 'F', '8', '7', 'a'}) && !startsWith(b, {'G', 'I', 'F', '8', '9', 'a'}))
    throw damaged("not GIF 87a or 89a");
  const Size screen{littleEndian16(b, 6), littleEndian16(b, 8)};
  requireBitmapSize(screen);
  walkGif(b, [](Size frame, std::optional<size_t>) {
    // A frame of no size is the decoder's to refuse.
    if (frame.width && frame.height) requireBitmapSize(frame);
    return true;
  });
  return screen;
}

// A GIF up to the end of its first frame's data: all the decoder needs to
// show that frame, once the end is added. Empty when the data ends before
// that frame does.
Bytes gifFirstFrame(Bytes b) {
  std::optional<size_t> end;
  walkGif(b, [&](Size, std::optional<size_t> frameEnd) {
    end = frameEnd;
    return false;
  });
  return end ? b.first(*end) : Bytes();
}

const char* loaderType(ImageDecoder::Format f) {
  switch (f) {
    case ImageDecoder::Format::Png:
      return "png";
    case ImageDecoder::Format::Jpeg:
      return "jpeg";
    case ImageDecoder::Format::Gif:
      return "gif";
    case ImageDecoder::Format::Unknown:
      break;
  }
  return nullptr;
}

// Asks the decoder for the size the picture is wanted at, once it knows
// the picture's own (JPEG then decodes at a reduced scale).
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  const auto& limits = *static_cast<const ImageDecoder::Limits*>(data);
  const Size want = ImageDecoder::decodedSize({width, height}, limits);
  if (want.width != width || want.height != height)
    gdk_pixbuf_loader_set_size(loader, static_cast<int>(want.width), static_cast<int>(want.height));
}

// The decoder's pixbuf of the data in `parts`, or IOError with its reason.
GdkPixbuf* decodePixbuf(std::initializer_list<Bytes> parts, ImageDecoder::Format f,
                        const ImageDecoder::Limits& limits) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderType(f), &error);
  if (loader && (limits.fitWidth > 0 || limits.fitHeight > 0))
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), const_cast<ImageDecoder::Limits*>(&limits));
  bool ok = loader != nullptr;
  for (const Bytes part : parts)
    if (ok && !part.empty()) ok = gdk_pixbuf_loader_write(loader, part.data(), part.size(), &error);
  if (loader) ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  std::string why = error && error->message ? error->message : "cannot decode the image";
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  if (loader) g_object_unref(loader);
  if (!pixbuf) throw IOError(why);
  return pixbuf;
}

}  // namespace

ImageDecoder::Format ImageDecoder::format(std::span<const uint8_t> b) {
  if (startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
  if (startsWith(b, {0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  if (startsWith(b, {'G', 'I', 'F', '8'})) return Format::Gif;
  return Format::Unknown;
}

ImageDecoder::Size ImageDecoder::declaredSize(std::span<const uint8_t> bytes) {
  switch (format(bytes)) {
    case Format::Png:
      return pngSize(bytes);
    case Format::Jpeg:
      return jpegSize(bytes);
    case Format::Gif:
      return gifSize(bytes);
    case Format::Unknown:
      break;
  }
  throw IOError("not a PNG, JPEG or GIF image");
}

ImageDecoder::Size ImageDecoder::decodedSize(Size declared, const Limits& limits) {
  if (limits.fit == Fit::Stretch)
    return {limits.fitWidth > 0 ? std::min<int64_t>(declared.width, limits.fitWidth) : declared.width,
            limits.fitHeight > 0 ? std::min<int64_t>(declared.height, limits.fitHeight) : declared.height};
  const double w = static_cast<double>(declared.width), h = static_cast<double>(declared.height);
  double scale = 0;
  if (limits.fitWidth > 0) scale = std::max(scale, limits.fitWidth / w);
  if (limits.fitHeight > 0) scale = std::max(scale, limits.fitHeight / h);
  if (scale <= 0 || scale >= 1) return declared;
  return {std::max<int64_t>(1, std::llround(w * scale)), std::max<int64_t>(1, std::llround(h * scale))};
}

std::shared_ptr<BitmapData> ImageDecoder::decode(std::span<const uint8_t> bytes, const Limits& limits) {
  const Size declared = declaredSize(bytes);
  if (limits.maxPixels > 0 && declared.width * declared.height > limits.maxPixels)
    throw IOError("the image has more pixels than allowed here (" + std::to_string(declared.width) + " x " +
                  std::to_string(declared.height) + ", at most " + std::to_string(limits.maxPixels) + ")");
  // A GIF shows its first frame only: the frames after it are never decoded.
  static constexpr uint8_t kGifEnd[] = {';'};
  const Format f = format(bytes);
  const Bytes firstFrame = f == Format::Gif ? gifFirstFrame(bytes) : Bytes();
  GdkPixbuf* pixbuf = firstFrame.empty() ? decodePixbuf({bytes}, f, limits)
                                         : decodePixbuf({firstFrame, Bytes(kGifEnd)}, f, limits);
  // The size the decoder was asked for, in case it kept the picture's own.
  const Size want = decodedSize({gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)}, limits);
  if (want.width != gdk_pixbuf_get_width(pixbuf) || want.height != gdk_pixbuf_get_height(pixbuf)) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, static_cast<int>(want.width), static_cast<int>(want.height),
                                                GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    if (!scaled) throw IOError("cannot scale the image");
    pixbuf = scaled;
  }
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  std::shared_ptr<BitmapData> data;
  try {
    data = std::make_shared<BitmapData>(w, h, alpha, 0);
  } catch (...) {
    g_object_unref(pixbuf);
    throw;
  }
  cairo_surface_t* surface = data->surface();
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dstStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<size_t>(y) * srcStride;
    auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int x = 0; x < w; ++x, s += channels) {
      const uint32_t a = alpha ? s[3] : 255;
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  data->markChanged();
  g_object_unref(pixbuf);
  return data;
}

}  // namespace flash::display
