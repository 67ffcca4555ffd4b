/*
 * Two loaders run side by side, one for the symbol library and one for the optional icon, and a
 * single COMPLETE goes out when neither is outstanding. The constructor starts both; each handler
 * stores its result and then calls completeWhenReady, so either may finish first. The icon's bytes
 * are read during construction, so setConfig has to come before the first instance() to affect
 * them. Named objects can be fetched once the library's root is known, even if the icon is still
 * decoding.
 */
#include "shell/GameResourceManager.h"

#include "shell/GameConfig.h"

#include <algorithm>

#include "assets/Libraries.h"
#include "platform/core/Error.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Loader.h"
#include "platform/display/Sprite.h"
#include "platform/events/ErrorEvent.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"

namespace quillhaven::core {

using flash::display::Bitmap;
using flash::display::BitmapData;
using flash::display::DisplayObjectPtr;
using flash::display::Loader;
using flash::events::Event;
using flash::events::IOErrorEvent;
using flash::events::Listener;

namespace {

// The icon is a picture: PNG or JPEG. Anything else handed to a Loader could
// be a symbol library, whose symbols would join (and replace) the
// application's own, so it is never loaded.
bool isIconImage(const std::vector<uint8_t>& bytes) {
  const auto format = flash::display::ImageDecoder::format(bytes);
  return format == flash::display::ImageDecoder::Format::Png || format == flash::display::ImageDecoder::Format::Jpeg;
}

}  // namespace

flash::ClassInfo& GameResourceManager::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameResourceManager>("com.quillhaven.core.resource::GameResourceManager",
                                               &EventDispatcher::classInfo())
          .prop("isLoaded", &GameResourceManager::isLoaded)
          .method("getResource", &GameResourceManager::getResource)
          .method("drawToBitmap", &GameResourceManager::drawToBitmap)
          .build();
  return ci;
}

// Only the address serves as the key; the value is never read. The member is private, so outside
// code cannot name it.
const char GameResourceManager::SINGLETON_KEY = 0;

std::shared_ptr<GameResourceManager>& GameResourceManager::slot() {
  static std::shared_ptr<GameResourceManager> one;
  return one;
}

GameResourceConfig GameResourceManager::defaultConfig() {
  // The icon comes from the configuration record, and the decoded bitmap goes back there.
  return {[] { return GameConfig::instance().icon; },
          [](const std::shared_ptr<flash::display::BitmapData>& b) { GameConfig::instance().iconBitmap = b; }};
}

// Starts as the default and then keeps whatever setConfig stored; reset() drops the instance but
// not this configuration.
GameResourceConfig& GameResourceManager::config() {
  static GameResourceConfig c = defaultConfig();
  return c;
}

GameResourceManager& GameResourceManager::instance() {
  auto& one = slot();
  // The slot is filled only after the constructor returns, so nothing reached from the constructor
  // may call instance(): it would start a second one.
  if (!one) one = std::make_shared<GameResourceManager>(&SINGLETON_KEY);
  return *one;
}

void GameResourceManager::setConfig(GameResourceConfig c) { config() = std::move(c); }

void GameResourceManager::reset() { slot().reset(); }

std::span<const uint8_t> GameResourceManager::RESOURCE_FILE() { return mossgate::assets::shellLibrary(); }

GameResourceManager::GameResourceManager(const void* key) {
  if (key != &SINGLETON_KEY) throw flash::Error("Please use the static property 'instance' .");

  libraryLoader_ = std::make_shared<Loader>();
  // Listening starts before loadBytes, so INIT cannot be missed however soon the load ends.
  libraryLoader_->contentLoaderInfo()->addEventListener(Event::INIT,
                                                        Listener(this, &GameResourceManager::onLibraryLoaded));
  const auto library = RESOURCE_FILE();
  libraryLoader_->loadBytes(std::vector<uint8_t>(library.begin(), library.end()));

  // An empty function and a null result both mean that no icon is configured.
  const auto icon = config().icon ? config().icon() : nullptr;
  if (!icon) return;
  // Bytes that are no picture leave the shell without an icon, but they
  // must not keep it from starting.
  if (!isIconImage(icon->bytes())) return;
  // Set before the icon's load begins; otherwise a library that finishes first would announce
  // COMPLETE without the icon.
  iconPending_ = true;
  iconLoader_ = std::make_shared<Loader>();
  auto info = iconLoader_->contentLoaderInfo();
  info->addEventListener(Event::INIT, Listener(this, &GameResourceManager::onIconLoaded));
  // Failure shares the handler with success, because both must clear iconPending_ or COMPLETE
  // would never come.
  info->addEventListener(IOErrorEvent::IO_ERROR, Listener(this, &GameResourceManager::onIconLoaded));
  iconLoader_->loadBytes(icon->bytes());
}

GameResourceManager::~GameResourceManager() {
  // A loader handed out by libraryLoader() or iconLoader() may outlive this
  // object and still finish its load.
  libraryLoader_->contentLoaderInfo()->removeEventListener(Event::INIT,
                                                           Listener(this, &GameResourceManager::onLibraryLoaded));
  if (iconLoader_) {
    auto info = iconLoader_->contentLoaderInfo();
    info->removeEventListener(Event::INIT, Listener(this, &GameResourceManager::onIconLoaded));
    info->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &GameResourceManager::onIconLoaded));
  }
}

void GameResourceManager::onLibraryLoaded(Event&) {
  libraryLoader_->contentLoaderInfo()->removeEventListener(Event::INIT,
                                                           Listener(this, &GameResourceManager::onLibraryLoaded));
  // isLoaded() is true from here on, which can be earlier than COMPLETE.
  libraryRoot_ = libraryLoader_->content();
  completeWhenReady();
}

void GameResourceManager::onIconLoaded(Event& event) {
  auto info = iconLoader_->contentLoaderInfo();
  info->removeEventListener(Event::INIT, Listener(this, &GameResourceManager::onIconLoaded));
  info->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &GameResourceManager::onIconLoaded));
  iconPending_ = false;
  // An icon that does not decode is left out; the shell starts without it.
  auto bitmap = event.type() == Event::INIT ? std::dynamic_pointer_cast<Bitmap>(iconLoader_->content()) : nullptr;
  // The setter is looked up now, not at construction, so a setConfig made in between decides where
  // the bitmap goes.
  if (bitmap && bitmap->bitmapData() && config().setIconBitmap) config().setIconBitmap(bitmap->bitmapData());
  completeWhenReady();
}

void GameResourceManager::completeWhenReady() {
  // With the library in first, iconPending_ is still true and this returns; the icon's handler
  // then clears it and its own call gets through. completed_ limits the announcement to one.
  if (completed_ || !libraryRoot_ || iconPending_) return;
  completed_ = true;
  dispatchEvent(std::make_shared<Event>(Event::COMPLETE, false, false));
}

DisplayObjectPtr GameResourceManager::getResource(const std::string& name) {
  // A cached object is found even after it has left the root, where getChildByName would miss it.
  // Misses are not cached, so an unknown name is searched for again each time.
  if (auto cached = rootCache_.find(name); cached != rootCache_.end() && cached->second) return cached->second;
  auto root = std::dynamic_pointer_cast<flash::display::Sprite>(libraryRoot_);
  // The cast gives null both before the library is in and when its root is not a Sprite.
  if (!root) throw flash::nullReferenceError();
  auto found = root->getChildByName(name);
  if (found) rootCache_[name] = found;
  return found;
}

std::shared_ptr<BitmapData> GameResourceManager::drawToBitmap(const DisplayObjectPtr& target) const {
  if (!target) throw flash::nullReferenceError();
  // Sizes are cut to whole pixels after doubling: a 100.6 by 40 target gives 201 by 80. The matrix
  // scales by 2 without an offset, so parts of the target left of or above its own origin fall
  // outside the bitmap.
  auto bitmap = std::make_shared<BitmapData>(static_cast<int>(target->width() * 2),
                                             static_cast<int>(target->height() * 2), true, 0);
  bitmap->draw(*target, flash::geom::Matrix{2, 0, 0, 2, 0, 0});
  return bitmap;
}

}  // namespace quillhaven::core
