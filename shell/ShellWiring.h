#pragma once
// The shell's wiring: installShell() registers the system and game managers
// with the start-up hook, and ShellHooks are the places where the services of
// later layers (analytics, ads, purchase, sharing, device services, command
// interface, input emulation, proxies, key overlay, web pages, open button)
// plug in. An empty hook means the service is not there; the managers then
// go on without it.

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

  // Empties every hook (a test).
  static void reset();
};

// Registers the managers with the start-up hook.
void installShell();

}  // namespace quillhaven::core
