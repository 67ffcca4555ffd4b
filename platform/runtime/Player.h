#pragma once
// The runtime: the stage and its root, the one clock, the frame loop and the
// input that reaches the display list.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"

namespace flash::runtime {

class Player {
 public:
  struct Options {
    double width = 700;
    double height = 480;
    double frameRate = 30;
    int screenWidth = 0;  // 0: the movie's size
    int screenHeight = 0;
  };

  static Player& instance();

  // A fresh runtime: new stage, clock at 0, no timers, tweens or symbols kept
  // from before (symbols stay registered).
  void reset(const Options& options);
  void reset() { reset(Options{}); }

  std::shared_ptr<display::Stage> stage() const { return stage_; }
  std::shared_ptr<display::MovieClip> root() const { return root_; }

  // Puts the document class on the stage in two phases: the clip (built with
  // MovieClip::Deferred) is attached and named "root1", then its
  // rootConstruct() runs, which builds frame 1. Frame 1's script runs in the
  // next frame's script phase.
  void setRoot(const std::shared_ptr<display::MovieClip>& root, double bytesTotal = 1);

  // ---- time ----
  // The clock is virtual: these move it as fast as they can, except that
  // while a network transfer is in flight it keeps to real time (see
  // utils::RealTimePacing).
  // Runs timers and frames for `ms` of clock time.
  void advance(double ms);
  // Runs until `n` more frames have been shown (timers in between fire on time).
  void runFrames(int n);
  // One frame, now.
  void tick();
  uint64_t frameCount() const { return frames_; }
  double now() const;
  double frameInterval() const;

  // Called at the start of every frame's ENTER_FRAME phase (the tween engine).
  void addFrameHook(std::function<void()> hook) { frameHooks_.push_back(std::move(hook)); }
  // Called after each frame when the display list changed (drawing).
  void setRenderHook(std::function<void()> hook) { renderHook_ = std::move(hook); }

  // ---- input, in stage coordinates ----
  void mouseMove(double x, double y);
  void mouseDown(double x, double y);
  void mouseUp(double x, double y);
  void mouseLeave();
  // Touch points: TOUCH_BEGIN, TOUCH_MOVE and TOUCH_END to the object under
  // the point, TOUCH_OUT and TOUCH_OVER when a moving (or lifted) point
  // comes to another object, all only while Multitouch.inputMode is
  // "touchPoint" (a fresh runtime starts in "gesture"). The first point down
  // is also the mouse.
  void touchBegin(int id, double x, double y);
  void touchMove(int id, double x, double y);
  void touchEnd(int id, double x, double y);
  void keyDown(unsigned keyCode, unsigned charCode = 0);
  void keyUp(unsigned keyCode, unsigned charCode = 0);
  void activate();
  void deactivate();
  // The interactive object that a press at a stage point would reach (the stage when nothing else).
  std::shared_ptr<display::InteractiveObject> objectUnderPoint(double x, double y) const;

  // ---- errors and exit ----
  // An error no script caught: to the root's uncaught-error event, and
  // logged unless a handler prevented that.
  void reportUncaught(std::exception_ptr e);
  const std::vector<std::string>& uncaughtLog() const { return uncaughtLog_; }
  std::optional<int> exitRequested() const;

 private:
  Player();
  void installHooks();
  void broadcast(const char* type);
  void runScriptsBelow(display::DisplayObject& d);
  void updateHover();
  // The object under a touch point; TOUCH_OUT and TOUCH_OVER when it changed.
  std::shared_ptr<display::InteractiveObject> touchOver(int id, double x, double y);
  void guard(const std::function<void()>& fn);
  // Moves the clock to `t`, once real time allows it.
  void moveClockTo(double t);

  std::shared_ptr<display::Stage> stage_;
  std::shared_ptr<display::MovieClip> root_;
  struct Listening {
    events::EventDispatcher* object;
    std::string type;
  };
  std::vector<Listening> listening_;  // in the order they started listening
  std::vector<std::function<void()>> frameHooks_;
  std::function<void()> renderHook_;
  uint64_t frames_ = 0;
  double nextFrameAt_ = 0;
  uint64_t renderedVersion_ = 0;
  std::vector<std::string> uncaughtLog_;
  bool reporting_ = false;

  // Pointer state.
  std::weak_ptr<display::InteractiveObject> hover_;
  std::weak_ptr<display::InteractiveObject> pressed_;
  bool buttonDown_ = false;
  std::optional<int> primaryTouch_;
  std::map<int, std::weak_ptr<display::InteractiveObject>> touchOver_;  // touch point -> object under it
  double lastClickAt_ = -1e9;
  std::weak_ptr<display::InteractiveObject> lastClickTarget_;
};

}  // namespace flash::runtime
