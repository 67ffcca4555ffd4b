/*
 * Turns bytes, a downloaded picture or ready pixels into the loader's single child, and reports
 * the outcome through one LoaderInfo. Work on bytes or pixels in memory waits on the timer in
 * pending_; a download is held in download_ and then becomes a decode whose id is in decode_. A
 * new load stops whichever of these is live and empties the loader before it begins. Both routes
 * end in show() or fail(), on a later callback, so a caller can still add listeners after starting
 * the load.
 */
#include "platform/display/Loader.h"

#include <utility>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/MovieClip.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/ErrorEvent.h"
#include "platform/library/LibraryLoader.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLRequest.h"
#include "platform/utils/ByteArray.h"
#include "platform/utils/Timers.h"

namespace flash::display {

ClassInfo& Loader::classInfo() {
  static ClassInfo ci = ClassBuilder<Loader>("flash.display::Loader", &DisplayObjectContainer::classInfo())
                            .prop("content", &Loader::content)
                            .prop("contentLoaderInfo", &Loader::contentLoaderInfo)
                            .method("unload", &Loader::unload)
                            .build();
  return ci;
}

// The same LoaderInfo serves every load, so listeners added before the first one stay attached for
// those that follow.
Loader::Loader() : info_(std::make_shared<LoaderInfo>()) {}

Loader::~Loader() {
  if (pending_) utils::clearTimeout(pending_);
  dropDownload();
  dropDecode();
}

void Loader::unload() {
  // Script may have moved the content to another parent; it is then left there and only the
  // loader's references to it are dropped.
  if (content_ && content_->parentRaw() == this) removeChild(content_);
  content_.reset();
  info_->setContent(nullptr);
}

void Loader::loadBytes(const std::vector<uint8_t>& bytes) {
  if (pending_) utils::clearTimeout(pending_);
  dropDownload();
  dropDecode();
  unload();
  // The timer holds a weak reference, so a waiting load does not keep the loader alive, and its
  // own copy of the bytes, since the caller's vector may be gone by then.
  std::weak_ptr<ScriptObject> self = weak_from_this();
  pending_ = utils::setTimeout(
      [self, bytes] {
        if (auto loader = std::dynamic_pointer_cast<Loader>(self.lock())) loader->finish(bytes);
      },
      0);
}

// `pixels` must not be null: the timer callback reads its width and height unchecked.
void Loader::loadPicture(const std::shared_ptr<BitmapData>& pixels, const std::string& url) {
  if (pending_) utils::clearTimeout(pending_);
  dropDownload();
  dropDecode();
  unload();
  info_->setUrl(url);
  std::weak_ptr<ScriptObject> self = weak_from_this();
  pending_ = utils::setTimeout(
      [self, pixels] {
        auto loader = std::dynamic_pointer_cast<Loader>(self.lock());
        if (!loader) return;
        loader->pending_ = 0;
        loader->info_->setSize(pixels->width(), pixels->height());
        // Nothing was read to get these pixels, so bytesLoaded and bytesTotal both become 0.
        loader->show(std::make_shared<Bitmap>(pixels), 0);
      },
      0);
}

void Loader::load(const std::shared_ptr<net::URLRequest>& request) {
  if (pending_) utils::clearTimeout(pending_);
  // No new timer replaces the old id here, so it has to be zeroed or loading() would stay true
  // after the download ends.
  pending_ = 0;
  dropDownload();
  dropDecode();
  unload();
  info_->setUrl(request ? request->url : "");
  download_ = net::URLLoader::make();
  download_->dataFormat = net::URLLoaderDataFormat::BINARY;
  download_->addEventListener(events::Event::COMPLETE, events::Listener(this, &Loader::onDownloaded));
  download_->addEventListener(events::IOErrorEvent::IO_ERROR, events::Listener(this, &Loader::onDownloaded));
  download_->addEventListener(events::SecurityErrorEvent::SECURITY_ERROR,
                              events::Listener(this, &Loader::onDownloaded));
  download_->load(request);
}

void Loader::dropDownload() {
  if (!download_) return;
  // The member is emptied and the listeners removed before close(), so nothing close() might
  // dispatch can reach onDownloaded.
  auto download = std::move(download_);
  download_.reset();
  download->removeEventListener(events::Event::COMPLETE, events::Listener(this, &Loader::onDownloaded));
  download->removeEventListener(events::IOErrorEvent::IO_ERROR, events::Listener(this, &Loader::onDownloaded));
  download->removeEventListener(events::SecurityErrorEvent::SECURITY_ERROR,
                                events::Listener(this, &Loader::onDownloaded));
  download->close();
}

void Loader::dropDecode() {
  if (decode_ == 0) return;
  ImageDecodeQueue::instance().cancel(std::exchange(decode_, 0));
}

void Loader::onDownloaded(events::Event& event) {
  // Keeps the loader alive to the end of the handler, even if a listener run by fail() releases
  // the last outside reference.
  auto self = shared_from_this();
  // The reply is taken first because dropDownload() lets go of the URLLoader that holds it.
  const Value data = download_ ? download_->data : Value();
  dropDownload();
  if (event.type() != events::Event::COMPLETE) {
    const auto* error = dynamic_cast<const events::ErrorEvent*>(&event);
    fail(error ? error->text : event.type());
    return;
  }
  auto bytes = data.as<utils::ByteArray>();
  std::vector<uint8_t> picture = bytes ? bytes->bytes() : std::vector<uint8_t>{};
  // Only pictures: a symbol library from afar is never loaded.
  if (!ImageDecoder::isImage(picture)) {
    fail("Error #2124: Loaded file is an unknown type.");
    return;
  }
  const size_t byteCount = picture.size();
  std::weak_ptr<ScriptObject> weak = weak_from_this();
  // The callback never runs inside submit(), so decode_ holds the new id before onDecoded() clears
  // it; the other order would leave a finished id behind and loading() stuck at true.
  decode_ = ImageDecodeQueue::instance().submit(std::move(picture), limits_,
                                                [weak, byteCount](ImageDecodeQueue::Result& result) {
                                                  if (auto loader = std::dynamic_pointer_cast<Loader>(weak.lock()))
                                                    loader->onDecoded(result, byteCount);
                                                });
}

void Loader::onDecoded(ImageDecodeQueue::Result& result, size_t byteCount) {
  // Cleared before any listener runs, so a listener sees loading() as false and can start another
  // load at once.
  decode_ = 0;
  if (!result.pixels) {
    fail(result.error);
    return;
  }
  // The picture's own size, whatever size it was decoded at.
  info_->setSize(static_cast<double>(result.declared.width), static_cast<double>(result.declared.height));
  show(std::make_shared<Bitmap>(std::move(result.pixels)), byteCount);
}

void Loader::fail(const std::string& text) {
  // The number 2124 goes with every failure, a failed download or decode included; only the text
  // tells them apart.
  info_->dispatchEvent(std::make_shared<events::IOErrorEvent>(events::IOErrorEvent::IO_ERROR, false, false, text, 2124));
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
    } else if (ImageDecoder::isImage(bytes)) {
      // With a 150 x 150 box and Fit::Cover, a 600 x 300 picture is scaled by max(0.25, 0.5) to
      // 300 x 150, while contentLoaderInfo still reports 600 x 300.
      auto bitmap = std::make_shared<Bitmap>(ImageDecoder::decode(bytes, limits_));
      // The picture's own size, whatever size it was decoded at.
      const auto own = ImageDecoder::declaredSize(bytes);
      info_->setSize(static_cast<double>(own.width), static_cast<double>(own.height));
      content = bitmap;
    } else {
      failure = "Error #2124: Loaded file is an unknown type.";
    }
  } catch (const Error& e) {
    // An error thrown while loading or decoding becomes IO_ERROR text here instead of escaping
    // into the timer.
    failure = e.message();
  }
  if (!content) {
    fail(failure);
    return;
  }
  show(content, bytes.size());
}

// Listeners come last: by INIT the content is already the loader's child and its size and byte
// counts are set.
void Loader::show(const DisplayObjectPtr& content, size_t byteCount) {
  content_ = content;
  content->setOwnLoaderInfo(info_);
  info_->setContent(content);
  info_->setBytes(static_cast<double>(byteCount), static_cast<double>(byteCount));
  addChild(content);
  info_->dispatchEvent(std::make_shared<events::Event>(events::Event::INIT));
  info_->dispatchEvent(std::make_shared<events::Event>(events::Event::COMPLETE));
}

}  // namespace flash::display
