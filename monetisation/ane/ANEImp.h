#pragma once
// The base of every native-extension adapter (ads, device services, sharing,
// purchase), with the start queue that starts them one at a time.
//
// Constructing an adapter puts it into the queue. A 100 ms timer, running
// only while the queue is not empty, walks the queue on each tick and starts
// (init) the first adapter whose delay has passed since the application
// started (getTimer(), not since registration), then takes it out: at most
// one adapter starts per tick, in registration order among those due, and
// one not yet due never holds back one behind it. A later registration
// starts a new timer.
//
// Adapters catch the errors of their extension calls rather than let a
// failing extension stop the program; reportCaught() is where such an error
// goes, so that it is never lost without a word.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monetisation/ane/IANE.h"
#include "platform/events/EventDispatcher.h"

namespace flash::utils {
class Timer;
}

namespace quillhaven::core::ane {

class ANEImp : public flash::events::EventDispatcher, public IANE {
  FLASH_CLASS()
 public:
  static constexpr double QUEUE_TICK_MS = 100;

  // Stores the start delay, then puts the adapter into the queue.
  explicit ANEImp(int delay = 0);
  ~ANEImp() override;

  bool initialized() const override { return _initialized; }
  // The adapter's start-up work, run once by the queue (the base does nothing).
  virtual void init() {}
  int delay() const { return _delay; }

  // ---- the queue, for tests ----
  static size_t queueLength();
  static bool queueRunning();
  // Empties the queue and stops its timer (a fresh runtime, or a test).
  static void resetQueue();

  // An error an adapter caught and goes on without: `where` names the
  // adapter and the step ("ADMOB init"), the error is the one being handled.
  // It reaches `report` (stderr when empty), each distinct line once.
  static void reportCaught(const std::string& where) noexcept;
  // A problem an adapter found and goes on past (stored data it cannot
  // use): to the same place as reportCaught, each distinct line once.
  static void reportProblem(const std::string& line) noexcept;
  static inline std::function<void(const std::string&)> report;

 protected:
  // Puts an adapter into the queue (once: again leaves one entry).
  static void registerANE(ANEImp* adapter);

  bool _initialized = false;

 private:
  static void onInitTick(flash::events::Event& event);

  // The queue and its timer, never destroyed: adapters that go at exit leave it.
  static std::vector<ANEImp*>& queue();
  static std::shared_ptr<flash::utils::Timer>& initTimer();

  int _delay;
};

}  // namespace quillhaven::core::ane
