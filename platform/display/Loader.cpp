#include "platform/display/Loader.h"

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/MovieClip.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/ErrorEvent.h"
#include "platform/library/LibraryLoader.h"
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
    } else if (ImageDecoder::format(bytes) != ImageDecoder::Format::Unknown) {
      auto bitmap = std::make_shared<Bitmap>(ImageDecoder::decode(bytes));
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
