#pragma once
// The shell's wiring: installShell() registers the system and game managers
// with the start-up hook, and ShellHooks are the places where services plug
// in: the shell's own (analytics, command interface, input emulation,
// proxies, key overlay, start screen) and those of the layers built on it
// (ads, purchase, sharing, device services, web pages, open button, the
// start screen's game tiles), which the shell never names. An empty hook
// means the service is not there; the managers then go on without it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace flash::display {
class DisplayObject;
}
namespace flash::events {
class EventDispatcher;
}

namespace quillhaven::core {

class SpriteBase;
namespace initializer {
class IGameInitializer;
}

struct ShellHooks {
  // ---- analytics ----
  // sendEvent(name, data, toGameTracker, toShellTracker).
  static inline std::function<void(const std::string&, const flash::Value&, bool, bool)> sendEvent;

  // ---- system manager ----
  static inline std::function<bool()> exitAdReady;
  static inline std::function<void()> showExitAd;
  static inline std::function<void()> startInputEmulation;
  static inline std::function<void()> startOpenApi;

  // ---- game manager: start ----
  // The default start screen, for a configured start delay.
  static inline std::function<std::shared_ptr<initializer::IGameInitializer>()> createDefaultInitializer;
  // Watches for the clip of a "waiting" descriptor's `ui` under `game` and
  // calls `found` once when it is there.
  static inline std::function<void(flash::display::DisplayObject& game, const flash::Value& ui,
                                   std::function<void()> found)>
      watchReadinessClip;
  static inline std::function<void(flash::display::DisplayObject& game)> setUpProxies;
  // Subscribes `completed` to the remote configuration's completion (its
  // first use starts the download).
  static inline std::function<void(std::function<void()> completed)> whenRemoteConfigComplete;

  // ---- game manager: services ----
  static inline std::function<void()> startDeviceServices;
  static inline std::function<void()> startAds;
  static inline std::function<void()> startPurchase;
  static inline std::function<void()> startSharing;
  static inline std::function<void(bool)> setAdsAvailable;

  // ---- game manager: key overlay ----
  // Builds the overlay from the left and right key names (already upper
  // case), adds it to the system container; returns what to show and hide.
  static inline std::function<std::shared_ptr<flash::display::DisplayObject>(
      const std::vector<std::string>& left, const std::vector<std::string>& right, bool delayedKeyUp)>
      createKeyboard;

  // ---- game manager: remote configuration arrived ----
  // Starts tap-count ad pacing when the remote click order is not empty.
  static inline std::function<void()> startTapPacing;
  static inline std::function<void(const std::string& channel)> requestPages;
  // Initialises the open button; returns it, to be listened on for pause and play.
  static inline std::function<std::shared_ptr<flash::events::EventDispatcher>()> initOpenButton;
  // Loads the remote store-logo icon into the open button when one is given.
  static inline std::function<void()> loadOpenButtonIcon;
  // Starts the exit ad, which reads its address from the remote configuration.
  static inline std::function<void()> startExitAd;

  // ---- default start screen ----
  // The tiles of the promoted games the start screen shows, from the store's
  // cache, at most `most`; none when the cache holds too few games.
  static inline std::function<std::vector<std::shared_ptr<SpriteBase>>(size_t most)> startPageTiles;

  // Empties every hook (a test).
  static void reset();
};

// Registers the managers with the start-up hook and plugs the shell's own
// services into their hooks. The services of the layers above are plugged in
// by the program (app/AppWiring.h).
void installShell();

}  // namespace quillhaven::core
