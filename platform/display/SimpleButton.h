#pragma once

#include "platform/display/InteractiveObject.h"

namespace flash::display {

// A button of four states; only the state in view is drawn, and the hit
// state decides where it can be pressed.
class SimpleButton : public InteractiveObject {
  FLASH_CLASS()
 public:
  enum class State { Up, Over, Down };
  SimpleButton(DisplayObjectPtr up = nullptr, DisplayObjectPtr over = nullptr, DisplayObjectPtr down = nullptr,
               DisplayObjectPtr hit = nullptr);

  DisplayObjectPtr upState() const { return up_; }
  void setUpState(DisplayObjectPtr d) { up_ = std::move(d); noteChange(); }
  DisplayObjectPtr overState() const { return over_; }
  void setOverState(DisplayObjectPtr d) { over_ = std::move(d); noteChange(); }
  DisplayObjectPtr downState() const { return down_; }
  void setDownState(DisplayObjectPtr d) { down_ = std::move(d); noteChange(); }
  DisplayObjectPtr hitTestState() const { return hit_; }
  void setHitTestState(DisplayObjectPtr d) { hit_ = std::move(d); }
  bool enabled() const { return enabled_; }
  void setEnabled(bool v) { enabled_ = v; }
  bool useHandCursor() const { return useHandCursor_; }
  void setUseHandCursor(bool v) { useHandCursor_ = v; }

  State state() const { return state_; }
  void setState(State s);
  // The state object in view.
  DisplayObjectPtr currentStateObject() const;

  geom::Rectangle localBounds() const override;
  bool hitContent(double x, double y) const override;

 private:
  DisplayObjectPtr up_, over_, down_, hit_;
  bool enabled_ = true;
  bool useHandCursor_ = true;
  State state_ = State::Up;
};

}  // namespace flash::display
