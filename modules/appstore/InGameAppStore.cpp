/*
 * Takes the store from waiting for data, through opening, to a delayed close. _open is set from
 * open() until onCloseComplete(), and closing_ marks the delay in between, so a second open() or
 * close() in that time returns at once. The window and the dimmer are made at the first opening
 * and reused later. The window copies its games when it is made, so the first open() belongs after
 * READY.
 */
#include "modules/appstore/InGameAppStore.h"

#include "modules/ModuleEvent.h"
#include "modules/appstore/DataEvent.h"
#include "modules/appstore/DataManager.h"
#include "modules/appstore/GameList.h"
#include "modules/appstore/UIData.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/Shape.h"
#include "platform/events/MouseEvent.h"
#include "platform/utils/Timers.h"
#include "shell/GameInfo.h"
#include "shell/GameSystemManager.h"
#include "shell/ShellWiring.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::modules::appstore {

using core::GameInfo;
using core::GameSystemManager;
using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;

flash::ClassInfo& InGameAppStore::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<InGameAppStore>("com.quillhaven.modules.appstore::InGameAppStore",
                                                                   &flash::events::EventDispatcher::classInfo())
                                   .method("init", &InGameAppStore::init)
                                   .method("open", &InGameAppStore::open)
                                   .method("close", &InGameAppStore::close)
                                   .build();
  return ci;
}

InGameAppStore::InGameAppStore() = default;

// The data manager and the window are shared and may outlive this object, so its listeners are
// taken off both. The pending close timer checks alive_ instead.
InGameAppStore::~InGameAppStore() {
  *alive_ = false;
  if (auto data = data_.lock())
    data->removeEventListener(DataEvent::DATA_READY, Listener(this, &InGameAppStore::onDataReady));
  if (gameList && gameList->closeButton)
    gameList->closeButton->removeEventListener(MouseEvent::CLICK, Listener(this, &InGameAppStore::onCloseClick));
}

void InGameAppStore::init() {
  auto data = DataManager::sharedInstance();
  // Held weakly, so the module does not keep the data manager alive.
  data_ = data;
  data->addEventListener(DataEvent::DATA_READY, Listener(this, &InGameAppStore::onDataReady));
}

// Stops listening before it announces anything, so READY goes out once; _ready is set first, so a
// listener that asks isReady() gets true.
void InGameAppStore::onDataReady(Event&) {
  if (auto data = data_.lock())
    data->removeEventListener(DataEvent::DATA_READY, Listener(this, &InGameAppStore::onDataReady));
  _ready = true;
  dispatchEvent(std::make_shared<ModuleEvent>(ModuleEvent::READY));
}

void InGameAppStore::open() {
  if (_open) return;
  _open = true;
  build();
  if (auto system = GameSystemManager::instance()) {
    // The dimmer goes in before the window, which therefore lies above it.
    system->addChild(modalLayer);
    system->addChild(gameList);
  }
  gameList->open();
  dispatchEvent(std::make_shared<ModuleEvent>(ModuleEvent::OPEN));
  send("AppStore2_Open");
}

void InGameAppStore::build() {
  UIData::prepare();
  if (!modalLayer) {
    modalLayer = std::make_shared<flash::display::Shape>();
    modalLayer->setName("appStoreDimmer");
    modalLayer->graphics().beginFill(0x000000, 0.5);
    modalLayer->graphics().drawRect(0, 0, 100, 100);
    modalLayer->graphics().endFill();
    modalLayer->setWidth(GameInfo::designWidth);
    modalLayer->setHeight(GameInfo::designHeight);
  }
  if (!gameList) {
    gameList = std::make_shared<GameList>();
    gameList->setFilters({std::make_shared<flash::filters::GlowFilter>(0x000000, 0.6, 12, 12, 1, 1, false, false)});
    gameList->setVisible(false);
    // Added in the branch that makes the window, so reopening does not add a second listener.
    gameList->closeButton->addEventListener(MouseEvent::CLICK, Listener(this, &InGameAppStore::onCloseClick));
  }
  // Outside both branches, so it is sent at each opening that gets past the guard in open().
  send("AppStore2_Init");
}

void InGameAppStore::onCloseClick(MouseEvent&) { close(); }

void InGameAppStore::close() {
  if (!isOpen() || closing_) return;
  closing_ = true;
  // The dimmer goes at once, while the window still zooms out. That takes 400 ms, so it is due to
  // end before the 500 ms timer.
  if (auto system = GameSystemManager::instance()) system->removeChild(modalLayer);
  gameList->close();
  std::weak_ptr<bool> alive = alive_;
  flash::utils::setTimeout(
      [this, alive] {
        if (auto a = alive.lock(); a && *a) onCloseComplete();
      },
      CLOSE_DELAY_MS);
}

void InGameAppStore::onCloseComplete() {
  closing_ = false;
  dispatchEvent(std::make_shared<ModuleEvent>(ModuleEvent::CLOSE));
  send("AppStore2_Close");
  _open = false;
}

// Does nothing without a hook, and swallows what the hook throws: onCloseComplete() clears _open
// after sending, so an escaping exception would leave the store marked open.
void InGameAppStore::send(const char* eventName) {
  if (!core::ShellHooks::sendEvent) return;
  try {
    core::ShellHooks::sendEvent(eventName, Value::null(), true, false);
  } catch (...) {
  }
}

}  // namespace quillhaven::modules::appstore
