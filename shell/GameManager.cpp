/*
 * Runs the game's life from start screen to play. Construction hides and mutes the game, picks an
 * initializer and waits for readiness, which in turn schedules the services and stores the run
 * marks. Pause and play events from the initializer, and later from the open button, all go to
 * onGameStateEvent, and the first play event enters the game and drops the initializer. The remote
 * configuration arrives on its own path, and the exit ad waits until both it and the services are
 * in. Callbacks that may outlive the manager check a shared flag before they touch it.
 */
#include "shell/GameManager.h"

#include "shell/GameRemoteConfig.h"

#include <cmath>

#include "platform/core/StringUtil.h"
#include "platform/utils/Timers.h"
#include "platform/utils/WallClock.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameSystemManager.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/initializer/BlankInitializer.h"

namespace quillhaven::core {

using flash::Value;
using flash::events::Event;
using flash::events::Listener;

namespace {
constexpr double kServicesDelayMs = 2000;
constexpr double kDayMs = 24.0 * 60 * 60000;

void withSystem(const std::function<void(GameSystemManager&)>& fn) {
  if (auto sys = GameSystemManager::instance()) fn(*sys);
}

std::vector<std::string> upperKeys(const Value& list) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < list.length(); ++i) keys.push_back(flash::toUpperCase(list.at(i).toString()));
  return keys;
}
}  // namespace

flash::ClassInfo& GameManager::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameManager>("com.quillhaven.core::GameManager", &flash::ScriptObject::classInfo())
          .build();
  return ci;
}

double GameManager::now() {
  if (clock) return clock();
  return flash::utils::wallClockMs();
}

// The optional keeps "not asked yet" apart from "no", so a start date that passes in the middle of
// a run does not switch the ads on until the answer is reset.
bool GameManager::adsDue() {
  if (!adsDue_) {
    const auto& config = GameConfig::instance();
    // A date that is not a time (NaN) compares false.
    adsDue_ = config.adStartDate && config.adStartDate->time() <= now() && !config.isTV;
  }
  return *adsDue_;
}

void GameManager::resetAdsDue() { adsDue_.reset(); }

GameManager::GameManager(flash::display::DisplayObject& game) : game(game) {
  // A new run decides on its ads anew.
  resetAdsDue();
  start();
}

GameManager::~GameManager() {
  *alive_ = false;
  // The listeners carry a plain pointer to this manager, so they must be gone before it is. The
  // initializer is null here if the game was entered, because enterGame has already removed its
  // two.
  if (initializer) {
    initializer->dispatcher().removeEventListener(GameEvent::TO_PAUSE, Listener(this, &GameManager::onGameStateEvent));
    initializer->dispatcher().removeEventListener(GameEvent::TO_PLAY, Listener(this, &GameManager::onGameStateEvent));
  }
  if (openButton_) {
    openButton_->removeEventListener(GameEvent::TO_PAUSE, Listener(this, &GameManager::onGameStateEvent));
    openButton_->removeEventListener(GameEvent::TO_PLAY, Listener(this, &GameManager::onGameStateEvent));
  }
}

void GameManager::start() {
  withSystem([](GameSystemManager& sys) {
    sys.setGameVisible(false);
    sys.muteSound();
  });
  const auto& config = GameConfig::instance();
  // A start delay of 0 skips the default screen. Whichever branch runs, an initializer exists
  // afterwards, so the lines that subscribe to it need no test.
  if (config.startDelay != 0 && ShellHooks::createDefaultInitializer)
    initializer = ShellHooks::createDefaultInitializer();
  if (initializer) {
    // Only an initializer that is also a display object goes on screen; enterGame makes the same
    // test before it removes it.
    if (auto screen = std::dynamic_pointer_cast<flash::display::DisplayObject>(initializer))
      withSystem([&](GameSystemManager& sys) { sys.addChild(screen); });
  } else {
    initializer = std::make_shared<initializer::BlankInitializer>();
  }
  // Subscribed before readiness is settled below: with no delay setGameIsReady calls the
  // initializer at once, and a play event sent during that call would otherwise be missed.
  initializer->dispatcher().addEventListener(GameEvent::TO_PAUSE, Listener(this, &GameManager::onGameStateEvent));
  initializer->dispatcher().addEventListener(GameEvent::TO_PLAY, Listener(this, &GameManager::onGameStateEvent));

  if (ShellHooks::whenRemoteConfigComplete) {
    // The callback holds the flag weakly, so it does not prolong the flag's life; it touches the
    // manager only if the flag still exists and is true.
    std::weak_ptr<bool> alive = alive_;
    ShellHooks::whenRemoteConfigComplete([this, alive] {
      if (auto a = alive.lock(); a && *a) onRemoteConfigComplete();
    });
  }

  // The first "waiting" descriptor decides when the game is ready.
  Value waiting;
  const Value& descriptors = config.proxyDescriptors;
  if (descriptors.isArray())
    for (size_t i = 0; i < descriptors.length(); ++i)
      if (Value d = descriptors.at(i); d.isObject() && d.get("todo").toString() == "waiting") {
        waiting = d;
        break;
      }
  if (!waiting.isUndefined() && ShellHooks::watchReadinessClip) {
    std::weak_ptr<bool> alive = alive_;
    // The flag is shared rather than captured by value, so that copies of the callback all see the
    // same one.
    auto done = std::make_shared<bool>(false);
    ShellHooks::watchReadinessClip(game, waiting.get("ui"), [this, alive, done] {
      // Only the first find counts.
      if (*done) return;
      *done = true;
      if (auto a = alive.lock(); a && *a) setGameIsReady();
    });
  } else {
    setGameIsReady();
  }
  if (ShellHooks::setUpProxies) ShellHooks::setUpProxies(game);
}

// The start delay holds back only the initializer. With 3000 it is told after 3000 ms, while the
// services, timed from this call, start after 2000 ms.
void GameManager::setGameIsReady() {
  const int delay = GameConfig::instance().startDelay;
  if (delay < 1) {
    if (initializer) initializer->setGameIsReady();
  } else {
    std::weak_ptr<bool> alive = alive_;
    flash::utils::setTimeout(
        [this, alive] {
          // The initializer is tested again because the game may have been entered during the
          // delay, which clears it.
          if (auto a = alive.lock(); a && *a && initializer) initializer->setGameIsReady();
        },
        delay);
  }
  if (ShellHooks::startDeviceServices) ShellHooks::startDeviceServices();
  std::weak_ptr<bool> alive = alive_;
  TimerUtil::setTimer(
      "",
      [this, alive](const flash::ValueList&) {
        if (auto a = alive.lock(); a && *a) startServices();
      },
      kServicesDelayMs, 1);
  storeRunMarks();
}

// Keeps one first-run time per version and one mark per day count. The first run stores its time
// and stops, so it sends no event.
void GameManager::storeRunMarks() {
  const double time = now();
  const std::string version = GameInfo::versionNumber.toString();
  const std::string firstKey = "firstRunTime_" + version;
  if (!GameIO::exists(firstKey, true)) {
    GameIO::save(firstKey, Value(time), true);
    return;
  }
  const double first = GameIO::load(firstKey, true).toNumber();
  // Written as a negation so that a stored value that is not a number (NaN) ends here too, as does
  // a clock set back to or before the first run.
  if (!(time > first)) return;
  // Rounded up: 36 hours after the first run is 1.5 days, so the mark ends in "_2" and the event
  // says "2days".
  const long long days = static_cast<long long>(std::ceil((time - first) / kDayMs));
  const std::string dayKey = "days_" + version + "_" + std::to_string(days);
  // The mark limits the event to one for each day count of a version, however often the game is
  // started that day.
  if (GameIO::exists(dayKey, true)) return;
  GameIO::save(dayKey, Value(true), true);
  if (ShellHooks::sendEvent) {
    Value data = Value::object();
    data.set("days", Value(std::to_string(days) + "days"));
    ShellHooks::sendEvent("Game_Days", data, true, true);
  }
}

void GameManager::startServices() {
  const auto& config = GameConfig::instance();
  servicesStarted_ = true;
  // An error from the ads or the purchase start is dropped here, so that sharing and the exit ad
  // still get their turn.
  try {
    if (adsDue() && ShellHooks::startAds) ShellHooks::startAds();
    if (config.productIds.isArray() && config.productIds.length() > 0 && ShellHooks::startPurchase)
      ShellHooks::startPurchase();
  } catch (...) {
  }
  if (config.facebookIds.isArray() && !config.isTV && ShellHooks::startSharing) ShellHooks::startSharing();
  startExitAdWhenDue();
}

// Called at the end of both startServices and onRemoteConfigComplete; whichever comes second
// passes the test. The flag is set before the hook runs, so a call back into this method cannot
// start the ad twice.
void GameManager::startExitAdWhenDue() {
  if (!remoteConfigHandled_ || !servicesStarted_ || exitAdStarted_ || GameConfig::instance().isTV) return;
  exitAdStarted_ = true;
  if (ShellHooks::startExitAd) ShellHooks::startExitAd();
}

void GameManager::onGameStateEvent(Event& event) {
  if (event.type() == GameEvent::TO_PAUSE) {
    withSystem([](GameSystemManager& sys) { sys.muteSound(); });
    if (keyboard) keyboard->setVisible(false);
    if (ShellHooks::setAdsAvailable) ShellHooks::setAdsAvailable(false);
  } else if (event.type() == GameEvent::TO_PLAY) {
    withSystem([](GameSystemManager& sys) {
      sys.setGameVisible(true);
      sys.unmuteSound();
    });
    if (keyboard) keyboard->setVisible(true);
    if (ShellHooks::setAdsAvailable) ShellHooks::setAdsAvailable(true);
    // Sound and visibility are restored on every play event, but the start screen is left only on
    // the first.
    if (!_entered) enterGame();
  }
}

// Takes the start screen away, unsubscribes from the initializer and releases it, then builds the
// key overlay.
void GameManager::enterGame() {
  if (_entered) return;
  _entered = true;
  if (initializer) {
    if (auto screen = std::dynamic_pointer_cast<flash::display::DisplayObject>(initializer))
      withSystem([&](GameSystemManager& sys) { sys.removeChild(screen); });
    initializer->dispatcher().removeEventListener(GameEvent::TO_PAUSE, Listener(this, &GameManager::onGameStateEvent));
    initializer->dispatcher().removeEventListener(GameEvent::TO_PLAY, Listener(this, &GameManager::onGameStateEvent));
    initializer.reset();
  }
  const auto& config = GameConfig::instance();
  const Value& keys = config.keyboardKeys;
  // The overlay needs exactly two key lists; any other shape leaves keyboard null, which the pause
  // and play handling allows for.
  if (keys.isArray() && keys.length() == 2 && keys.at(0).isArray() && keys.at(1).isArray() &&
      ShellHooks::createKeyboard)
    keyboard = ShellHooks::createKeyboard(upperKeys(keys.at(0)), upperKeys(keys.at(1)), config.delayedKeyUp);
}

void GameManager::onRemoteConfigComplete() {
  if (remoteConfigHandled_) return;
  // Set before the TV test, so a repeated call returns early on every build. On a TV build nothing
  // further happens.
  remoteConfigHandled_ = true;
  if (GameConfig::instance().isTV) return;
  const auto& remote = GameRemoteConfig::instance();
  if (!remote.clickAdOrder.empty() && ShellHooks::startTapPacing) ShellHooks::startTapPacing();
  if (ShellHooks::requestPages) {
    ShellHooks::requestPages("moreGames");
    ShellHooks::requestPages("appWall");
  }
  if (ShellHooks::initOpenButton) {
    // The button is kept so that the destructor can unsubscribe from it; the hook may return none.
    openButton_ = ShellHooks::initOpenButton();
    if (openButton_) {
      openButton_->addEventListener(GameEvent::TO_PAUSE, Listener(this, &GameManager::onGameStateEvent));
      openButton_->addEventListener(GameEvent::TO_PLAY, Listener(this, &GameManager::onGameStateEvent));
    }
  }
  if (remote.storeLogoUrl && !remote.storeLogoUrl->empty() && ShellHooks::loadOpenButtonIcon)
    ShellHooks::loadOpenButtonIcon();
  // The exit ad's address is known from now on.
  startExitAdWhenDue();
}

}  // namespace quillhaven::core
