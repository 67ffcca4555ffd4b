/*
 * Connects the store to the shell through two hooks: the first call of initOpenButton creates the
 * store and a relay dispatcher, and openModule later opens that same store. Both reach it through
 * seat(), so openModule returns false until initOpenButton has run. The relay turns the store's
 * OPEN and CLOSE into TO_PAUSE and TO_PLAY for whoever listens on it.
 */
#include "modules/appstore/AppStoreWiring.h"

#include <memory>

#include "modules/appstore/InGameAppStore.h"
#include "shell/GameEvent.h"
#include "shell/GameOpenAPI.h"
#include "shell/ShellWiring.h"

namespace quillhaven::modules::appstore {

using core::GameEvent;
using flash::events::Event;
using flash::events::EventDispatcher;
using flash::events::Listener;

namespace {

// The store and what the game manager listens on for pause and play.
struct StoreSeat {
  std::shared_ptr<InGameAppStore> store;
  std::shared_ptr<EventDispatcher> relay;
};

// Kept to the end of the process: nothing of it is torn down with the statics.
StoreSeat& seat() {
  static auto* s = new StoreSeat;
  return *s;
}

}  // namespace

void installAppStore() {
  // Emptied before the hook check, so a repeat call drops the current store, and the hook from the
  // earlier call builds a new one when next used.
  seat() = {};
  if (core::ShellHooks::initOpenButton) return;
  core::ShellHooks::initOpenButton = []() -> std::shared_ptr<EventDispatcher> {
    auto& s = seat();
    if (!s.store) {
      s.store = std::make_shared<InGameAppStore>();
      s.relay = std::make_shared<EventDispatcher>();
      std::weak_ptr<EventDispatcher> relay = s.relay;
      s.store->addEventListener(InGameAppStore::OPEN, Listener::withToken(&s, [relay](Event&) {
                                  if (auto r = relay.lock())
                                    r->dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PAUSE));
                                }));
      s.store->addEventListener(InGameAppStore::CLOSE, Listener::withToken(&s.relay, [relay](Event&) {
                                  if (auto r = relay.lock())
                                    r->dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PLAY));
                                }));
      // Started after both listeners are attached, so an OPEN or CLOSE sent during init() would
      // still be relayed.
      s.store->init();
    }
    return s.relay;
  };
  core::GameOpenAPI::services.openModule = [] {
    auto& s = seat();
    if (!s.store || !s.store->isReady() || s.store->isOpen()) return false;
    s.store->open();
    return true;
  };
}

}  // namespace quillhaven::modules::appstore
