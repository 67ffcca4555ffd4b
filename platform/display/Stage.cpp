/*
 * Combines the movie's size in stage units with the screen's size in pixels. The scale mode and
 * alignment decide the stage size that scripts see and the matrix that maps the movie onto the
 * screen. The setters for mode, alignment and screen size return early when nothing changes and
 * otherwise call noteChange; RESIZE is sent only if the visible stage size differs afterwards.
 */
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>

namespace flash::display {

ClassInfo& Stage::classInfo() {
  static ClassInfo ci = ClassBuilder<Stage>("flash.display::Stage", &DisplayObjectContainer::classInfo())
                            .prop("scaleMode", &Stage::scaleMode, &Stage::setScaleMode)
                            .prop("align", &Stage::align, &Stage::setAlign)
                            .prop("stageWidth", &Stage::stageWidth)
                            .prop("stageHeight", &Stage::stageHeight)
                            .prop("fullScreenWidth", &Stage::fullScreenWidth)
                            .prop("fullScreenHeight", &Stage::fullScreenHeight)
                            .prop("frameRate", &Stage::frameRate, &Stage::setFrameRate)
                            .prop("color", &Stage::color, &Stage::setColor)
                            .prop("focus", &Stage::focus, &Stage::setFocus)
                            .method("invalidate", &Stage::invalidate)
                            .build();
  return ci;
}

Stage::Stage(double movieWidth, double movieHeight, double frameRate)
    : movieW_(movieWidth),
      movieH_(movieHeight),
      frameRate_(frameRate),
      screenW_(static_cast<int>(movieWidth)),
      screenH_(static_cast<int>(movieHeight)) {
  forceName("");
}

void Stage::setScaleMode(const std::string& m) {
  if (m != StageScaleMode::EXACT_FIT && m != StageScaleMode::NO_BORDER && m != StageScaleMode::NO_SCALE &&
      m != StageScaleMode::SHOW_ALL)
    throw ArgumentError("Error #2008: Parameter scaleMode must be one of the accepted values.", 2008);
  if (m == scaleMode_) return;
  // Read before the assignment, because both depend on scaleMode_. For an 800x600 movie on a
  // 1024x768 screen, going from showAll to noScale sends RESIZE, while going to exactFit doesn't.
  int w = stageWidth(), h = stageHeight();
  scaleMode_ = m;
  noteChange();
  if (w != stageWidth() || h != stageHeight()) dispatchEvent(std::make_shared<events::Event>(events::Event::RESIZE));
}

void Stage::setAlign(const std::string& a) {
  std::string upper;
  // The cast matters: std::toupper is undefined for negative char values.
  for (char c : a) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool t = upper.find('T') != std::string::npos, b = upper.find('B') != std::string::npos;
  bool l = upper.find('L') != std::string::npos, r = upper.find('R') != std::string::npos;
  std::string out;
  // T wins over B and L over R, and other letters are dropped: "rt" is stored as "TR" and "LR" as
  // "L".
  if (t) out += 'T';
  else if (b) out += 'B';
  if (l) out += 'L';
  else if (r) out += 'R';
  if (align_ == out) return;
  align_ = out;
  noteChange();
}

int Stage::stageWidth() const {
  return scaleMode_ == StageScaleMode::NO_SCALE ? screenW_ : static_cast<int>(movieW_);
}
int Stage::stageHeight() const {
  return scaleMode_ == StageScaleMode::NO_SCALE ? screenH_ : static_cast<int>(movieH_);
}

void Stage::setFrameRate(double fps) {
  // std::clamp can't order NaN, so the old rate is kept. Zero and negative rates become 0.01,
  // which keeps the rate positive.
  if (std::isnan(fps)) return;
  frameRate_ = std::clamp(fps, 0.01, 1000.0);
}

void Stage::setScreenSize(int w, int h) {
  if (w == screenW_ && h == screenH_) return;
  int ow = stageWidth(), oh = stageHeight();
  screenW_ = w;
  screenH_ = h;
  noteChange();
  // Outside noScale the reported size is the movie's, so a new screen size changes the matrix
  // without an event.
  if (ow != stageWidth() || oh != stageHeight())
    dispatchEvent(std::make_shared<events::Event>(events::Event::RESIZE));
}

std::shared_ptr<Stage> Stage::nativeLayer() {
  // The movie size and frame rate are copied at this moment; later changes to this stage aren't
  // passed on from here.
  if (!nativeLayer_) nativeLayer_ = std::make_shared<Stage>(movieW_, movieH_, frameRate_);
  return nativeLayer_;
}

geom::Matrix Stage::screenMatrix() const {
  double sx = 1, sy = 1;
  double sw = screenW_, sh = screenH_;
  if (scaleMode_ == StageScaleMode::SHOW_ALL) {
    // The smaller ratio keeps the whole movie in view. An 800x600 movie on a 1600x900 screen gets
    // min(2, 1.5) = 1.5 and covers 1200x900, so centring puts it at x 200.
    sx = sy = std::min(sw / movieW_, sh / movieH_);
  } else if (scaleMode_ == StageScaleMode::NO_BORDER) {
    // The larger ratio fills the screen and crops the rest. The same movie gets scale 2 and covers
    // 1600x1200, so centring puts it at y -150.
    sx = sy = std::max(sw / movieW_, sh / movieH_);
  } else if (scaleMode_ == StageScaleMode::EXACT_FIT) {
    sx = sw / movieW_;
    sy = sh / movieH_;
  }
  if (scaleMode_ == StageScaleMode::NO_SCALE) {
    // Stage units are pixels; the alignment pins the origin to a side.
    // Without T/B or L/R the movie's area stays centred.
    double fx = align_.find('L') != std::string::npos ? 0 : align_.find('R') != std::string::npos ? 1 : 0.5;
    double fy = align_.find('T') != std::string::npos ? 0 : align_.find('B') != std::string::npos ? 1 : 0.5;
    // On a screen 1000 pixels wide, a movie 800 wide starts at x 0 with L, 200 with R and 100 with
    // neither.
    return {1, 0, 0, 1, (sw - movieW_) * fx, (sh - movieH_) * fy};
  }
  double fx = align_.find('L') != std::string::npos ? 0 : align_.find('R') != std::string::npos ? 1 : 0.5;
  double fy = align_.find('T') != std::string::npos ? 0 : align_.find('B') != std::string::npos ? 1 : 0.5;
  // The factors share out the space left after scaling; in exactFit there is none, so alignment
  // has no effect.
  return {sx, 0, 0, sy, (sw - movieW_ * sx) * fx, (sh - movieH_ * sy) * fy};
}

}  // namespace flash::display
