#pragma once
// A display-object proxy: watches for a display object known only by a path
// (see UIFinder) below a root, and tells its listeners whether the object is
// there. Once started it looks the path up on the frame ticker's frames, at
// most every `interval` ms (0: every frame; the first look-up comes on the
// first frame after start()):
//
//   found:     "uiTargeted", then the recipe is applied (at once, or `delay`
//              ms later to the object found by the latest look-up), then one
//              of the finds left is used up; when none are left polling ends
//              (times -1: never; times 0 ends after the first find, like 1)
//   not found: "uiUntargeted", only when someone listens for it
//
// The recipe: assign `properties` (in the order set), call `callName` with
// `callArgs` (for "gotoAndPlay" only on a MovieClip; a name that is not a
// function of the object is ignored), and dispatch a copy of the event of
// setEvent() on the object at least 200 ms after the application. Errors of
// the object's own code (a property that cannot be set, the called method)
// leave the frame handler or the timer and reach the runtime's uncaught-error
// handling; the find still counts, so a failing recipe of a proxy with a
// limited number of finds does not run again at every look-up.
//
// All proxies share one frame ticker, a shape made anew for each run of the
// runtime (a proxy started after Player::reset() polls on the new run's
// frames). A started proxy is kept alive by the ticker until polling ends or
// stop() is called, and a pending application or event keeps it alive until
// it ran, so a caller need not hold on to it. That needs the proxy to be
// owned by a std::shared_ptr (std::make_shared); one that is not must
// outlive its polling and its pending timers.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Value.h"
#include "platform/display/DisplayObject.h"
#include "platform/events/EventDispatcher.h"
#include "shell/proxy/UIFinder.h"
#include "shell/proxy/UIProxyEvent.h"

namespace flash::display {
class Shape;
}

namespace quillhaven::core {

class UIProxy : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr int MIN_EVENT_DELAY_MS = 200;

  // times: finds that apply the recipe (-1 unlimited); delay: ms from a find
  // to the application; interval: minimum ms between look-ups; data: the
  // caller's. The path is read once, here.
  UIProxy(flash::display::DisplayObjectPtr root, flash::Value path, int times = -1, int delay = 0,
          double interval = 0, flash::Value data = flash::Value::null());
  ~UIProxy() override;

  void start();
  // Ends polling and drops the root.
  void stop();

  // (The recipe's property; named apart from ScriptObject::setProperty.)
  void setTargetProperty(const std::string& name, const flash::Value& value);
  // args: an array, or null/undefined for none.
  void setCall(const std::string& name, const flash::Value& args);
  // The event goes out max(delay, 200) ms after each application.
  void setEvent(flash::events::EventPtr event, int delay);
  // Dispatches a copy of `event` on the object, when there is one.
  void forwardEvent(const flash::events::Event& event);

  const flash::Value& path() const { return path_; }
  const flash::Value& data() const { return data_; }
  flash::display::DisplayObjectPtr ui() const { return ui_; }
  int times() const { return times_; }
  int delay() const { return delay_; }
  double interval() const { return interval_; }
  bool polling() const { return polling_; }
  flash::display::DisplayObjectPtr searchRoot() const { return searchRoot_; }
  const std::vector<std::pair<std::string, flash::Value>>& properties() const { return properties_; }
  const std::string& callName() const { return callName_; }
  const flash::Value& callArgs() const { return callArgs_; }
  flash::events::EventPtr eventToDispatch() const { return eventToDispatch_; }
  int eventDelay() const { return eventDelay_; }

  // One look-up, as the frame ticker runs it (the interval applies).
  void poll();

 private:
  static std::shared_ptr<flash::display::Shape> frameTicker();
  void onFrame(flash::events::Event&);
  void applyToTarget();
  void dispatchDelayedEvent(const flash::display::DisplayObjectPtr& target);
  void detachFromTicker();
  // Runs fn later, keeping this proxy alive until then when it is shared-owned.
  void later(double ms, std::function<void(UIProxy&)> fn);

  flash::display::DisplayObjectPtr searchRoot_;
  flash::Value path_;
  UIFinder::Path compiledPath_;
  int times_;
  int delay_;
  double interval_;
  double lastPollTime_;
  flash::Value data_;
  flash::display::DisplayObjectPtr ui_;
  std::vector<std::pair<std::string, flash::Value>> properties_;
  std::string callName_;
  bool hasCall_ = false;
  flash::Value callArgs_ = flash::Value::null();
  flash::events::EventPtr eventToDispatch_;
  int eventDelay_ = MIN_EVENT_DELAY_MS;
  bool polling_ = false;
  std::weak_ptr<flash::display::Shape> ticker_;
};

}  // namespace quillhaven::core
