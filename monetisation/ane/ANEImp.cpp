/*
 * Starts adapters one by one from a timer and gathers the errors they survive. The constructor
 * queues the adapter, onInitTick() takes due ones out and calls their init(), and the timer goes
 * when the queue is empty. The queue holds plain pointers that own nothing, which is why the
 * destructor must remove its own. reportCaught() turns the current exception into a line for
 * reportProblem(), which drops repeats.
 */
#include "monetisation/ane/ANEImp.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <set>

#include "platform/core/Error.h"
#include "platform/events/TimerEvent.h"
#include "platform/runtime/LogMask.h"
#include "platform/utils/Scheduler.h"
#include "platform/utils/Timer.h"

namespace quillhaven::core::ane {

using flash::events::Listener;
using flash::events::TimerEvent;

namespace {
std::set<std::string>& reported() {
  static std::set<std::string> lines;
  return lines;
}
}  // namespace

std::vector<ANEImp*>& ANEImp::queue() {
  static auto* q = new std::vector<ANEImp*>;
  return *q;
}

std::shared_ptr<flash::utils::Timer>& ANEImp::initTimer() {
  static auto* t = new std::shared_ptr<flash::utils::Timer>;
  return *t;
}

flash::ClassInfo& ANEImp::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ANEImp>("com.quillhaven.core.ane::ANEImp", &flash::events::EventDispatcher::classInfo())
          .prop("initialized", &ANEImp::initialized)
          .build();
  return ci;
}

// Only the pointer is queued here: init() is virtual, and the derived part is not yet built while
// this constructor runs.
ANEImp::ANEImp(int delay) : _delay(delay) { registerANE(this); }

ANEImp::~ANEImp() {
  // An adapter that goes (a reset) leaves the queue with it.
  auto& q = queue();
  q.erase(std::remove(q.begin(), q.end(), this), q.end());
}

void ANEImp::registerANE(ANEImp* adapter) {
  if (std::find(queue().begin(), queue().end(), adapter) != queue().end()) return;
  queue().push_back(adapter);
  if (!initTimer()) {
    initTimer() = std::make_shared<flash::utils::Timer>(QUEUE_TICK_MS, 0);
    initTimer()->addEventListener(TimerEvent::TIMER, Listener(&ANEImp::onInitTick));
    initTimer()->start();
  }
}

// Example: with delays 5000, 0 and 0 at 300 ms, the first is passed over, the second starts, and
// the third waits for the next tick.
void ANEImp::onInitTick(flash::events::Event&) {
  const int now = flash::utils::getTimer();
  for (size_t i = 0; i < queue().size(); ++i) {
    ANEImp* adapter = queue()[i];
    if (adapter->delay() > now) continue;
    // Out of the queue first: its start may register others.
    queue().erase(queue().begin() + static_cast<std::ptrdiff_t>(i));
    adapter->init();
    // The erase and init() may both have changed the queue, so the index is no longer good for
    // going on.
    break;
  }
  // Tested after init(), so adapters registered by it keep the same timer running.
  if (queue().empty() && initTimer()) {
    initTimer()->stop();
    initTimer()->removeEventListener(TimerEvent::TIMER, Listener(&ANEImp::onInitTick));
    initTimer().reset();
  }
}

size_t ANEImp::queueLength() { return queue().size(); }

bool ANEImp::queueRunning() { return initTimer() && initTimer()->running(); }

void ANEImp::resetQueue() {
  queue().clear();
  if (initTimer()) {
    initTimer()->stop();
    initTimer()->removeEventListener(TimerEvent::TIMER, Listener(&ANEImp::onInitTick));
    initTimer().reset();
  }
  // Forgets the lines already reported, so the same error is reported anew after a reset.
  reported().clear();
}

// Call it from inside a catch block: the error is rethrown here to learn its type and text. With
// no error in flight, or one of another type, the line reads for example "ADMOB init: an unknown
// error".
void ANEImp::reportCaught(const std::string& where) noexcept {
  try {
    std::string what = "an unknown error";
    try {
      if (auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const flash::Error& e) {
      what = e.toString();
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    reportProblem(where + ": " + what);
  } catch (...) {
  }
}

void ANEImp::reportProblem(const std::string& line) noexcept {
  try {
    // insert() gives false for a line already in the set, which ends a repeat here.
    if (!reported().insert(line).second) return;
    // `report` may be any function and may throw; the outer catch keeps that from leaving a
    // noexcept function, which would end the program.
    if (report)
      report(line);
    else
      std::cerr << flash::runtime::forLog("mossgate: " + line) << std::endl;
  } catch (...) {
  }
}

}  // namespace quillhaven::core::ane
