/*
 * Polls a display tree for the object at a path and applies a stored recipe to it: properties, a
 * call and an event. start() hooks a listener to a shared frame ticker; its frames reach poll(),
 * which refreshes ui_, announces the result and, on a find, runs applyToTarget() directly or
 * through later(). The setters only store the recipe, so a change made between finds shows at the
 * next application. detachFromTicker() takes the proxy off the ticker for stop(), the destructor
 * and a used-up count.
 */
#include "shell/proxy/UIProxy.h"

#include <algorithm>

#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"
#include "platform/utils/Timers.h"

namespace quillhaven::core {

using flash::Value;
using flash::display::DisplayObjectPtr;
using flash::events::Event;
using flash::events::Listener;

flash::ClassInfo& UIProxy::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<UIProxy>("vorn.uiproxy::UIProxy", &flash::events::EventDispatcher::classInfo())
          .prop("path", &UIProxy::path)
          .prop("data", &UIProxy::data)
          .prop("ui", &UIProxy::ui)
          .prop("times", &UIProxy::times)
          .method("start", &UIProxy::start)
          .method("stop", &UIProxy::stop)
          .build();
  return ci;
}

UIProxy::UIProxy(DisplayObjectPtr root, Value path, int times, int delay, double interval, Value data)
    : searchRoot_(std::move(root)),
      path_(std::move(path)),
      compiledPath_(path_),
      times_(times),
      delay_(delay),
      interval_(interval),
      lastPollTime_(-interval),
      data_(std::move(data)) {}

UIProxy::~UIProxy() { detachFromTicker(); }

std::shared_ptr<flash::display::Shape> UIProxy::frameTicker() {
  // One ticker per run of the runtime: a fresh runtime (a new stage) no
  // longer sends frames to the objects of the one before.
  static std::shared_ptr<flash::display::Shape> ticker;
  // Held weakly, so this static does not keep an ended run's stage alive.
  static std::weak_ptr<flash::display::Stage> run;
  auto stage = flash::runtime::Player::instance().stage();
  if (!ticker || run.lock() != stage) {
    ticker = std::make_shared<flash::display::Shape>();
    run = stage;
  }
  return ticker;
}

void UIProxy::start() {
  auto ticker = frameTicker();
  // A proxy started again in a new run must leave the old ticker first. This also clears polling_,
  // which is why the flag is set only afterwards.
  if (auto old = ticker_.lock(); old && old != ticker) detachFromTicker();
  ticker_ = ticker;
  polling_ = true;
  // The listener keeps the proxy alive while it polls.
  std::shared_ptr<UIProxy> self = std::dynamic_pointer_cast<UIProxy>(weak_from_this().lock());
  ticker->addEventListener(Event::ENTER_FRAME, Listener::withToken(this, [this, self](Event& e) { onFrame(e); }));
}

void UIProxy::detachFromTicker() {
  polling_ = false;
  // The listener is matched by its token, this proxy, so the null callback given here is enough to
  // remove the one added in start().
  if (auto ticker = ticker_.lock())
    ticker->removeEventListener(Event::ENTER_FRAME, Listener::withToken(this, nullptr));
}

void UIProxy::stop() {
  // Keep this alive to the end of the call: the listener may hold the last reference.
  auto self = weak_from_this().lock();
  detachFromTicker();
  searchRoot_.reset();
}

void UIProxy::setTargetProperty(const std::string& name, const Value& value) {
  auto it = std::find_if(properties_.begin(), properties_.end(), [&](const auto& p) { return p.first == name; });
  if (it != properties_.end())
    it->second = value;
  else
    properties_.emplace_back(name, value);
}

void UIProxy::setCall(const std::string& name, const Value& args) {
  callName_ = name;
  hasCall_ = true;
  callArgs_ = args;
}

void UIProxy::setEvent(flash::events::EventPtr event, int delay) {
  eventToDispatch_ = std::move(event);
  eventDelay_ = std::max(delay, MIN_EVENT_DELAY_MS);
}

void UIProxy::forwardEvent(const Event& event) {
  if (ui_) ui_->dispatchEvent(event.clone());
}

void UIProxy::onFrame(Event&) { poll(); }

void UIProxy::poll() {
  auto self = weak_from_this().lock();  // a listener may stop and release this proxy
  const double now = flash::utils::getTimer();
  // lastPollTime_ starts at -interval, so the first look-up passes: with an interval of 500 and a
  // timer at 20, 20 + 500 is not below 500.
  if (now - lastPollTime_ < interval_) return;
  lastPollTime_ = now;
  // A failed look-up sets ui_ to null, so a delayed application that falls due after it does
  // nothing.
  ui_ = UIFinder::find(searchRoot_, compiledPath_);
  if (ui_) {
    // The find is used up even when a listener or the recipe throws, so that
    // a failing recipe does not run again at every look-up.
    struct CountDown {
      UIProxy& p;
      ~CountDown() {
        // Runs on leaving the found branch, after the listeners and any immediate application.
        // times 2 goes to 1 and then 0, which detaches; 0 detaches without a decrement; -1 meets
        // neither condition.
        if (p.times_ > 0) --p.times_;
        if (p.times_ == 0) p.detachFromTicker();
      }
    } countDown{*this};
    dispatchEvent(std::make_shared<UIProxyEvent>(UIProxyEvent::UI_TARGETED, false, false));
    if (delay_ != 0)
      later(delay_, [](UIProxy& p) { p.applyToTarget(); });
    else
      applyToTarget();
  } else if (hasEventListener(UIProxyEvent::UI_UNTARGETED)) {
    dispatchEvent(std::make_shared<UIProxyEvent>(UIProxyEvent::UI_UNTARGETED, false, false));
  }
}

void UIProxy::later(double ms, std::function<void(UIProxy&)> fn) {
  auto self = std::dynamic_pointer_cast<UIProxy>(weak_from_this().lock());
  UIProxy* raw = this;
  flash::utils::setTimeout(
      [self, raw, fn = std::move(fn)] {
        (void)self;
        fn(*raw);
      },
      ms);
}

void UIProxy::applyToTarget() {
  // A local reference keeps the object alive and unchanged through the recipe, even if code it
  // triggers starts another look-up that replaces ui_.
  DisplayObjectPtr target = ui_;
  if (!target) return;
  for (const auto& [name, value] : properties_) target->setProperty(name, value);
  if (hasCall_ && !callName_.empty()) {
    flash::ValueList args;
    if (callArgs_.isArray())
      for (size_t i = 0; i < callArgs_.length(); ++i) args.push_back(callArgs_.at(i));
    if (callName_ == "gotoAndPlay") {
      if (auto clip = std::dynamic_pointer_cast<flash::display::MovieClip>(target))
        clip->gotoAndPlay(args.empty() ? Value() : args[0]);
    } else {
      Value fn = target->getProperty(callName_);
      if (fn.isFunction()) fn.call(args);
    }
  }
  // The target is captured, so the event goes to the object that received this application and not
  // to one found meanwhile.
  if (eventToDispatch_)
    later(eventDelay_, [target](UIProxy& p) { p.dispatchDelayedEvent(target); });
}

void UIProxy::dispatchDelayedEvent(const DisplayObjectPtr& target) {
  if (target && eventToDispatch_) target->dispatchEvent(eventToDispatch_);
}

}  // namespace quillhaven::core
