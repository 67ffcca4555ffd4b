/*
 * Moves a container behind a fixed clip rectangle, by drag or by assigned position. A press on the
 * container starts a drag that listens on the stage for moves and the release; the release turns
 * the container's place and the pointer's speed into _position. scrollToPosition() clamps that
 * value and tweens the container to its negative, so the two have opposite signs. Changes of size,
 * direction or content go through invalidateSnapshot(), which settles once on a later frame. A
 * non-null sampleTimer marks a drag in progress.
 */
#include "shell/ui/ScrollPanel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/display/Stage.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TimerEvent.h"
#include "platform/tween/TweenLite.h"
#include "platform/utils/Scheduler.h"
#include "platform/utils/Timer.h"
#include "shell/ui/ScrollDirection.h"
#include "shell/ui/ScrollPanelEvent.h"

namespace quillhaven::core {

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::events::TimerEvent;
using flash::tween::TweenLite;

namespace {
// How far an overshoot of `d` shows: always less than 100.
double rubberBand(double d) { return d / (d + 100) * 100; }
}  // namespace

flash::ClassInfo& ScrollPanel::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ScrollPanel>("com.quillhaven.core.ui::ScrollPanel", &Sprite::classInfo())
          .prop("position", &ScrollPanel::position, &ScrollPanel::setPosition)
          .prop("maxPosition", &ScrollPanel::maxPosition)
          .prop("direction", &ScrollPanel::direction, &ScrollPanel::setDirection)
          .prop("content", &ScrollPanel::content)
          .build();
  return ci;
}

// init() is virtual, but called from here it runs this class's version, even for a derived object.
ScrollPanel::ScrollPanel() { init(); }

ScrollPanel::~ScrollPanel() {
  removeStageListeners();
  if (sampleTimer) sampleTimer->stop();
}

void ScrollPanel::init() {
  container = std::make_shared<flash::display::Sprite>();
  container->setName("container");
  container->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &ScrollPanel::onMouseDown));
  addChild(container);
  addEventListener(Event::ADDED_TO_STAGE, Listener(this, &ScrollPanel::onAddedToStage));
}

void ScrollPanel::onAddedToStage(Event&) { invalidateSnapshot(); }

void ScrollPanel::setWidth(double w) {
  _width = w;
  invalidateSnapshot();
}

void ScrollPanel::setHeight(double h) {
  _height = h;
  invalidateSnapshot();
}

void ScrollPanel::setDirection(const std::string& value) {
  if (value == _direction) return;
  _direction = value;
  invalidateSnapshot();
}

void ScrollPanel::setContent(const flash::display::DisplayObjectPtr& value) {
  if (value == _content) return;
  // A settle still running would go on moving the container under the new content.
  TweenLite::killTweensOf(container);
  container->removeChildren();
  _content = value;
  if (!value) return;
  const flash::geom::Rectangle b = value->getBounds(value.get());
  // Brings the content's top left corner to the container's origin: a left bound of -20 gives x =
  // 20.
  value->setX(-b.left());
  value->setY(-b.top());
  container->addChild(value);
  auto& g = container->graphics();
  g.clear();
  // A fully transparent fill, so presses in gaps between the content's parts still hit the
  // container.
  g.beginFill(0, 0);
  g.drawRect(0, 0, b.width, b.height);
  g.endFill();
  _position = 0;
  invalidateSnapshot();
}

void ScrollPanel::invalidateSnapshot() {
  // The clip applies at once; only the settle waits, and the flag folds several changes into one.
  setScrollRect(flash::geom::Rectangle{0, 0, _width, _height});
  if (!_snapshotPending) {
    _snapshotPending = true;
    addEventListener(Event::ENTER_FRAME, Listener(this, &ScrollPanel::onSnapshotFrame));
  }
}

void ScrollPanel::onSnapshotFrame(Event&) {
  removeEventListener(Event::ENTER_FRAME, Listener(this, &ScrollPanel::onSnapshotFrame));
  if (_snapshotPending) {
    _snapshotPending = false;
    scrollToPosition();
  }
}

double ScrollPanel::maxPosition() const {
  if (!_content) return 0;
  // 500 of content in a height of 200 leaves 300 to scroll; shorter content gives 0.
  return std::max(0.0, vertical() ? container->height() - _height : container->width() - _width);
}

void ScrollPanel::setPosition(double value) {
  // NaN ends up as 0 here, through the argument order of min and max. With a maximum of 300, 450
  // becomes 300.
  const double clamped = std::max(0.0, std::min(value, maxPosition()));
  if (clamped == _position) return;
  _position = clamped;
  scrollToPosition();
  dispatchEvent(std::make_shared<ScrollPanelEvent>(ScrollPanelEvent::SCROLL_CHANGE));
}

// _position itself is not clamped: 430 with a maximum of 300 moves the container to -300 and stays
// 430. Content that fits is centred along the axis (120 in 200 sits at 40), and the cross axis is
// centred whatever the length.
void ScrollPanel::scrollToPosition() {
  if (std::isnan(_position)) _position = 0;
  const double m = maxPosition();
  const double p = std::max(0.0, std::min(_position, m));
  double tx, ty;
  if (vertical()) {
    ty = m > 0 ? -p : (_height - container->height()) / 2;
    tx = (_width - container->width()) / 2;
  } else {
    tx = m > 0 ? -p : (_width - container->width()) / 2;
    ty = (_height - container->height()) / 2;
  }
  TweenLite::killTweensOf(container);
  TweenLite::to(container, SETTLE_SECONDS, Value::object({{"x", Value(tx)}, {"y", Value(ty)}}));
}

double ScrollPanel::containerPos() const { return vertical() ? container->y() : container->x(); }

void ScrollPanel::setContainerPos(double v) { vertical() ? container->setY(v) : container->setX(v); }

double ScrollPanel::containerLength() const { return vertical() ? container->height() : container->width(); }

flash::geom::Point ScrollPanel::stagePointer() const {
  if (auto s = stage()) return {s->pointerX(), s->pointerY()};
  // Lets a drag end with a usable pointer after the panel has left the stage.
  if (auto s = dragStage_.lock()) return {s->pointerX(), s->pointerY()};
  return {};
}

void ScrollPanel::onMouseDown(MouseEvent& e) {
  // A release always ends a drag in progress, even when the content has
  // changed since the press.
  if (e.type() == MouseEvent::MOUSE_UP && sampleTimer) {
    stopScrolling();
    return;
  }
  if (!_content) return;
  // Content shorter than the panel can't be dragged; content of equal length can.
  if (_direction == ScrollDirection::HORIZONTAL ? _width > container->width() : _height > container->height()) return;
  if (e.type() == MouseEvent::MOUSE_DOWN) {
    // Stops the settle before startToScroll() records the container's position, so the content is
    // caught where it is.
    TweenLite::killTweensOf(container);
    startToScroll();
  } else if (e.type() == MouseEvent::MOUSE_UP) {
    stopScrolling();
  }
}

void ScrollPanel::startToScroll() {
  // A press while a drag is still running (a second finger) starts over.
  removeStageListeners();
  if (sampleTimer) sampleTimer->stop();
  container->setCacheAsBitmap(true);
  pressPoint = stagePointer();
  pressPosition = flash::geom::Point{container->x(), container->y()};
  _dragging = false;
  if (auto s = stage()) {
    // Remembered so the listeners can be taken off the same stage even if the panel has left it.
    dragStage_ = s;
    s->addEventListener(MouseEvent::MOUSE_UP, Listener(this, &ScrollPanel::onMouseDown), false, INT_MAX);
    s->addEventListener(MouseEvent::MOUSE_MOVE, Listener(this, &ScrollPanel::onMouseMove), false, INT_MAX);
  }
  // The press is the first sample, so a flick shorter than one timer interval still has a speed.
  sampleTime = flash::utils::getTimer();
  samplePoint = pressPoint;
  sampleTimer = std::make_shared<flash::utils::Timer>(SAMPLE_MS, 0);
  sampleTimer->addEventListener(TimerEvent::TIMER, Listener(this, &ScrollPanel::onSampleTimer));
  sampleTimer->start();
}

void ScrollPanel::onSampleTimer(TimerEvent&) {
  sampleTime = flash::utils::getTimer();
  samplePoint = stagePointer();
}

void ScrollPanel::onMouseMove(MouseEvent&) {
  if (!pressPoint || !pressPosition) return;
  const double mx = mouseX(), my = mouseY();
  // Leaving the panel counts as a release.
  if (mx < 0 || my < 0 || mx > _width || my > _height) {
    stopScrolling();
    return;
  }
  const flash::geom::Point cur = stagePointer();
  const double moved = vertical() ? cur.y - pressPoint->y : cur.x - pressPoint->x;
  if (std::abs(moved) < DRAG_THRESHOLD) return;
  if (!_dragging) {
    _dragging = true;
    dispatchEvent(std::make_shared<ScrollPanelEvent>(ScrollPanelEvent::START_TO_SCROLL));
  }
  // Measured from the press, not the last move, so the rubber band is not applied to an already
  // stretched position. With 200 visible of 500, limit is -300; a = -400 overshoots by 100, which
  // shows as 50, giving -350.
  double a = (vertical() ? pressPosition->y : pressPosition->x) + moved;
  const double limit = visibleLength() - containerLength();
  if (a > 0) {
    a = rubberBand(a);
  } else if (a < limit) {
    a = limit - rubberBand(limit - a);
  }
  setContainerPos(a);
}

void ScrollPanel::removeStageListeners() {
  if (auto s = dragStage_.lock()) {
    s->removeEventListener(MouseEvent::MOUSE_UP, Listener(this, &ScrollPanel::onMouseDown));
    s->removeEventListener(MouseEvent::MOUSE_MOVE, Listener(this, &ScrollPanel::onMouseMove));
  }
  dragStage_.reset();
}

void ScrollPanel::stopScrolling() {
  container->setCacheAsBitmap(false);
  if (sampleTimer) {
    sampleTimer->stop();
    sampleTimer->removeEventListener(TimerEvent::TIMER, Listener(this, &ScrollPanel::onSampleTimer));
    sampleTimer.reset();
  }
  // Read before removeStageListeners(), which forgets the stage that stagePointer() falls back on.
  const flash::geom::Point rel = stagePointer();
  removeStageListeners();
  const double a = containerPos();
  const double visible = visibleLength();
  const double length = containerLength();
  double next;
  if (a > 0) {
    next = 0;
  } else if (a < visible - length) {
    next = length - visible;
  } else {
    const flash::geom::Point press = pressPoint.value_or(rel);
    const flash::geom::Point sample = samplePoint.value_or(rel);
    const flash::geom::Point start = pressPosition.value_or(flash::geom::Point{container->x(), container->y()});
    const double relA = vertical() ? rel.y : rel.x;
    const double sinceSample = relA - (vertical() ? sample.y : sample.x);
    // A release in the millisecond of the last sample counts as one.
    const double elapsed = std::max(1.0, flash::utils::getTimer() - sampleTime);
    const double speed = std::abs(sinceSample) / elapsed;
    if (speed > FLING_SPEED) {
      const double pressA = vertical() ? press.y : press.x;
      const double startA = vertical() ? start.y : start.x;
      // Example with 500 of content in 200: the container was at -50, the pointer went from 180 to
      // 120, and 50 ms ago it was sampled at 160. Speed is 40 / 50 = 0.8, so next = -(-50 - 60 +
      // 0.8 * -40 * 10) = 430, and the container settles at -300.
      next = -(startA + (relA - pressA) + speed * sinceSample * 10);
    } else {
      next = -a;
    }
  }
  // Assigned directly, past setPosition(), so an overshoot is kept and both events go out even
  // after a plain tap. _dragging stays as it is until the next press.
  _position = next;
  scrollToPosition();
  dispatchEvent(std::make_shared<ScrollPanelEvent>(ScrollPanelEvent::STOP_SCROLLING));
  dispatchEvent(std::make_shared<ScrollPanelEvent>(ScrollPanelEvent::SCROLL_CHANGE));
}

}  // namespace quillhaven::core
