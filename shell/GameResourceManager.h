#pragma once
// The shell's embedded symbol library: loaded once at start-up together with
// the configured start-screen icon, then handing out the library's named
// display objects.
//
//   auto& resources = GameResourceManager::instance();   // starts loading
//   resources.addEventListener(Event::COMPLETE, ...);     // library (and icon) in
//   auto panel = resources.getResource(GameResourceName::LOADING_PANEL);

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/events/EventDispatcher.h"

namespace flash::display {
class BitmapData;
class Loader;
}  // namespace flash::display
namespace flash::utils {
class ByteArray;
}

namespace quillhaven::core {

// The two configuration fields the resource manager uses: where it reads
// the icon's image bytes and where it stores the decoded icon. Without
// them (the default) no icon is configured.
struct GameResourceConfig {
  // The configured icon's bytes; null when none is configured.
  std::function<std::shared_ptr<flash::utils::ByteArray>()> icon;
  // Receives the decoded icon.
  std::function<void(const std::shared_ptr<flash::display::BitmapData>&)> setIconBitmap;
};

class GameResourceManager : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  // The one instance, made (and loading started) on first use.
  static GameResourceManager& instance();

  // Only instance() holds the key; any other key throws
  // "Please use the static property 'instance' .".
  explicit GameResourceManager(const void* key);
  ~GameResourceManager() override;

  // The library's own display object placed under `name` on its root (the
  // same object on every call, also after a caller has re-parented it), or
  // null when the library has none. Throws the null-reference error before
  // the library has loaded.
  flash::display::DisplayObjectPtr getResource(const std::string& name);
  // A transparent copy of `target` at twice its size.
  std::shared_ptr<flash::display::BitmapData> drawToBitmap(const flash::display::DisplayObjectPtr& target) const;
  // True once the library's root is known.
  bool isLoaded() const { return libraryRoot_ != nullptr; }

  // The loaders of the library and of the icon (null when no icon is
  // loaded), for tests that finish the two loads in another order.
  std::shared_ptr<flash::display::Loader> libraryLoader() const { return libraryLoader_; }
  std::shared_ptr<flash::display::Loader> iconLoader() const { return iconLoader_; }

  // Where the instance reads the icon and stores the decoded one; read
  // when the instance is made.
  static void setConfig(GameResourceConfig config);
  static GameResourceConfig defaultConfig();
  // Drops the instance, so that the next instance() loads anew (a fresh
  // runtime, or a test).
  static void reset();

  // The packed library blob.
  static std::span<const uint8_t> RESOURCE_FILE();

 private:
  static const char SINGLETON_KEY;
  static std::shared_ptr<GameResourceManager>& slot();
  static GameResourceConfig& config();

  void onLibraryLoaded(flash::events::Event& event);
  void onIconLoaded(flash::events::Event& event);
  void completeWhenReady();

  flash::display::DisplayObjectPtr libraryRoot_;
  std::map<std::string, flash::display::DisplayObjectPtr, std::less<>> rootCache_;
  std::shared_ptr<flash::display::Loader> libraryLoader_;
  std::shared_ptr<flash::display::Loader> iconLoader_;
  bool iconPending_ = false;
  bool completed_ = false;
};

}  // namespace quillhaven::core
