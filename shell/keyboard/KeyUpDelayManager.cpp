/*
 * Holds back the KEY_UP of one on-screen key at a time, in state that lives for the whole run.
 * delayKeyUp stores the key and restarts a one-shot timer; when that fires, onReleaseTimer empties
 * the slot and sends the event. A press that comes earlier goes through notifyKeyDown, which drops
 * the waiting release of the same key or sends that of its opposite. The slot shares ownership of
 * the key, so the key outlives the wait.
 */
#include "shell/keyboard/KeyUpDelayManager.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/events/TimerEvent.h"
#include "platform/utils/Timer.h"
#include "shell/keyboard/KeyItem.h"
#include "shell/keyboard/SyntheticKey.h"

namespace quillhaven::core::keyboard {

using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::TimerEvent;

namespace {
struct State {
  std::shared_ptr<flash::utils::Timer> releaseTimer;
  std::shared_ptr<KeyItem> pendingKey;
};
State& state() {
  static State s;
  return s;
}

// The index of `code` in oppositeKeys, or -1.
int oppositeIndex(unsigned code) {
  const auto* begin = std::begin(KeyUpDelayManager::oppositeKeys);
  const auto* end = std::end(KeyUpDelayManager::oppositeKeys);
  const auto* it = std::find(begin, end, code);
  return it == end ? -1 : static_cast<int>(it - begin);
}
}  // namespace

void KeyUpDelayManager::delayKeyUp(const std::shared_ptr<KeyItem>& key) {
  auto& s = state();
  if (!s.releaseTimer) {
    s.releaseTimer = std::make_shared<flash::utils::Timer>(LONG_KEY_DELAY, 1);
    s.releaseTimer->addEventListener(TimerEvent::TIMER, Listener(&KeyUpDelayManager::onReleaseTimer));
  }
  // At most one release waits: one that is still waiting for another key is
  // sent now, so that key does not stay down.
  if (auto replaced = s.pendingKey; replaced && replaced != key) {
    // The slot is emptied before the event goes out, so a listener that asks for pendingKey() no
    // longer finds the replaced key.
    s.pendingKey.reset();
    sendSyntheticKey(*replaced, KeyboardEvent::KEY_UP, replaced->code());
  }
  s.pendingKey = key;
  // A timer with a repeat count of 1 that has fired does not run again until it is reset; the
  // reset also gives this key the full 700 ms.
  s.releaseTimer->reset();
  s.releaseTimer->start();
}

void KeyUpDelayManager::notifyKeyDown(const std::shared_ptr<KeyItem>& key) {
  auto pending = state().pendingKey;
  if (!pending) return;
  if (pending == key) {
    cancel();
    return;
  }
  const int i = oppositeIndex(key->code()), j = oppositeIndex(pending->code());
  if (i == -1 || j == -1) return;
  // Neighbours form a pair when the higher index is odd: 37 and 39 (0, 1) do, 39 and 65 (1, 2) do
  // not.
  const bool opposite = std::abs(i - j) == 1 && std::max(i, j) % 2 == 1;
  if (!opposite) return;
  sendSyntheticKey(*pending, KeyboardEvent::KEY_UP, pending->code());
  cancel();
}

void KeyUpDelayManager::cancel() {
  auto& s = state();
  if (s.releaseTimer) s.releaseTimer->stop();
  s.pendingKey.reset();
}

std::shared_ptr<KeyItem> KeyUpDelayManager::pendingKey() { return state().pendingKey; }

void KeyUpDelayManager::reset() {
  auto& s = state();
  if (s.releaseTimer) {
    s.releaseTimer->stop();
    s.releaseTimer->removeEventListener(TimerEvent::TIMER, Listener(&KeyUpDelayManager::onReleaseTimer));
  }
  s.releaseTimer.reset();
  s.pendingKey.reset();
}

void KeyUpDelayManager::onReleaseTimer(flash::events::Event&) {
  auto pending = state().pendingKey;
  if (!pending) return;
  state().pendingKey.reset();
  sendSyntheticKey(*pending, KeyboardEvent::KEY_UP, pending->code());
}

}  // namespace quillhaven::core::keyboard
