#include "platform/display/Loader.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/MovieClip.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/ErrorEvent.h"
#include "platform/library/LibraryLoader.h"
#include "platform/utils/Timers.h"

namespace flash::display {

namespace {

bool startsWith(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> sig) {
  return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
}

bool isImage(const std::vector<uint8_t>& b) {
  return startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) || startsWith(b, {0xFF, 0xD8, 0xFF}) ||
         startsWith(b, {'G', 'I', 'F', '8'});
}

// Asks the decoder for a tiny image instead when the declared size is more
// than a BitmapData may hold, so that no huge buffer is made.
void limitSize(GdkPixbufLoader* loader, int width, int height, gpointer tooBig) {
  if (width <= 0 || height <= 0 || width > BitmapData::kMaxSide || height > BitmapData::kMaxSide ||
      static_cast<int64_t>(width) * height > BitmapData::kMaxPixels) {
    *static_cast<bool*>(tooBig) = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

// Decodes PNG, JPEG or GIF data; throws IOError when it cannot.
std::shared_ptr<BitmapData> decodeImage(const std::vector<uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool tooBig = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(limitSize), &tooBig);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  std::string why = error && error->message ? error->message : "cannot decode the image";
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  if (tooBig) {
    if (pixbuf) g_object_unref(pixbuf);
    throw IOError("the image is larger than a bitmap can be");
  }
  if (!pixbuf) throw IOError(why);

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

}  // namespace

ClassInfo& Loader::classInfo() {
  static ClassInfo ci = ClassBuilder<Loader>("flash.display::Loader", &DisplayObjectContainer::classInfo())
                            .prop("content", &Loader::content)
                            .prop("contentLoaderInfo", &Loader::contentLoaderInfo)
                            .method("unload", &Loader::unload)
                            .build();
  return ci;
}

Loader::Loader() : info_(std::make_shared<LoaderInfo>()) {}

Loader::~Loader() {
  if (pending_) utils::clearTimeout(pending_);
}

void Loader::unload() {
  if (content_ && content_->parentRaw() == this) removeChild(content_);
  content_.reset();
  info_->setContent(nullptr);
}

void Loader::loadBytes(const std::vector<uint8_t>& bytes) {
  if (pending_) utils::clearTimeout(pending_);
  unload();
  std::weak_ptr<ScriptObject> self = weak_from_this();
  pending_ = utils::setTimeout(
      [self, bytes] {
        if (auto loader = std::dynamic_pointer_cast<Loader>(self.lock())) loader->finish(bytes);
      },
      0);
}

void Loader::finish(const std::vector<uint8_t>& bytes) {
  pending_ = 0;
  DisplayObjectPtr content;
  std::string failure;
  try {
    if (library::LibraryLoader::isLibrary(bytes)) {
      auto lib = library::LibraryLoader::load(bytes);
      content = SymbolRegistry::instance().create(lib.root);
      // A linked document class waits for its construction; a loaded movie gets it now.
      if (auto clip = std::dynamic_pointer_cast<MovieClip>(content)) clip->constructTimeline();
      info_->setFrameRate(lib.frameRate);
      info_->setSize(lib.width, lib.height);
    } else if (isImage(bytes)) {
      auto bitmap = std::make_shared<Bitmap>(decodeImage(bytes));
      info_->setSize(bitmap->bitmapData()->width(), bitmap->bitmapData()->height());
      content = bitmap;
    } else {
      failure = "Error #2124: Loaded file is an unknown type.";
    }
  } catch (const Error& e) {
    failure = e.message();
  }
  if (!content) {
    info_->dispatchEvent(
        std::make_shared<events::IOErrorEvent>(events::IOErrorEvent::IO_ERROR, false, false, failure, 2124));
    return;
  }
  content_ = content;
  content->setOwnLoaderInfo(info_);
  info_->setContent(content);
  info_->setBytes(static_cast<double>(bytes.size()), static_cast<double>(bytes.size()));
  addChild(content);
  info_->dispatchEvent(std::make_shared<events::Event>(events::Event::INIT));
  info_->dispatchEvent(std::make_shared<events::Event>(events::Event::COMPLETE));
}

}  // namespace flash::display
