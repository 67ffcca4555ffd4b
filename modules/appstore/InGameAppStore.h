#pragma once
// The in-game store as a module behind the open button: ready once the
// store data has arrived with games, opened over the game (a half-dark layer
// under the store window, both in the shell's container above the game),
// closed by the window's close button. It announces "ready" (once), "open"
// and "close" (500 ms after the window starts closing, when the game may
// go on), and sends "AppStore2_Init", "AppStore2_Open" and "AppStore2_Close".
//
// A close while the window is still closing does nothing: one opening ends
// with one "close".

#include <memory>

#include "platform/events/EventDispatcher.h"

namespace flash::display {
class Shape;
}
namespace flash::events {
class MouseEvent;
}

namespace quillhaven::modules::appstore {

class GameList;

class InGameAppStore : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  // The module's events.
  static constexpr const char* READY = "ready";
  static constexpr const char* OPEN = "open";
  static constexpr const char* CLOSE = "close";
  static constexpr double CLOSE_DELAY_MS = 500;

  InGameAppStore();
  ~InGameAppStore() override;

  // Starts the store data (its first use) and waits for it.
  void init();
  bool isReady() const { return _ready; }
  void open();
  bool isOpen() const { return _open; }
  void close();

  // For tests and tools (null before the first opening).
  const std::shared_ptr<GameList>& window() const { return gameList; }
  const std::shared_ptr<flash::display::Shape>& dimmer() const { return modalLayer; }

 private:
  void onDataReady(flash::events::Event& e);
  void build();
  void onCloseClick(flash::events::MouseEvent& e);
  void onCloseComplete();
  void send(const char* eventName);

  bool _ready = false;
  bool _open = false;
  bool closing_ = false;
  std::shared_ptr<flash::display::Shape> modalLayer;
  std::shared_ptr<GameList> gameList;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The data manager listened on for "dataReady".
  std::weak_ptr<flash::events::EventDispatcher> data_;
};

}  // namespace quillhaven::modules::appstore
