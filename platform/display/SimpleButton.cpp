/*
 * Shows one of three state objects and uses a fourth to decide where the button can be hit.
 * setState selects the state, currentStateObject finds the object for it, and localBounds measures
 * that object. The four are held in members, so their own matrices are applied here by hand.
 */
#include "platform/display/SimpleButton.h"

namespace flash::display {

ClassInfo& SimpleButton::classInfo() {
  static ClassInfo ci = ClassBuilder<SimpleButton>("flash.display::SimpleButton", &InteractiveObject::classInfo())
                            .prop("enabled", &SimpleButton::enabled, &SimpleButton::setEnabled)
                            .prop("useHandCursor", &SimpleButton::useHandCursor, &SimpleButton::setUseHandCursor)
                            .prop("upState", &SimpleButton::upState, &SimpleButton::setUpState)
                            .prop("overState", &SimpleButton::overState, &SimpleButton::setOverState)
                            .prop("downState", &SimpleButton::downState, &SimpleButton::setDownState)
                            .prop("hitTestState", &SimpleButton::hitTestState, &SimpleButton::setHitTestState)
                            .build();
  return ci;
}

SimpleButton::SimpleButton(DisplayObjectPtr up, DisplayObjectPtr over, DisplayObjectPtr down, DisplayObjectPtr hit)
    : up_(std::move(up)), over_(std::move(over)), down_(std::move(down)), hit_(std::move(hit)) {}

void SimpleButton::setState(State s) {
  if (state_ == s) return;
  state_ = s;
  noteChange();
}

DisplayObjectPtr SimpleButton::currentStateObject() const {
  switch (state_) {
    case State::Over:
      return over_ ? over_ : up_;
    case State::Down:
      // Falls back from down to over to up: with only up and over set, a press shows over. The
      // result is null if up is missing too.
      return down_ ? down_ : (over_ ? over_ : up_);
    case State::Up:
      break;
  }
  return up_;
}

geom::Rectangle SimpleButton::localBounds() const {
  auto s = currentStateObject();
  return s ? s->contentMatrix().transformRect(s->getBounds(nullptr)) : geom::Rectangle{};
}

bool SimpleButton::hitContent(double x, double y) const {
  // Without a hit state the button can't be hit, whatever it shows.
  if (!hit_) return false;
  // The inverse matrix takes the point into the hit object's coordinates: if the object is shifted
  // by (10, 0), point (15, 5) is tested as (5, 5).
  return hit_->hitShapeLocal(hit_->contentMatrix().inverted().transform({x, y}));
}

}  // namespace flash::display
