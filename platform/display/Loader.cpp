#include "platform/display/Loader.h"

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

Loader::Loader() : info_(std::make_shared<LoaderInfo>()) {}

Loader::~Loader() {
  if (pending_) utils::clearTimeout(pending_);
  dropDownload();
}

void Loader::unload() {
  if (content_ && content_->parentRaw() == this) removeChild(content_);
  content_.reset();
  info_->setContent(nullptr);
}

void Loader::loadBytes(const std::vector<uint8_t>& bytes) {
  if (pending_) utils::clearTimeout(pending_);
  dropDownload();
  unload();
  std::weak_ptr<ScriptObject> self = weak_from_this();
  pending_ = utils::setTimeout(
      [self, bytes] {
        if (auto loader = std::dynamic_pointer_cast<Loader>(self.lock())) loader->finish(bytes, false);
      },
      0);
}

void Loader::load(const std::shared_ptr<net::URLRequest>& request) {
  if (pending_) utils::clearTimeout(pending_);
  pending_ = 0;
  dropDownload();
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
  auto download = std::move(download_);
  download_.reset();
  download->removeEventListener(events::Event::COMPLETE, events::Listener(this, &Loader::onDownloaded));
  download->removeEventListener(events::IOErrorEvent::IO_ERROR, events::Listener(this, &Loader::onDownloaded));
  download->removeEventListener(events::SecurityErrorEvent::SECURITY_ERROR,
                                events::Listener(this, &Loader::onDownloaded));
  download->close();
}

void Loader::onDownloaded(events::Event& event) {
  auto self = shared_from_this();
  const Value data = download_ ? download_->data : Value();
  dropDownload();
  if (event.type() != events::Event::COMPLETE) {
    const auto* error = dynamic_cast<const events::ErrorEvent*>(&event);
    fail(error ? error->text : event.type());
    return;
  }
  auto bytes = data.as<utils::ByteArray>();
  finish(bytes ? bytes->bytes() : std::vector<uint8_t>{}, true);
}

void Loader::fail(const std::string& text) {
  info_->dispatchEvent(std::make_shared<events::IOErrorEvent>(events::IOErrorEvent::IO_ERROR, false, false, text, 2124));
}

void Loader::finish(const std::vector<uint8_t>& bytes, bool picturesOnly) {
  pending_ = 0;
  DisplayObjectPtr content;
  std::string failure;
  try {
    if (picturesOnly && !ImageDecoder::isImage(bytes)) {
      failure = "Error #2124: Loaded file is an unknown type.";
    } else if (library::LibraryLoader::isLibrary(bytes)) {
      auto lib = library::LibraryLoader::load(bytes);
      content = SymbolRegistry::instance().create(lib.root);
      // A linked document class waits for its construction; a loaded movie gets it now.
      if (auto clip = std::dynamic_pointer_cast<MovieClip>(content)) clip->constructTimeline();
      info_->setFrameRate(lib.frameRate);
      info_->setSize(lib.width, lib.height);
    } else if (ImageDecoder::isImage(bytes)) {
      auto bitmap = std::make_shared<Bitmap>(ImageDecoder::decode(bytes, limits_));
      // The picture's own size, whatever size it was decoded at.
      const auto own = ImageDecoder::declaredSize(bytes);
      info_->setSize(static_cast<double>(own.width), static_cast<double>(own.height));
      content = bitmap;
    } else {
      failure = "Error #2124: Loaded file is an unknown type.";
    }
  } catch (const Error& e) {
    failure = e.message();
  }
  if (!content) {
    fail(failure);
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
