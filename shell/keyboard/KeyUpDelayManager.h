#pragma once
// The delayed release of the on-screen steering keys: a key held longer than
// SHORT_KEY_DELAY ms and then lifted is reported as released only
// LONG_KEY_DELAY ms later, unless it is touched again (the release is
// dropped) or its opposite key is touched (the release is sent at once,
// before the new key goes down). At most one key waits for its release.

#include <memory>

#include "platform/events/Event.h"

namespace flash::utils {
class Timer;
}

namespace quillhaven::core::keyboard {

class KeyItem;

class KeyUpDelayManager {
 public:
  static constexpr int LONG_KEY_DELAY = 700;
  static constexpr int SHORT_KEY_DELAY = 400;
  // Key codes in pairs of opposite directions: LEFT and RIGHT, A and D.
  static constexpr unsigned oppositeKeys[] = {37, 39, 65, 68};

  // Sends `key`'s KEY_UP LONG_KEY_DELAY ms from now. A release still waiting
  // for another key is sent at once.
  static void delayKeyUp(const std::shared_ptr<KeyItem>& key);
  // `key` is being pressed: its own waiting release is dropped; the waiting
  // release of its opposite key is sent now.
  static void notifyKeyDown(const std::shared_ptr<KeyItem>& key);
  // Forgets the waiting release without sending it.
  static void cancel();

  // The key whose KEY_UP is waiting, or null.
  static std::shared_ptr<KeyItem> pendingKey();
  // No timer and no waiting key (a fresh runtime, or a test).
  static void reset();

 private:
  static void onReleaseTimer(flash::events::Event& event);
};

}  // namespace quillhaven::core::keyboard
