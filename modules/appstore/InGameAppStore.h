#pragma once
// The in-game store, the second module behind the open button: ready once the
// store data has arrived with games, opened over the game (a half-dark layer
// under the store window, both in the shell's container above the game),
// closed by the window's close button. It announces "ready" (once), "open"
// and "close" (500 ms after the window starts closing, when the game may
// go on), and sends "AppStore2_Init", "AppStore2_Open" and "AppStore2_Close".
//
// A close while the window is still closing does nothing: one opening ends
// with one "close".

#include <memory>

#include "modules/IModule.h"
#include "platform/events/EventDispatcher.h"

namespace flash::display {
class Shape;
}
namespace flash::events {
class MouseEvent;
}

namespace quillhaven::modules::appstore {

class GameList;

class InGameAppStore : public flash::events::EventDispatcher, public IModule {
  FLASH_CLASS()
 public:
  static constexpr double CLOSE_DELAY_MS = 500;

  InGameAppStore();
  ~InGameAppStore() override;

  // Starts the store data (its first use) and waits for it.
  void init() override;
  bool isReady() const override { return _ready; }
  void open() override;
  bool isOpen() const override { return _open; }
  void close() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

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
