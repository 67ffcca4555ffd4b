/*
 * Surrounds the running game with the shell's own behaviour: a container kept above the game,
 * sound that follows activation, the BACK key's way out, and the handling of uncaught errors.
 * init() puts a new instance in place and starts it, after detach() has taken back the listeners
 * of the previous one. Work on the stage is repeated on ENTER_FRAME, because the game can add or
 * reorder children at any time. The mute wish and the activation state are kept apart and together
 * decide the volume. Calls into other shell parts go through ShellHooks and are skipped where a
 * hook is empty.
 */
#include "shell/GameSystemManager.h"

#include "platform/display/LoaderInfo.h"
#include "platform/display/Stage.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/Capabilities.h"
#include "platform/system/NativeApplication.h"
#include "platform/text/TextField.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/ShellWiring.h"
#include "shell/ui/NotificationLabel.h"
#include "shell/vorn/TextDebug.h"

namespace quillhaven::core {

using flash::display::DisplayObjectPtr;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::UncaughtErrorEvent;

namespace {
// Also bounds the time in which a second BACK exits, since onKeyDown exits only while the prompt
// is open.
constexpr int kExitToastMs = 3000;
// Deactivations in the runtime's first second are start-up noise.
constexpr int kDeactivateGraceMs = 1000;

auto app() { return flash::desktop::NativeApplication::nativeApplication(); }

// Acts on the global mixer, so the game's sounds are affected together with the shell's; the 0 is
// a centred pan.
void setVolume(double volume) {
  flash::media::SoundMixer::setSoundTransform(std::make_shared<flash::media::SoundTransform>(volume, 0));
}

// The toast while it shows on the stage.
DisplayObjectPtr shownToast() {
  auto stage = GameInfo::stage;
  return stage ? stage->getChildByName(NotificationLabel::STAGE_NAME) : nullptr;
}
}  // namespace

flash::ClassInfo& GameSystemManager::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameSystemManager>("com.quillhaven.core::GameSystemManager",
                                             &flash::events::EventDispatcher::classInfo())
          .prop("isActive", &GameSystemManager::isActive)
          .build();
  return ci;
}

// onKeyDown both shows this text and compares the label with it, so both uses must take it from
// here.
std::string GameSystemManager::EXIT_PROMPT() {
  return GameInfo::isChineseLanguage ? "再次按下退出游戏" : "Press Again To Exit Game";
}

GameSystemManager::GameSystemManager() = default;
GameSystemManager::~GameSystemManager() = default;

void GameSystemManager::init() {
  // Without this the old instance's listeners would stay registered and one key press would be
  // handled twice.
  if (instance_) instance_->detach();
  // Stored before start(), so that code reached from the hooks already finds the new instance.
  instance_ = std::make_shared<GameSystemManager>();
  instance_->start();
}

void GameSystemManager::reset() {
  if (instance_) instance_->detach();
  instance_.reset();
}

void GameSystemManager::detach() {
  if (errorSource_)
    errorSource_->removeEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR,
                                      Listener(this, &GameSystemManager::onUncaughtError));
  // The stage the frame listeners were added to, which GameInfo::stage may no longer be. It is
  // held weakly, so it may also be gone.
  if (auto stage = frameSource_.lock()) {
    stage->removeEventListener(Event::ENTER_FRAME, Listener(this, &GameSystemManager::keepContainerOnTop));
    stage->removeEventListener(Event::ENTER_FRAME, Listener(this, &GameSystemManager::onHideGameFrame));
  }
  // KEY_DOWN is not registered on a TV; removing a listener that was never added does nothing.
  if (appListening_) {
    app()->removeEventListener(Event::ACTIVATE, Listener(this, &GameSystemManager::onAppActivate));
    app()->removeEventListener(Event::DEACTIVATE, Listener(this, &GameSystemManager::onAppDeactivate));
    app()->removeEventListener(KeyboardEvent::KEY_DOWN, Listener(this, &GameSystemManager::onKeyDown));
  }
}

void GameSystemManager::start() {
  if (auto stage = GameInfo::stage) {
    // The stage reports through the loader info of the movie it shows.
    auto info = stage->loaderInfo();
    // A stage without loader info of its own borrows that of its first child that has one.
    for (int i = 0; !info && i < stage->numChildren(); ++i) info = stage->getChildAt(i)->loaderInfo();
    if (info) {
      errorSource_ = info->uncaughtErrorEvents();
      if (errorSource_)
        errorSource_->addEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR,
                                       Listener(this, &GameSystemManager::onUncaughtError));
    }
  }
  // Without a start date only the error listener above is in place: no container, key handling,
  // events or hooks.
  if (!GameConfig::instance().adStartDate) return;
  setUpStage();
  if (ShellHooks::sendEvent) {
    flash::Value data = flash::Value::object();
    data.set("gameId", GameInfo::appId);
    data.set("gameName", GameInfo::gameName);
    data.set("version", flash::Value(GameInfo::VERSION));
    ShellHooks::sendEvent("Game_Init", data, true, true);
  }
  const auto& config = GameConfig::instance();
  // Either setting is enough: inputFlags of 0 with a non-empty tapKeyMap still starts the
  // emulation. A missing map counts as empty.
  if ((config.inputFlags > 0 || !config.tapKeyMap.value_or("").empty()) && ShellHooks::startInputEmulation)
    ShellHooks::startInputEmulation();
  if (ShellHooks::startOpenApi) ShellHooks::startOpenApi();
}

void GameSystemManager::ensureContainer() {
  // Repeated calls are harmless. With no stage yet nothing is made, and a later call tries again.
  if (uiContainer || !GameInfo::stage) return;
  uiContainer = std::make_shared<flash::display::Sprite>();
  uiContainer->setName("uiContainer");
  GameInfo::stage->addEventListener(Event::ENTER_FRAME, Listener(this, &GameSystemManager::keepContainerOnTop));
  frameSource_ = GameInfo::stage;
  GameInfo::stage->addChild(uiContainer);
}

void GameSystemManager::setUpStage() {
  ensureContainer();
  app()->addEventListener(Event::ACTIVATE, Listener(this, &GameSystemManager::onAppActivate));
  app()->addEventListener(Event::DEACTIVATE, Listener(this, &GameSystemManager::onAppDeactivate));
  appListening_ = true;
  getDeviceInfo();
  // A TV still gets the activation listeners and the device event, but its BACK key is not handled
  // here.
  if (GameConfig::instance().isTV) return;
  app()->addEventListener(KeyboardEvent::KEY_DOWN, Listener(this, &GameSystemManager::onKeyDown));
}

// With five children, panel and toast among them, the panel goes to index 4 and top becomes 3. The
// container moves to 3, then the toast takes 3 and pushes it down to 2. An exception costs only
// this frame's ordering; the next frame tries again.
void GameSystemManager::keepContainerOnTop(Event&) {
  try {
    auto stage = GameInfo::stage;
    if (!stage || !uiContainer) return;
    int top = stage->numChildren() - 1;
    // The debug panel, when shown, stays above everything; the container
    // goes right under it.
    if (auto panel = vorn::debug::TextDebug::debugField(); panel && panel->parentRaw() == stage.get()) {
      if (stage->getChildIndex(panel) != top) stage->setChildIndex(panel, top);
      --top;
    }
    if (stage->getChildIndex(uiContainer) != top) stage->setChildIndex(uiContainer, top);
    // The toast is a system message: it stays readable above the container.
    if (auto toast = shownToast(); toast && stage->getChildIndex(toast) != top)
      stage->setChildIndex(toast, top);
  } catch (...) {
  }
}

void GameSystemManager::getDeviceInfo() {
  // Device details are optional: a failure here must not stop the rest of start().
  try {
    flash::Value info = GameInfo::deviceInfo();
    info.set("os", flash::Value(flash::system::Capabilities::os()));
    info.set("language", flash::Value(flash::system::Capabilities::language()));
    info.set("manufacturer", flash::Value(flash::system::Capabilities::manufacturer()));
    info.set("dpi", flash::Value(flash::system::Capabilities::screenDPI()));
    if (ShellHooks::sendEvent) ShellHooks::sendEvent("Game_DeviceInfo", info, true, false);
  } catch (...) {
  }
}

void GameSystemManager::addChild(const DisplayObjectPtr& child) {
  // Makes the container on demand, so this also works when start() ended early. Without a stage
  // the child is dropped silently.
  ensureContainer();
  if (uiContainer && child) uiContainer->addChild(child);
}

void GameSystemManager::removeChild(const DisplayObjectPtr& child) {
  if (child && uiContainer && uiContainer->contains(child)) uiContainer->removeChild(child);
}

void GameSystemManager::muteSound() {
  _muted = true;
  setVolume(0);
}

void GameSystemManager::unmuteSound() {
  _muted = false;
  // While deactivated only the wish is recorded; onAppActivate restores the volume later.
  if (_active) setVolume(1);
}

void GameSystemManager::onAppDeactivate(Event&) {
  // At 999 ms a deactivation is ignored; from 1000 ms on it silences the sound.
  if (flash::utils::getTimer() < kDeactivateGraceMs) return;
  _active = false;
  setVolume(0);
}

void GameSystemManager::onAppActivate(Event&) {
  // Must be set first, since unmuteSound() raises the volume only when _active is true.
  _active = true;
  if (!_muted) unmuteSound();
}

void GameSystemManager::setGameVisible(bool visible) {
  auto stage = GameInfo::stage;
  if (!stage) return;
  if (visible) {
    // Shows every direct child of the stage, including any that was invisible before the game was
    // hidden.
    for (int i = 0; i < stage->numChildren(); ++i) stage->getChildAt(i)->setVisible(true);
    stage->removeEventListener(Event::ENTER_FRAME, Listener(this, &GameSystemManager::onHideGameFrame));
    hiding_ = false;
    return;
  }
  // Hiding needs something to show instead: the container.
  ensureContainer();
  stage->addEventListener(Event::ENTER_FRAME, Listener(this, &GameSystemManager::onHideGameFrame));
  frameSource_ = stage;
  hiding_ = true;
  // Hides at once instead of waiting for the next frame; the listener then catches children added
  // or shown later.
  onHideGameFrame(nullptr);
}

void GameSystemManager::onHideGameFrame(Event*) {
  auto stage = GameInfo::stage;
  if (!stage) return;
  auto toast = shownToast();
  for (int i = 0; i < stage->numChildren(); ++i) {
    auto child = stage->getChildAt(i);
    if (child != uiContainer && child != toast) child->setVisible(false);
  }
}

void GameSystemManager::onUncaughtError(UncaughtErrorEvent& event) {
  // The error ends here: the runtime's default reaction is cancelled and the event travels no
  // further.
  event.preventDefault();
  event.stopPropagation();
}

void GameSystemManager::onKeyDown(KeyboardEvent& event) {
  if (event.keyCode != flash::ui::Keyboard::BACK) return;
  // A ready exit ad comes before the prompt, so BACK neither prompts nor exits while one is ready.
  if (ShellHooks::exitAdReady && ShellHooks::exitAdReady()) {
    event.preventDefault();
    event.stopImmediatePropagation();
    if (ShellHooks::showExitAd) ShellHooks::showExitAd();
    return;
  }
  const std::string prompt = EXIT_PROMPT();
  // The label can carry other messages, so being open is not enough: its text must be the exit
  // prompt. The first BACK shows the prompt, a second while it is open exits, and one after it has
  // closed prompts again.
  if (NotificationLabel::instance().value().toString() == prompt && NotificationLabel::instance().isOpen()) {
    app()->exit(0);
    return;
  }
  NotificationLabel::instance().show(flash::Value(prompt), kExitToastMs);
  // Cancelling the default keeps the platform from leaving the application on the first press.
  event.preventDefault();
  event.stopImmediatePropagation();
}

}  // namespace quillhaven::core
