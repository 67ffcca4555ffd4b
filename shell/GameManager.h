#pragma once
// The controller on the game's root timeline: keeps the game hidden and
// silent behind a start screen until the first "toPlayGame", decides when
// the game is ready, starts the services 2000 ms after readiness (deciding
// then, once for the run, whether it shows ads), starts the exit ad once
// the remote configuration has come as well, stores the first-run and day
// marks, and turns pause and play requests into sound, key overlay and ad
// switches.

#include <functional>
#include <memory>
#include <optional>

#include "platform/display/DisplayObject.h"
#include "platform/events/EventDispatcher.h"
#include "shell/GameEvent.h"
#include "shell/initializer/IGameInitializer.h"

namespace quillhaven::core {

class GameManager : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  // Milliseconds since the epoch, for the first-run and day marks and the ad
  // start date (the wall clock unless replaced, e.g. by a test).
  static inline std::function<double()> clock;
  static double now();

  // Whether this run shows ads: the record's ad start date has passed (a
  // missing date, or one that is not a time, never has) and this is not a TV
  // build. Decided once, at the first ask (the services' start), and kept
  // for the run, so the ad manager, the house ad and the exit ad all follow
  // the one answer.
  static bool adsDue();
  // Forgets the answer (a new run, or a test).
  static void resetAdsDue();

  // `game` is the root timeline, which owns the manager. Starts at once.
  explicit GameManager(flash::display::DisplayObject& game);
  ~GameManager() override;

  flash::display::DisplayObject& game;
  std::shared_ptr<initializer::IGameInitializer> initializer;
  // The on-screen key overlay, when configured (after the game is entered).
  std::shared_ptr<flash::display::DisplayObject> keyboard;
  bool entered() const { return _entered; }

  void setGameIsReady();
  void startServices();
  void onGameStateEvent(flash::events::Event& event);
  void onRemoteConfigComplete();

 private:
  void start();
  void enterGame();
  void storeRunMarks();
  // Starts the exit ad once the remote configuration is in (its address
  // comes with it) and the services have started (they decide on the ads).
  void startExitAdWhenDue();
  std::shared_ptr<flash::events::EventDispatcher> openButton_;
  // Cleared with the manager, so that pending callbacks do nothing after it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool _entered = false;
  bool remoteConfigHandled_ = false;
  bool servicesStarted_ = false;
  bool exitAdStarted_ = false;
  static inline std::optional<bool> adsDue_;
};

}  // namespace quillhaven::core
