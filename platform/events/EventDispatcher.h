#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/events/Event.h"

namespace flash::events {

// An event listener with an identity, so that removeEventListener finds the
// listener that was added: an (object, member function) pair, a free function,
// or a callable with an explicit token.
class Listener {
 public:
  Listener() = default;

  // obj->fn(event), the event downcast to the handler's event class. A
  // handler taking a pointer may also be called directly with nullptr.
  template <class T, class E>
  Listener(T* obj, void (T::*fn)(E&)) {
    static_assert(std::is_base_of_v<Event, E>);
    fn_ = [obj, fn](Event& e) { (obj->*fn)(cast<E>(e)); };
    setIdentity(obj, fn);
  }
  template <class T, class E>
  Listener(T* obj, void (T::*fn)(E*)) {
    static_assert(std::is_base_of_v<Event, E>);
    fn_ = [obj, fn](Event& e) { (obj->*fn)(&cast<E>(e)); };
    setIdentity(obj, fn);
  }
  template <class T>
  Listener(T* obj, void (T::*fn)()) {
    fn_ = [obj, fn](Event&) { (obj->*fn)(); };
    setIdentity(obj, fn);
  }
  Listener(void (*fn)(Event&)) {
    fn_ = fn;
    setIdentity(nullptr, fn);
  }
  // A callable whose identity is `token`: adding twice with the same token is
  // one listener, and removing with the same token removes it.
  static Listener withToken(const void* token, std::function<void(Event&)> fn) {
    Listener l;
    l.fn_ = std::move(fn);
    l.setIdentity(token, 0);
    return l;
  }
  // A callable with a fresh identity; keep the returned Listener to remove it.
  static Listener fromFunction(std::function<void(Event&)> fn);

  void operator()(Event& e) const { fn_(e); }
  bool operator==(const Listener& o) const {
    return obj_ == o.obj_ && fnLen_ == o.fnLen_ && std::memcmp(fnBytes_, o.fnBytes_, fnLen_) == 0;
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  template <class E>
  static E& cast(Event& e) {
    if constexpr (std::is_same_v<E, Event>) {
      return e;
    } else {
      auto* p = dynamic_cast<E*>(&e);
      if (!p) throw TypeError("Error #1034: Type Coercion failed: cannot convert " + e.toString(), 1034);
      return *p;
    }
  }
  template <class F>
  void setIdentity(const void* obj, F f) {
    static_assert(sizeof(F) <= sizeof(fnBytes_));
    obj_ = obj;
    fnLen_ = sizeof(F);
    std::memset(fnBytes_, 0, sizeof(fnBytes_));
    std::memcpy(fnBytes_, &f, sizeof(F));
  }

  std::function<void(Event&)> fn_;
  const void* obj_ = nullptr;
  unsigned char fnBytes_[2 * sizeof(void*)] = {};
  size_t fnLen_ = 0;
};

class EventDispatcher : public ScriptObject {
  FLASH_CLASS()
 public:
  EventDispatcher() = default;
  ~EventDispatcher() override;
  bool isDynamic() const override { return false; }

  // Adding the same (type, listener, phase) again does nothing. Listeners run
  // by priority, higher first, then in the order they were added. Weak
  // references are accepted and held strongly.
  void addEventListener(const std::string& type, Listener listener, bool useCapture = false,
                        int priority = 0, bool useWeakReference = false);
  void removeEventListener(const std::string& type, const Listener& listener, bool useCapture = false);
  bool hasEventListener(const std::string& type) const;
  // True when this object or an ancestor listens for the type.
  bool willTrigger(const std::string& type) const;

  // Dispatches through capture, target and bubble phases along the parent
  // chain (for display objects). Returns false when the event was cancelled.
  bool dispatchEvent(const EventPtr& event);
  bool dispatchEvent(Event&& event) = delete;
  // Dispatches to this object alone, in the target phase (broadcast events).
  bool dispatchAtTarget(const EventPtr& event);

  // The parent in the event flow (display objects override this).
  virtual EventDispatcher* eventParent() const { return nullptr; }

  // Runs this object's listeners for the current phase of `event`; used by the
  // dispatch and by the runtime's broadcasts (ENTER_FRAME and the like).
  void invokeListeners(Event& event, bool capturePhase);

  // Drops every listener (a runtime object handed to a fresh run).
  void removeAllListeners();

  // Lets the runtime know which objects listen for broadcast events.
  static void setBroadcastHook(std::function<void(EventDispatcher*, const std::string&, bool added)> hook);

 private:
  struct Entry {
    Listener listener;
    int priority;
  };
  using List = std::vector<Entry>;
  std::map<std::string, List, std::less<>> bubble_;
  std::map<std::string, List, std::less<>> capture_;
};

// A broadcast event type reaches every listening display object, not a path.
bool isBroadcastEvent(const std::string& type);

}  // namespace flash::events
