/*
 * Runs function values on later display frames, from a queue that gives up one call a frame and a
 * keyed list that is emptied each frame. An ENTER_FRAME listener on a private Shape drives both:
 * attach adds it when work arrives, and onFrame removes it once both lists are empty.
 */
#include "shell/CallLater.h"

#include <algorithm>

#include "platform/display/Shape.h"

namespace quillhaven::core {

using flash::events::Event;
using flash::events::Listener;

namespace {
std::unique_ptr<CallLater>& slot() {
  static std::unique_ptr<CallLater> s;
  return s;
}

void checkFunction(const flash::Value& fn) {
  if (!fn.isFunction()) throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + fn.toString() +
                                               " to Function.", 1034);
}
}  // namespace

CallLater& CallLater::instance() {
  if (!slot()) slot().reset(new CallLater(false));
  return *slot();
}

void CallLater::reset(bool immediate) {
  // The listener holds a bare pointer to the instance, so it goes before the instance does. Calls
  // still waiting are dropped.
  if (slot() && slot()->attached_)
    slot()->ticker_->removeEventListener(Event::ENTER_FRAME, Listener(slot().get(), &CallLater::onFrame));
  slot().reset(new CallLater(immediate));
}

CallLater::CallLater(bool immediate) : immediate_(immediate), ticker_(std::make_shared<flash::display::Shape>()) {}

void CallLater::attach() {
  if (attached_) return;
  attached_ = true;
  ticker_->addEventListener(Event::ENTER_FRAME, Listener(this, &CallLater::onFrame));
}

void CallLater::callLater(const flash::Value& fn, flash::ValueList args) {
  checkFunction(fn);
  // Only callLater heeds this; callOnce waits for a frame even on an immediate instance.
  if (immediate_) {
    fn.call(args);
    return;
  }
  attach();
  queue_.emplace_back(fn, std::move(args));
}

void CallLater::callOnce(const flash::Value& fn, flash::ValueList args) {
  checkFunction(fn);
  attach();
  // A repeated request keeps its first place in the order and takes the new arguments.
  auto it = std::find_if(once_.begin(), once_.end(), [&](auto& p) { return p.first.strictEquals(fn); });
  if (it != once_.end())
    it->second = std::move(args);
  else
    once_.emplace_back(fn, std::move(args));
}

void CallLater::onFrame(Event&) {
  // Keyed calls asked for while these run wait for the next frame.
  auto once = std::move(once_);
  once_.clear();
  for (auto& [fn, args] : once) fn.call(args);
  if (!queue_.empty()) {
    // Taken out before the call, as fn may itself add to queue_.
    auto [fn, args] = queue_.front();
    queue_.erase(queue_.begin());
    fn.call(args);
  }
  // Tested after the calls, so work they asked for keeps the listener on.
  if (queue_.empty() && once_.empty() && attached_) {
    attached_ = false;
    ticker_->removeEventListener(Event::ENTER_FRAME, Listener(this, &CallLater::onFrame));
  }
}

}  // namespace quillhaven::core
