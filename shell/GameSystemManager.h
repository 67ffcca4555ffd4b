#pragma once
// The shell's system layer: the container kept above the game on the stage
// (start screen, key overlay, loading panel, store, buttons), the guard that
// swallows uncaught errors, muting (on deactivation and on request), hiding
// the game, the hardware back key (exit ad, "press again" toast, exit) and
// the start-up analytics, input emulation and command interface.

#include <memory>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/UncaughtErrorEvent.h"

namespace quillhaven::core {

class GameSystemManager : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  // The exit toast's text, in the system language.
  static std::string EXIT_PROMPT();

  // Creates the instance and starts it.
  static void init();
  static std::shared_ptr<GameSystemManager> instance() { return instance_; }
  // Drops the instance and its listeners (a fresh runtime, or a test).
  static void reset();

  GameSystemManager();
  ~GameSystemManager() override;

  void start();
  void setUpStage();
  void getDeviceInfo();

  // Into the system container (made on demand when the configuration has
  // no ad start date, so that start screens and overlays still show).
  void addChild(const flash::display::DisplayObjectPtr& child);
  void removeChild(const flash::display::DisplayObjectPtr& child);

  bool isActive() const { return _active; }
  bool isMuted() const { return _muted; }
  void muteSound();
  void unmuteSound();
  void setGameVisible(bool visible);

  void keepContainerOnTop(flash::events::Event& event);
  void onHideGameFrame(flash::events::Event* event);
  void onUncaughtError(flash::events::UncaughtErrorEvent& event);
  void onKeyDown(flash::events::KeyboardEvent& event);
  void onAppActivate(flash::events::Event& event);
  void onAppDeactivate(flash::events::Event& event);

  std::shared_ptr<flash::display::Sprite> uiContainer;

 private:
  static inline std::shared_ptr<GameSystemManager> instance_;
  void ensureContainer();
  void detach();

  bool _active = true;
  bool _muted = false;
  bool hiding_ = false;
  bool appListening_ = false;
  std::shared_ptr<flash::events::EventDispatcher> errorSource_;
  std::weak_ptr<flash::events::EventDispatcher> frameSource_;
};

}  // namespace quillhaven::core
