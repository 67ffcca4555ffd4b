#pragma once

#include "platform/display/DisplayObjectContainer.h"

namespace flash::display {

class InteractiveObject;

namespace StageScaleMode {
inline constexpr const char* EXACT_FIT = "exactFit";
inline constexpr const char* NO_BORDER = "noBorder";
inline constexpr const char* NO_SCALE = "noScale";
inline constexpr const char* SHOW_ALL = "showAll";
}  // namespace StageScaleMode

namespace StageAlign {
inline constexpr const char* TOP = "T";
inline constexpr const char* TOP_LEFT = "TL";
inline constexpr const char* TOP_RIGHT = "TR";
inline constexpr const char* LEFT = "L";
inline constexpr const char* RIGHT = "R";
inline constexpr const char* BOTTOM = "B";
inline constexpr const char* BOTTOM_LEFT = "BL";
inline constexpr const char* BOTTOM_RIGHT = "BR";
}  // namespace StageAlign

// The shapes an application asks the device to show it in.
namespace StageAspectRatio {
inline constexpr const char* ANY = "any";
inline constexpr const char* LANDSCAPE = "landscape";
inline constexpr const char* PORTRAIT = "portrait";
}  // namespace StageAspectRatio

// The top of the display list. Its size comes from the movie (stage units)
// and the screen it is shown on (pixels).
class Stage : public DisplayObjectContainer {
  FLASH_CLASS()
 public:
  Stage(double movieWidth, double movieHeight, double frameRate);

  const std::string& scaleMode() const { return scaleMode_; }
  // Unknown modes throw ArgumentError.
  void setScaleMode(const std::string& m);
  // Letters T, B, L, R in any order; stored in the runtime's canonical order.
  const std::string& align() const { return align_; }
  void setAlign(const std::string& a);
  // In noScale mode the screen size in pixels; otherwise the movie's size.
  int stageWidth() const;
  int stageHeight() const;
  int fullScreenWidth() const { return screenW_; }
  int fullScreenHeight() const { return screenH_; }
  // The background colour the movie is drawn on.
  uint32_t color() const { return color_; }
  void setColor(uint32_t c) {
    if (color_ == (c & 0xFFFFFF)) return;
    color_ = c & 0xFFFFFF;
    noteChange();
  }
  double frameRate() const { return frameRate_; }
  void setFrameRate(double fps);
  double movieWidth() const { return movieW_; }
  double movieHeight() const { return movieH_; }
  std::shared_ptr<InteractiveObject> focus() const { return focus_.lock(); }
  void setFocus(const std::shared_ptr<InteractiveObject>& f) { focus_ = f; }
  // Asks for a RENDER event before the next drawing.
  void invalidate() { invalidated_ = true; }
  bool takeInvalidated() {
    bool v = invalidated_;
    invalidated_ = false;
    return v;
  }

  // The screen (window) the stage is shown on, in pixels. Changing it sends RESIZE in noScale mode.
  void setScreenSize(int w, int h);
  // Stage-unit transform of the movie onto the screen for the current scale mode and alignment.
  geom::Matrix screenMatrix() const;

  // Where the pointer is, in stage units.
  double pointerX() const { return pointerX_; }
  double pointerY() const { return pointerY_; }
  void setPointer(double x, double y) { pointerX_ = x; pointerY_ = y; }

  // The stage's name is always empty and it cannot be moved.
  events::EventDispatcher* eventParent() const override { return nullptr; }

  // What native extensions show over the display list (an ad, a dialog), as
  // a platform's own views sit above the stage: a layer of its own, made at
  // first use, with the stage's size and coordinates. It is drawn after the
  // stage's children and asked first for pointer input, and it is a top of
  // its own (a Stage), so the events of its objects never reach the stage or
  // anything on it, and nothing on the stage can list, hide or reorder it.
  std::shared_ptr<Stage> nativeLayer();
  // The layer when it has been made, else null.
  Stage* nativeLayerRaw() const { return nativeLayer_.get(); }

 private:
  double movieW_, movieH_;
  double frameRate_;
  uint32_t color_ = 0xFFFFFF;
  int screenW_, screenH_;
  std::string scaleMode_ = StageScaleMode::SHOW_ALL;
  std::string align_;
  std::weak_ptr<InteractiveObject> focus_;
  bool invalidated_ = false;
  double pointerX_ = 0, pointerY_ = 0;
  std::shared_ptr<Stage> nativeLayer_;
};

}  // namespace flash::display
