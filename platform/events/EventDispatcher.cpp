/*
 * Stores listeners per event type in two maps, one for the capture phase and one for the target
 * and bubble phases, and runs them along the parent chain. A dispatch fixes its path first, then
 * visits ancestors from the root down, the target, and the ancestors again from the parent up.
 * Broadcast types also report to a process-wide hook when an object gains its first bubble-map
 * listener or loses its last, so the add, remove, clear and destroy paths must keep those reports
 * paired.
 */
#include "platform/events/EventDispatcher.h"

#include <algorithm>
#include <atomic>

namespace flash::events {

namespace {
// A function-local static exists from its first use, whatever the order in which other statics are
// initialized. It holds an empty function until setBroadcastHook() is called, so callers test it
// first.
std::function<void(EventDispatcher*, const std::string&, bool)>& broadcastHook() {
  // Never destroyed: dispatchers in static storage end after it would.
  static auto* hook = new std::function<void(EventDispatcher*, const std::string&, bool)>;
  return *hook;
}
}  // namespace

bool isBroadcastEvent(const std::string& type) {
  return type == Event::ENTER_FRAME || type == Event::EXIT_FRAME || type == Event::FRAME_CONSTRUCTED ||
         type == Event::ACTIVATE || type == Event::DEACTIVATE || type == Event::RENDER;
}

// The initializer calls the parent's classInfo(), so the parent entry exists before this one. The
// target properties use the shared_ptr getters instead of the raw pointers.
ClassInfo& Event::classInfo() {
  static ClassInfo ci = ClassBuilder<Event>("flash.events::Event", &ScriptObject::classInfo())
                            .prop("type", &Event::type)
                            .prop("bubbles", &Event::bubbles)
                            .prop("cancelable", &Event::cancelable)
                            .prop("target", &Event::targetObject)
                            .prop("currentTarget", &Event::currentTargetObject)
                            .method("stopPropagation", &Event::stopPropagation)
                            .method("stopImmediatePropagation", &Event::stopImmediatePropagation)
                            .method("preventDefault", &Event::preventDefault)
                            .method("isDefaultPrevented", &Event::isDefaultPrevented)
                            .build();
  return ci;
}

// Turns the raw pointer into an owning one; the result is null when no shared_ptr owns the target.
std::shared_ptr<ScriptObject> Event::targetObject() const {
  return target_ ? target_->weak_from_this().lock() : nullptr;
}
std::shared_ptr<ScriptObject> Event::currentTargetObject() const {
  return currentTarget_ ? currentTarget_->weak_from_this().lock() : nullptr;
}

std::string Event::toString() {
  return "[" + getClassInfo().shortName() + " type=\"" + type_ + "\" bubbles=" + (bubbles_ ? "true" : "false") +
         " cancelable=" + (cancelable_ ? "true" : "false") + " eventPhase=" +
         std::to_string(static_cast<int>(phase_)) + "]";
}

Listener Listener::fromFunction(std::function<void(Event&)> fn) {
  // Counting from 1 keeps the token non-null, and the atomic keeps it unique across threads. The
  // function value 1 differs from the 0 that withToken() stores, so listeners of the two kinds
  // never compare equal.
  static std::atomic<uintptr_t> next{1};
  Listener l;
  l.fn_ = std::move(fn);
  // A unique, never dereferenced token.
  l.setIdentity(reinterpret_cast<const void*>(next.fetch_add(1)), 1);
  return l;
}

ClassInfo& EventDispatcher::classInfo() {
  static ClassInfo ci =
      ClassBuilder<EventDispatcher>("flash.events::EventDispatcher", &ScriptObject::classInfo())
          .method("hasEventListener", &EventDispatcher::hasEventListener)
          .method("willTrigger", &EventDispatcher::willTrigger)
          .build();
  return ci;
}

// Withdraws the broadcast reports still open, so that the hook's owner is not left with a pointer
// to a dead object. Capture listeners are skipped because adding them is never reported.
EventDispatcher::~EventDispatcher() {
  if (broadcastHook()) {
    for (auto& [type, list] : bubble_)
      if (!list.empty() && isBroadcastEvent(type)) broadcastHook()(this, type, false);
  }
}

// Listeners that were added earlier are not reported to the new hook, so it has to be set before
// those it should hear about. An empty function turns the reports off.
void EventDispatcher::setBroadcastHook(std::function<void(EventDispatcher*, const std::string&, bool)> hook) {
  broadcastHook() = std::move(hook);
}

void EventDispatcher::addEventListener(const std::string& type, Listener listener, bool useCapture, int priority,
                                       bool) {
  if (!listener) throw TypeError("Error #2007: Parameter listener must be non-null.", 2007);
  auto& list = (useCapture ? capture_ : bubble_)[type];
  // A duplicate leaves the first entry as it is, even if the new call has another priority.
  for (auto& e : list)
    if (e.listener == listener) return;
  // Higher priority first; equal priorities keep the order of adding.
  auto pos = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.priority < priority; });
  // Must be read before the insert, because the hook is told only when the list goes from empty to
  // one entry.
  bool wasEmpty = list.empty();
  // With priorities 5, 0, 0 in the list, a new 3 goes in right after the 5 and a new 0 goes last.
  list.insert(pos, Entry{std::move(listener), priority});
  if (wasEmpty && !useCapture && isBroadcastEvent(type) && broadcastHook()) broadcastHook()(this, type, true);
}

void EventDispatcher::removeEventListener(const std::string& type, const Listener& listener, bool useCapture) {
  auto& map = useCapture ? capture_ : bubble_;
  auto it = map.find(type);
  if (it == map.end()) return;
  auto& list = it->second;
  auto pos = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.listener == listener; });
  if (pos == list.end()) return;
  list.erase(pos);
  if (list.empty()) {
    // This also destroys the vector that `list` refers to, so `list` must not be used below this
    // point.
    map.erase(it);
    if (!useCapture && isBroadcastEvent(type) && broadcastHook()) broadcastHook()(this, type, false);
  }
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  auto b = bubble_.find(type);
  if (b != bubble_.end() && !b->second.empty()) return true;
  auto c = capture_.find(type);
  return c != capture_.end() && !c->second.empty();
}

bool EventDispatcher::willTrigger(const std::string& type) const {
  // Follows the same parent chain as dispatchEvent(), but counts capture and bubble listeners
  // alike, and ignores whether an event would bubble.
  for (const EventDispatcher* d = this; d; d = d->eventParent())
    if (d->hasEventListener(type)) return true;
  return false;
}

void EventDispatcher::invokeListeners(Event& event, bool capturePhase) {
  auto& map = capturePhase ? capture_ : bubble_;
  auto it = map.find(event.type());
  if (it == map.end() || it->second.empty()) return;
  // Listeners added or removed while this node runs take effect next time.
  std::vector<Listener> snapshot;
  // The copy also keeps the loop valid when a listener changes the vector or erases the whole map
  // entry.
  snapshot.reserve(it->second.size());
  for (auto& e : it->second) snapshot.push_back(e.listener);
  for (auto& l : snapshot) {
    event.currentTarget_ = this;
    l(event);
    // Only the immediate flag ends this loop; the plain stop flag is left to the caller.
    if (event.stoppedImmediate_) break;
  }
}

bool EventDispatcher::dispatchEvent(const EventPtr& input) {
  if (!input) throw TypeError("Error #2007: Parameter event must be non-null.", 2007);
  // An event that was dispatched before goes out again as a fresh copy.
  EventPtr event = input->target_ ? input->clone() : input;
  auto self = weak_from_this().lock();  // keep this alive through the dispatch
  // Strong references keep the ancestors alive if a listener takes the tree apart. The path is
  // fixed here too, so moving the object during the dispatch does not change who hears the event.
  std::vector<std::shared_ptr<ScriptObject>> keep;
  std::vector<EventDispatcher*> ancestors;
  for (EventDispatcher* p = eventParent(); p; p = p->eventParent()) {
    ancestors.push_back(p);
    keep.push_back(p->weak_from_this().lock());
  }
  event->target_ = this;
  // A destructor does the reset so that it also happens when a listener throws. The target is not
  // reset, which marks the event as used.
  struct Reset {
    Event& e;
    ~Reset() {
      e.currentTarget_ = nullptr;
      e.phase_ = EventPhase::NONE;
    }
  } reset{*event};

  event->phase_ = EventPhase::CAPTURING_PHASE;
  // Ancestors were collected from the parent upwards, so the reverse walk starts at the root. For
  // a target in P inside R, capture visits R then P, and bubbling visits P then R.
  for (auto it = ancestors.rbegin(); it != ancestors.rend() && !event->stopped_; ++it)
    (*it)->invokeListeners(*event, true);
  if (!event->stopped_) {
    event->phase_ = EventPhase::AT_TARGET;
    // Only the bubble map is used at the target, so listeners added there with useCapture do not
    // run for it.
    invokeListeners(*event, false);
  }
  if (event->bubbles_) {
    event->phase_ = EventPhase::BUBBLING_PHASE;
    for (auto* a : ancestors) {
      if (event->stopped_) break;
      a->invokeListeners(*event, false);
    }
  }
  // Reads the event that was really sent, which may be the clone; the caller's own object then
  // does not show the cancellation.
  return !event->prevented_;
}

void EventDispatcher::removeAllListeners() {
  // The reports go out before the maps are cleared, because the lists tell which types were
  // reported.
  if (broadcastHook())
    for (auto& [type, list] : bubble_)
      if (!list.empty() && isBroadcastEvent(type)) broadcastHook()(this, type, false);
  bubble_.clear();
  capture_.clear();
}

// Visits neither ancestors nor the capture map, even for an event that bubbles. As in
// dispatchEvent(), a used event goes out as a clone. The event must not be null.
bool EventDispatcher::dispatchAtTarget(const EventPtr& input) {
  EventPtr event = input->target_ ? input->clone() : input;
  auto self = weak_from_this().lock();
  event->target_ = this;
  event->phase_ = EventPhase::AT_TARGET;
  invokeListeners(*event, false);
  event->currentTarget_ = nullptr;
  event->phase_ = EventPhase::NONE;
  return !event->prevented_;
}

}  // namespace flash::events
