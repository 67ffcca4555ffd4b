#include "platform/runtime/Player.h"

#include <algorithm>
#include <cmath>

#include "platform/display/LoaderInfo.h"
#include "platform/display/SimpleButton.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/events/UncaughtErrorEvent.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundMixer.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/system/Multitouch.h"
#include "platform/system/NativeApplication.h"
#include "platform/tween/TweenEngine.h"
#include "platform/utils/RealTimePacing.h"
#include "platform/webview/StageWebView.h"
#include "platform/utils/Scheduler.h"

namespace flash::runtime {

using display::DisplayObject;
using display::DisplayObjectContainer;
using display::InteractiveObject;
using display::MovieClip;
using events::Event;
using events::MouseEvent;

Player& Player::instance() {
  // Never destroyed: objects held by other static storage may still leave
  // the display list, or stop listening, while the program exits.
  static Player* p = new Player;
  return *p;
}

Player::Player() { reset(Options{}); }

void Player::installHooks() {
  events::EventDispatcher::setBroadcastHook([this](events::EventDispatcher* d, const std::string& type, bool added) {
    if (added) {
      listening_.push_back({d, type});
    } else {
      auto it = std::find_if(listening_.begin(), listening_.end(),
                             [&](const Listening& l) { return l.object == d && l.type == type; });
      if (it != listening_.end()) listening_.erase(it);
    }
  });
  MovieClip::setFrameHooks({[this](const char* type) { broadcast(type); },
                            [this](MovieClip& clip) { runScriptsBelow(clip); }});
  MovieClip::setFrameSoundHook([this](const std::string& name) {
    guard([&] { std::make_shared<media::Sound>(name)->play(); });
  });
  utils::Scheduler::instance().setErrorHandler([this](std::exception_ptr e) { reportUncaught(e); });
}

void Player::reset(const Options& o) {
  // The runtime's hooks into the display list and the clock, again: a test
  // may have replaced one.
  installHooks();
  // Objects of the previous run may still be alive; they no longer receive broadcasts.
  listening_.clear();
  root_.reset();
  stage_.reset();
  hover_.reset();
  pressed_.reset();
  buttonDown_ = false;
  primaryTouch_.reset();
  touchOver_.clear();
  // Touches arrive as the mouse until a script asks for touch points.
  ui::Multitouch::setInputMode(ui::MultitouchInputMode::GESTURE);
  utils::Scheduler::instance().reset();
  tween::TweenEngine::instance().reset();
  media::SoundMixer::reset();
  desktop::NativeApplication::nativeApplication()->reset();
  frameHooks_.clear();
  renderHook_ = nullptr;
  uncaughtLog_.clear();
  frames_ = 0;
  DisplayObject::resetInstanceCounter(1);
  stage_ = std::make_shared<display::Stage>(o.width, o.height, o.frameRate);
  stage_->setScreenSize(o.screenWidth > 0 ? o.screenWidth : static_cast<int>(o.width),
                        o.screenHeight > 0 ? o.screenHeight : static_cast<int>(o.height));
  nextFrameAt_ = 0;
  renderedVersion_ = 0;
}

void Player::setRoot(const std::shared_ptr<MovieClip>& root, double bytesTotal) {
  root_ = root;
  auto info = std::make_shared<display::LoaderInfo>();
  info->setBytes(bytesTotal, bytesTotal);
  info->setFrameRate(stage_->frameRate());
  info->setSize(stage_->movieWidth(), stage_->movieHeight());
  info->setContent(root);
  root->setOwnLoaderInfo(info);
  stage_->setOwnLoaderInfo(info);
  root->forceName("root1");
  guard([&] { stage_->addChildAt(root, 0); });
  guard([&] { root->rootConstruct(); });
}

double Player::now() const { return utils::Scheduler::instance().now(); }

double Player::frameInterval() const { return 1000.0 / stage_->frameRate(); }

void Player::guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    reportUncaught(std::current_exception());
  }
}

void Player::reportUncaught(std::exception_ptr e) {
  std::string message = events::describeException(e);
  bool prevented = false;
  if (!reporting_) {
    reporting_ = true;
    try {
      std::shared_ptr<display::LoaderInfo> info = root_ ? root_->loaderInfo() : nullptr;
      if (info) {
        auto ev = std::make_shared<events::UncaughtErrorEvent>(events::UncaughtErrorEvent::UNCAUGHT_ERROR, true,
                                                                true, e, message);
        prevented = !info->uncaughtErrorEvents()->dispatchEvent(ev);
      }
    } catch (...) {
      RuntimeLog::write(RuntimeLog::Level::Error, "Uncaught error in an uncaught-error handler: " +
                                                      events::describeException(std::current_exception()));
    }
    reporting_ = false;
  }
  if (!prevented) {
    uncaughtLog_.push_back(message);
    RuntimeLog::write(RuntimeLog::Level::Error, "Uncaught error: " + message);
  }
}

std::optional<int> Player::exitRequested() const {
  return desktop::NativeApplication::nativeApplication()->exitRequested();
}

// ---- the frame loop ----

void Player::broadcast(const char* type) {
  std::vector<std::shared_ptr<ScriptObject>> targets;
  for (auto& l : listening_)
    if (l.type == type && dynamic_cast<DisplayObject*>(l.object))
      if (auto strong = l.object->weak_from_this().lock()) targets.push_back(strong);
  for (auto& t : targets) {
    auto* d = dynamic_cast<events::EventDispatcher*>(t.get());
    guard([&] { d->dispatchAtTarget(std::make_shared<Event>(type)); });
  }
}

namespace {
// Pre-order walk over a snapshot of the tree; `fn` may change the tree.
void walk(const std::shared_ptr<DisplayObject>& d, const std::function<void(DisplayObject&)>& fn) {
  fn(*d);
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(d.get())) {
    auto kids = c->children();
    for (auto& k : kids)
      if (k->parentRaw() == c) walk(k, fn);
  }
}
}  // namespace

void Player::runScriptsBelow(DisplayObject& top) {
  walk(top.sharedAs<DisplayObject>(), [this](DisplayObject& d) {
    if (auto* mc = dynamic_cast<MovieClip*>(&d); mc && mc->scriptPending()) guard([&] { mc->runPendingScript(); });
  });
}

void Player::tick() {
  auto stage = stage_;
  // 1. Timelines move on and drop the children their new frame no longer has.
  walk(stage, [this](DisplayObject& d) {
    if (auto* mc = dynamic_cast<MovieClip*>(&d)) guard([&] { mc->advanceFrame(); });
  });
  // 2. Tweens, then ENTER_FRAME to every listener.
  for (auto& hook : std::vector(frameHooks_)) guard(hook);
  guard([] { tween::TweenEngine::instance().update(); });
  broadcast(Event::ENTER_FRAME);
  // 3. The new frames' children are built.
  walk(stage, [this](DisplayObject& d) {
    if (auto* mc = dynamic_cast<MovieClip*>(&d)) guard([&] { mc->constructFrameChildren(); });
  });
  // 4.
  broadcast(Event::FRAME_CONSTRUCTED);
  // 5. Frame scripts: a clip's own, then its children's.
  runScriptsBelow(*stage);
  // 6.
  broadcast(Event::EXIT_FRAME);
  if (stage->takeInvalidated()) broadcast(Event::RENDER);
  ++frames_;
  if (renderHook_ && DisplayObject::renderVersion() != renderedVersion_) {
    renderedVersion_ = DisplayObject::renderVersion();
    guard(renderHook_);
  }
}

void Player::moveClockTo(double t) {
  utils::RealTimePacing::instance().waitUntil(t);
  utils::Scheduler::instance().setNow(t);
}

void Player::advance(double ms) {
  auto& clock = utils::Scheduler::instance();
  const double target = clock.now() + std::max(0.0, ms);
  while (!exitRequested()) {
    double timerAt = clock.nextDue();
    double frameAt = nextFrameAt_;
    double next = std::min(timerAt, frameAt);
    if (next > target) break;
    moveClockTo(next);
    if (timerAt <= frameAt) {
      clock.runTurn();
    } else {
      tick();
      nextFrameAt_ = std::max(nextFrameAt_ + frameInterval(), clock.now());
    }
  }
  if (!exitRequested()) moveClockTo(target);
}

void Player::runFrames(int n) {
  auto& clock = utils::Scheduler::instance();
  uint64_t goal = frames_ + static_cast<uint64_t>(std::max(0, n));
  while (frames_ < goal && !exitRequested()) {
    double frameAt = std::max(nextFrameAt_, clock.now());
    while (clock.nextDue() <= frameAt && !exitRequested()) {
      moveClockTo(clock.nextDue());
      clock.runTurn();
    }
    if (exitRequested()) break;
    moveClockTo(frameAt);
    tick();
    nextFrameAt_ = std::max(nextFrameAt_ + frameInterval(), clock.now());
  }
}

// ---- input ----

namespace {
enum class Pick { Miss, Propagate, Hit };

struct PickResult {
  Pick kind = Pick::Miss;
  std::shared_ptr<InteractiveObject> target;
};

PickResult pick(const std::shared_ptr<DisplayObject>& d, geom::Point parentPt) {
  if (!d->visible() || d->isMask()) return {};
  geom::Point p = d->contentMatrix().inverted().transform(parentPt);
  if (auto& sr = d->scrollRect(); sr && !geom::Rectangle{sr->x, sr->y, sr->width, sr->height}.contains(p.x, p.y))
    return {};
  if (auto m = d->mask(); m && !m->hitTestPoint(d->localToGlobal(p).x, d->localToGlobal(p).y, true)) return {};
  auto* interactive = dynamic_cast<InteractiveObject*>(d.get());
  auto self = interactive ? std::static_pointer_cast<InteractiveObject>(d) : nullptr;
  auto selfHit = [&]() -> PickResult {
    if (interactive && interactive->mouseEnabled()) return {Pick::Hit, self};
    return {interactive ? Pick::Miss : Pick::Propagate, nullptr};
  };
  if (auto* button = dynamic_cast<display::SimpleButton*>(d.get())) {
    if (!button->hitContent(p.x, p.y)) return {};
    return selfHit();
  }
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(d.get())) {
    auto& kids = c->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      PickResult r = pick(*it, p);
      if (r.kind == Pick::Miss) continue;
      if (r.kind == Pick::Hit && c->mouseChildren()) return r;
      // Drawing below with no taker of its own, or children shut off: this container takes it.
      return selfHit();
    }
  }
  if (d->hitContent(p.x, p.y)) return selfHit();
  return {};
}

// The chain from the stage down to `d`.
std::vector<std::shared_ptr<InteractiveObject>> chainOf(const std::shared_ptr<InteractiveObject>& d) {
  std::vector<std::shared_ptr<InteractiveObject>> out;
  for (auto p = d; p; p = p->parent()) out.insert(out.begin(), p);
  return out;
}

std::shared_ptr<MouseEvent> mouseEvent(const char* type, const std::shared_ptr<InteractiveObject>& target,
                                       const display::Stage& stage, bool buttonDown, bool bubbles = true) {
  auto e = std::make_shared<MouseEvent>(type, bubbles);
  geom::Point local = target->globalToLocal({stage.pointerX(), stage.pointerY()});
  e->localX = local.x;
  e->localY = local.y;
  e->stageX = stage.pointerX();
  e->stageY = stage.pointerY();
  e->buttonDown = buttonDown;
  return e;
}
}  // namespace

std::shared_ptr<InteractiveObject> Player::objectUnderPoint(double x, double y) const {
  // What a native extension shows takes the pointer first; nothing it
  // catches reaches the stage.
  if (display::Stage* layer = stage_->nativeLayerRaw()) {
    auto& shown = layer->children();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      if (PickResult r = pick(*it, {x, y}); r.kind == Pick::Hit) return r.target;
  }
  auto& kids = stage_->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    PickResult r = pick(*it, {x, y});
    if (r.kind == Pick::Hit) return r.target;
    if (r.kind == Pick::Propagate) break;
  }
  return stage_;
}

void Player::updateHover() {
  auto target = objectUnderPoint(stage_->pointerX(), stage_->pointerY());
  auto old = hover_.lock();
  if (old == target) return;
  auto oldChain = old ? chainOf(old) : std::vector<std::shared_ptr<InteractiveObject>>{};
  auto newChain = chainOf(target);
  // If the old object left the stage its chain no longer reaches the stage: it still gets its out events.
  size_t common = 0;
  while (common < oldChain.size() && common < newChain.size() && oldChain[common] == newChain[common]) ++common;
  hover_ = target;
  if (old) {
    guard([&] { old->dispatchEvent(mouseEvent(MouseEvent::MOUSE_OUT, old, *stage_, buttonDown_)); });
    for (size_t i = oldChain.size(); i-- > common;) {
      auto o = oldChain[i];
      guard([&] { o->dispatchEvent(mouseEvent(MouseEvent::ROLL_OUT, o, *stage_, buttonDown_, false)); });
      if (auto* b = dynamic_cast<display::SimpleButton*>(o.get())) b->setState(display::SimpleButton::State::Up);
    }
  }
  guard([&] { target->dispatchEvent(mouseEvent(MouseEvent::MOUSE_OVER, target, *stage_, buttonDown_)); });
  for (size_t i = common; i < newChain.size(); ++i) {
    auto o = newChain[i];
    guard([&] { o->dispatchEvent(mouseEvent(MouseEvent::ROLL_OVER, o, *stage_, buttonDown_, false)); });
  }
  if (auto* b = dynamic_cast<display::SimpleButton*>(target.get()))
    b->setState(buttonDown_ && pressed_.lock() == target ? display::SimpleButton::State::Down
                                                         : display::SimpleButton::State::Over);
}

void Player::mouseMove(double x, double y) {
  bool moved = x != stage_->pointerX() || y != stage_->pointerY();
  stage_->setPointer(x, y);
  guard([] { display::Sprite::updateDrag(); });
  updateHover();
  if (moved) {
    auto target = hover_.lock();
    if (target) guard([&] { target->dispatchEvent(mouseEvent(MouseEvent::MOUSE_MOVE, target, *stage_, buttonDown_)); });
  }
}

void Player::mouseDown(double x, double y) {
  mouseMove(x, y);
  auto target = objectUnderPoint(x, y);
  buttonDown_ = true;
  pressed_ = target;
  if (auto* b = dynamic_cast<display::SimpleButton*>(target.get())) b->setState(display::SimpleButton::State::Down);
  guard([&] { target->dispatchEvent(mouseEvent(MouseEvent::MOUSE_DOWN, target, *stage_, true)); });
}

void Player::mouseUp(double x, double y) {
  mouseMove(x, y);
  auto target = objectUnderPoint(x, y);
  auto pressed = pressed_.lock();
  buttonDown_ = false;
  pressed_.reset();
  if (auto* b = dynamic_cast<display::SimpleButton*>(target.get())) b->setState(display::SimpleButton::State::Over);
  if (pressed && pressed != target)
    if (auto* b = dynamic_cast<display::SimpleButton*>(pressed.get())) b->setState(display::SimpleButton::State::Up);
  guard([&] { target->dispatchEvent(mouseEvent(MouseEvent::MOUSE_UP, target, *stage_, false)); });
  if (pressed && pressed == target) {
    guard([&] { target->dispatchEvent(mouseEvent(MouseEvent::CLICK, target, *stage_, false)); });
    bool dbl = target->doubleClickEnabled() && lastClickTarget_.lock() == target && now() - lastClickAt_ <= 500;
    if (dbl) {
      guard([&] { target->dispatchEvent(mouseEvent(MouseEvent::DOUBLE_CLICK, target, *stage_, false)); });
      lastClickAt_ = -1e9;
    } else {
      lastClickAt_ = now();
      lastClickTarget_ = target;
    }
  }
}

void Player::mouseLeave() {
  guard([&] { stage_->dispatchEvent(std::make_shared<Event>(Event::MOUSE_LEAVE)); });
}

namespace {
std::shared_ptr<events::TouchEvent> touchEvent(const char* type, int id, bool primary, InteractiveObject& target,
                                               double x, double y) {
  auto e = std::make_shared<events::TouchEvent>(type, true, false, id, primary);
  geom::Point local = target.globalToLocal({x, y});
  e->localX = local.x;
  e->localY = local.y;
  e->stageX = x;
  e->stageY = y;
  return e;
}
bool touchPoints() { return ui::Multitouch::inputMode() == ui::MultitouchInputMode::TOUCH_POINT; }
}  // namespace

void Player::touchBegin(int id, double x, double y) {
  bool primary = !primaryTouch_;
  if (primary) primaryTouch_ = id;
  stage_->setPointer(x, y);
  auto target = objectUnderPoint(x, y);
  if (touchPoints()) {
    touchOver_[id] = target;
    guard([&] { target->dispatchEvent(touchEvent(events::TouchEvent::TOUCH_BEGIN, id, primary, *target, x, y)); });
  }
  if (primary) mouseDown(x, y);
}

std::shared_ptr<InteractiveObject> Player::touchOver(int id, double x, double y) {
  auto target = objectUnderPoint(x, y);
  auto it = touchOver_.find(id);
  if (it == touchOver_.end()) return target;
  auto old = it->second.lock();
  if (old == target) return target;
  it->second = target;
  const bool primary = primaryTouch_ == id;
  if (old) guard([&] { old->dispatchEvent(touchEvent(events::TouchEvent::TOUCH_OUT, id, primary, *old, x, y)); });
  guard([&] { target->dispatchEvent(touchEvent(events::TouchEvent::TOUCH_OVER, id, primary, *target, x, y)); });
  return target;
}

void Player::touchMove(int id, double x, double y) {
  if (touchPoints()) {
    auto target = touchOver(id, x, y);
    guard([&] {
      target->dispatchEvent(touchEvent(events::TouchEvent::TOUCH_MOVE, id, primaryTouch_ == id, *target, x, y));
    });
  }
  if (primaryTouch_ == id) mouseMove(x, y);
}

void Player::touchEnd(int id, double x, double y) {
  bool primary = primaryTouch_ == id;
  if (touchPoints()) {
    auto target = touchOver(id, x, y);
    guard([&] { target->dispatchEvent(touchEvent(events::TouchEvent::TOUCH_END, id, primary, *target, x, y)); });
  }
  touchOver_.erase(id);
  if (primary) {
    primaryTouch_.reset();
    mouseUp(x, y);
  }
}

void Player::keyDown(unsigned keyCode, unsigned charCode) {
  std::shared_ptr<events::EventDispatcher> target = stage_->focus();
  if (!target) target = stage_;
  // An open web view has the keys; the application still hears them.
  if (!media::StageWebView::openOver(stage_.get())) guard([&] {
    target->dispatchEvent(
        std::make_shared<events::KeyboardEvent>(events::KeyboardEvent::KEY_DOWN, true, true, charCode, keyCode));
  });
  guard([&] {
    desktop::NativeApplication::nativeApplication()->dispatchEvent(
        std::make_shared<events::KeyboardEvent>(events::KeyboardEvent::KEY_DOWN, true, true, charCode, keyCode));
  });
}

void Player::keyUp(unsigned keyCode, unsigned charCode) {
  std::shared_ptr<events::EventDispatcher> target = stage_->focus();
  if (!target) target = stage_;
  if (!media::StageWebView::openOver(stage_.get())) guard([&] {
    target->dispatchEvent(
        std::make_shared<events::KeyboardEvent>(events::KeyboardEvent::KEY_UP, true, true, charCode, keyCode));
  });
  guard([&] {
    desktop::NativeApplication::nativeApplication()->dispatchEvent(
        std::make_shared<events::KeyboardEvent>(events::KeyboardEvent::KEY_UP, true, true, charCode, keyCode));
  });
}

void Player::activate() {
  broadcast(Event::ACTIVATE);
  guard([] { desktop::NativeApplication::nativeApplication()->dispatchEvent(std::make_shared<Event>(Event::ACTIVATE)); });
}

void Player::deactivate() {
  broadcast(Event::DEACTIVATE);
  guard([] {
    desktop::NativeApplication::nativeApplication()->dispatchEvent(std::make_shared<Event>(Event::DEACTIVATE));
  });
}

}  // namespace flash::runtime
