#pragma once
// A clipped panel that scrolls one display object (its content) along one
// axis by dragging: the content follows the finger once it has moved 10
// pixels from the press, stretches like a rubber band past either end (an
// overshoot of d shows as 100·d / (d + 100)), flings on a quick release and
// settles into range in 0.3 s.
//
//   auto panel = std::make_shared<ScrollPanel>();
//   panel->setDirection(ScrollDirection::VERTICAL);
//   panel->setWidth(300);
//   panel->setHeight(200);
//   panel->setContent(list);
//   addChild(panel);
//
// width and height are the visible size in the panel's own coordinates, set
// by the owner; the panel is a plain Sprite, not a SpriteBase. A settle is
// scheduled for the frame after any change of size, direction or content
// and after every addition to the stage.
//
// Release: past the start the position becomes 0, past the end the content
// length less the visible one; otherwise, when the pointer moved faster than
// 0.4 px/ms since the last sample (taken at the press and every 500 ms), the
// content flies on ten times that speed times the distance since the sample.
// A release in the same millisecond as the sample counts as 1 ms. The
// position a release leaves may lie outside [0, maxPosition] until it is
// next set; the content itself always settles inside.

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/geom/Geom.h"

namespace flash::display {
class Stage;
}
namespace flash::events {
class MouseEvent;
class TimerEvent;
}  // namespace flash::events
namespace flash::utils {
class Timer;
}

namespace quillhaven::core {

class ScrollPanel : public flash::display::Sprite {
  FLASH_CLASS()
 public:
  // The distance (stage pixels along the axis) a press must move before it drags.
  static constexpr double DRAG_THRESHOLD = 10;
  // How often the pointer is sampled for the release speed.
  static constexpr double SAMPLE_MS = 500;
  // Release speed above which the content flies on (px/ms).
  static constexpr double FLING_SPEED = 0.4;
  static constexpr double SETTLE_SECONDS = 0.3;

  ScrollPanel();
  ~ScrollPanel() override;

  double width() const override { return _width; }
  void setWidth(double w) override;
  double height() const override { return _height; }
  void setHeight(double h) override;

  const flash::display::DisplayObjectPtr& content() const { return _content; }
  void setContent(const flash::display::DisplayObjectPtr& value);
  const std::string& direction() const { return _direction; }
  void setDirection(const std::string& value);

  // The scroll offset along the axis (0: the start).
  double position() const { return _position; }
  // Clamped to [0, maxPosition]; a new value settles the content and sends "scrollChange".
  void setPosition(double value);
  double maxPosition() const;

  // True from the moment the current (or last) press moved past the
  // threshold until the next press: what a child asks on release to tell a
  // tap from the end of a drag.
  bool dragging() const { return _dragging; }
  // What moves: the content and an invisible hit area over it.
  const std::shared_ptr<flash::display::Sprite>& scrollContainer() const { return container; }

 protected:
  virtual void init();
  void invalidateSnapshot();
  void scrollToPosition();

  std::shared_ptr<flash::display::Sprite> container;
  std::string _direction = "v";
  double _position = NaN;

 private:
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

  void onAddedToStage(flash::events::Event& e);
  void onMouseDown(flash::events::MouseEvent& e);
  void startToScroll();
  void onSampleTimer(flash::events::TimerEvent& e);
  void onMouseMove(flash::events::MouseEvent& e);
  void stopScrolling();
  void onSnapshotFrame(flash::events::Event& e);
  void removeStageListeners();
  flash::geom::Point stagePointer() const;
  bool vertical() const { return _direction != "h"; }
  // The container's position and length along the axis.
  double containerPos() const;
  void setContainerPos(double v);
  double containerLength() const;
  double visibleLength() const { return vertical() ? _height : _width; }

  bool _dragging = false;
  bool _snapshotPending = false;
  std::optional<flash::geom::Point> pressPoint;
  std::optional<flash::geom::Point> pressPosition;
  std::shared_ptr<flash::utils::Timer> sampleTimer;
  std::optional<flash::geom::Point> samplePoint;
  flash::display::DisplayObjectPtr _content;
  double sampleTime = NaN;
  double _width = 100;
  double _height = 100;
  std::weak_ptr<flash::display::Stage> dragStage_;
};

}  // namespace quillhaven::core
