#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/display/Sprite.h"
#include "platform/display/Timeline.h"

namespace flash::display {

class MovieClip : public Sprite {
  FLASH_CLASS()
 public:
  // A clip with one empty frame.
  MovieClip();
  // A clip of the given timeline; frame 1's children exist when this returns.
  explicit MovieClip(std::shared_ptr<const TimelineDef> def);
  struct Deferred {};
  // The document class's form: frame 1 is built later by constructTimeline(),
  // after the root is on the stage and its start-up hooks have run.
  MovieClip(std::shared_ptr<const TimelineDef> def, Deferred);

  // Timeline classes are dynamic: scripts may add properties to them.
  bool isDynamic() const override { return true; }

  int currentFrame() const { return currentFrame_; }
  int totalFrames() const { return def_ ? def_->totalFrames : 1; }
  // The label of the current frame or, failing that, of the nearest labelled frame before it.
  std::string currentLabel() const;
  // The label of exactly the current frame, or "".
  std::string currentFrameLabel() const;
  std::vector<FrameLabel> currentLabels() const;
  bool isPlaying() const { return playing_; }

  void play();
  void stop();
  // frame: a 1-based number, a numeric text, or a label. An unknown label
  // throws ArgumentError; numbers are clamped to the timeline.
  void gotoAndStop(const Value& frame);
  void gotoAndPlay(const Value& frame);
  void nextFrame();
  void prevFrame();

  // Registers `script` for frame index `index` (frame number − 1). An empty
  // function removes it.
  void addFrameScript(int index, std::function<void()> script);

  // With buttonMode on, a clip whose timeline has the labels "_up", "_over"
  // (and optionally "_down") shows them as the pointer rolls over and presses it.
  void setButtonMode(bool v) override;

  // The document class's construction, run by the runtime after the root is
  // on the stage: by default just builds frame 1.
  virtual void rootConstruct() { constructTimeline(); }
  void constructTimeline();

  std::shared_ptr<const TimelineDef> timeline() const { return def_; }

  // Used by the frame loop.
  // Moves a playing clip one frame on; false when it stays where it is.
  bool advanceFrame();
  bool scriptPending() const { return scriptPending_; }
  // Runs the current frame's script if one is pending, then any goto that
  // the script asked for.
  void runPendingScript();
  // Builds the children that the current frame places and this clip lacks.
  void constructFrameChildren();

  // Properties every clip answers when it has none of its own name (the
  // class's prototype object).
  static std::shared_ptr<ScriptObject> prototype();

  // The runtime's broadcast of FRAME_CONSTRUCTED and EXIT_FRAME, and its run
  // of pending frame scripts below a clip, used by a goto from script.
  struct FrameHooks {
    std::function<void(const char* type)> broadcast;
    std::function<void(MovieClip& clip)> runScripts;
  };
  static void setFrameHooks(FrameHooks hooks);
  // Plays a library sound that a frame starts (set by the runtime).
  static void setFrameSoundHook(std::function<void(const std::string& sound)> hook);

 // Own properties first, then the prototype's.
  Value getProperty(std::string_view name) override;

 private:
  int resolveFrame(const Value& frame) const;
  void gotoFrame(int frame, bool play);
  // Removes timeline children that the frame `frame` no longer places.
  void removeStaleChildren(int frame);
  void applyFramePlacements();
  void playFrameSounds();

  std::shared_ptr<const TimelineDef> def_;
  int currentFrame_ = 1;
  bool playing_ = true;
  bool constructed_ = false;
  bool scriptPending_ = false;
  bool needsConstruct_ = false;
  int inScript_ = 0;
  std::optional<std::pair<int, bool>> deferredGoto_;
  std::map<int, std::function<void()>> scripts_;
 private:
  bool hasLabel(const std::string& label) const;
  void buttonStateOver(events::Event&);
  void buttonStateOut(events::Event&);
  void buttonStateDown(events::Event&);
  void buttonStateUp(events::Event&);
  bool buttonStatesArmed_ = false;
  bool pointerOver_ = false;
};

}  // namespace flash::display
