/*
 * Plays a timeline: keeps the current frame, places and removes the children it lists, starts its
 * sounds and runs the script registered for it. A tick is split over advanceFrame,
 * constructFrameChildren and runPendingScript, in that order, with needsConstruct_ and
 * scriptPending_ carrying what is still owed between the calls. A goto from script does all of
 * those steps at once in gotoFrame, or waits if the clip's own script is running. The frame and
 * sound hooks are shared by all clips, and button mode is built on gotos to labelled frames.
 */
#include "platform/display/MovieClip.h"

#include <algorithm>
#include <cmath>

#include "platform/display/SymbolRegistry.h"
#include "platform/events/MouseEvent.h"
#include "platform/utils/Scheduler.h"

namespace flash::display {

namespace {
// Built on first use, so the hooks can be set even while other static objects are being
// initialised.
MovieClip::FrameHooks& hooks() {
  static MovieClip::FrameHooks h;
  return h;
}
}  // namespace

void MovieClip::setFrameHooks(FrameHooks h) { hooks() = std::move(h); }

namespace {
std::function<void(const std::string&)>& soundHook() {
  static std::function<void(const std::string&)> h;
  return h;
}
}  // namespace

void MovieClip::setFrameSoundHook(std::function<void(const std::string&)> hook) { soundHook() = std::move(hook); }

void MovieClip::playFrameSounds() {
  if (!def_ || !soundHook()) return;
  for (auto& [frame, sound] : def_->sounds)
    if (frame == currentFrame_) soundHook()(sound);
}

ClassInfo& MovieClip::classInfo() {
  // framesLoaded is bound to totalFrames, so scripts see the whole timeline as loaded from the
  // start.
  static ClassInfo ci = ClassBuilder<MovieClip>("flash.display::MovieClip", &Sprite::classInfo())
                            .prop("currentFrame", &MovieClip::currentFrame)
                            .prop("totalFrames", &MovieClip::totalFrames)
                            .prop("framesLoaded", &MovieClip::totalFrames)
                            .prop("currentLabel", &MovieClip::currentLabel)
                            .prop("currentFrameLabel", &MovieClip::currentFrameLabel)
                            .prop("isPlaying", &MovieClip::isPlaying)
                            .method("play", &MovieClip::play)
                            .method("stop", &MovieClip::stop)
                            .method("gotoAndStop", &MovieClip::gotoAndStop)
                            .method("gotoAndPlay", &MovieClip::gotoAndPlay)
                            .method("nextFrame", &MovieClip::nextFrame)
                            .method("prevFrame", &MovieClip::prevFrame)
                            .build();
  return ci;
}

std::shared_ptr<ScriptObject> MovieClip::prototype() {
  static std::shared_ptr<ScriptObject> proto = std::make_shared<ScriptObject>();
  return proto;
}

// Undefined alone doesn't lead to the prototype: a dynamic property that the clip holds with the
// value undefined still hides the prototype's.
Value MovieClip::getProperty(std::string_view name) {
  Value v = Sprite::getProperty(name);
  if (v.isUndefined() && !hasDynamic(name)) {
    auto proto = prototype();
    if (proto->hasDynamic(name)) return proto->getDynamic(name);
  }
  return v;
}

// There is no timeline to build, so the clip counts as constructed at once.
MovieClip::MovieClip() { constructed_ = true; }

MovieClip::MovieClip(std::shared_ptr<const TimelineDef> def) : def_(std::move(def)) { constructTimeline(); }

// Leaves constructed_ false, so advanceFrame refuses to move the clip until constructTimeline has
// run.
MovieClip::MovieClip(std::shared_ptr<const TimelineDef> def, Deferred) : def_(std::move(def)) {}

// Runs once. The flag is set before any child is created, so a nested call returns at once. Frame
// 1's script is only marked here and waits for runPendingScript.
void MovieClip::constructTimeline() {
  if (constructed_) return;
  constructed_ = true;
  currentFrame_ = 1;
  applyFramePlacements();
  playFrameSounds();
  scriptPending_ = true;
}

std::string MovieClip::currentLabel() const { return def_ ? def_->labelAt(currentFrame_) : std::string(); }

std::string MovieClip::currentFrameLabel() const {
  if (!def_) return {};
  for (auto& l : def_->labels)
    if (l.frame == currentFrame_) return l.name;
  return {};
}

std::vector<FrameLabel> MovieClip::currentLabels() const { return def_ ? def_->labels : std::vector<FrameLabel>{}; }

void MovieClip::play() { playing_ = true; }
void MovieClip::stop() { playing_ = false; }

// Numbers are rounded down and clamped: with 10 frames, 3.7 gives 3, 0 gives 1 and 25 gives 10.
int MovieClip::resolveFrame(const Value& frame) const {
  int total = totalFrames();
  if (frame.isNumber()) {
    double n = frame.asNumber();
    if (std::isnan(n)) n = 1;
    return std::clamp(static_cast<int>(std::floor(n)), 1, total);
  }
  std::string s = frame.toString();
  if (def_) {
    // Labels win over numeric text, so a label "5" on frame 2 leads to frame 2. Frames count from
    // 1, which leaves 0 free to mean that no label matched.
    if (int f = def_->frameOfLabel(s)) return f;
  }
  double n = stringToNumber(s);
  if (!s.empty() && !std::isnan(n)) return std::clamp(static_cast<int>(std::floor(n)), 1, total);
  throw ArgumentError("Error #2109: Frame label " + s + " not found in scene Scene 1.", 2109);
}

void MovieClip::gotoAndStop(const Value& frame) { gotoFrame(resolveFrame(frame), false); }
void MovieClip::gotoAndPlay(const Value& frame) { gotoFrame(resolveFrame(frame), true); }
// On the last frame the target equals the current one (frame 5 of 5 gives min(6, 5) = 5), so
// gotoFrame merely stops the clip. prevFrame does the same on frame 1.
void MovieClip::nextFrame() { gotoFrame(std::min(currentFrame_ + 1, totalFrames()), false); }
void MovieClip::prevFrame() { gotoFrame(std::max(currentFrame_ - 1, 1), false); }

// A second script for the same index replaces the first. If the current frame's run is already
// over, a script added for it waits until the frame is entered again.
void MovieClip::addFrameScript(int index, std::function<void()> script) {
  if (script)
    scripts_[index] = std::move(script);
  else
    scripts_.erase(index);
}

void MovieClip::gotoFrame(int frame, bool play) {
  if (inScript_ > 0) {
    // Asked from this clip's own frame script: runs when the script returns.
    playing_ = play;
    // A later goto in the same script overwrites this one, so the last request wins. currentFrame_
    // keeps its value until then.
    deferredGoto_ = std::make_pair(frame, play);
    return;
  }
  playing_ = play;
  // Going to the frame already shown changes only the play state; its children stay as they are
  // and its script isn't run again.
  if (frame == currentFrame_ || !constructed_) {
    if (!constructed_) currentFrame_ = frame;
    return;
  }
  // Keeps the clip alive through the hooks and scripts below, which may drop its last other owner.
  auto self = sharedAs<MovieClip>();
  removeStaleChildren(frame);
  currentFrame_ = frame;
  scriptPending_ = true;
  // The children are built right here, so a build still owed from advanceFrame is cancelled.
  needsConstruct_ = false;
  applyFramePlacements();
  playFrameSounds();
  if (hooks().broadcast) hooks().broadcast(events::Event::FRAME_CONSTRUCTED);
  if (hooks().runScripts)
    hooks().runScripts(*this);
  else
    runPendingScript();
  if (hooks().broadcast) hooks().broadcast(events::Event::EXIT_FRAME);
}

bool MovieClip::advanceFrame() {
  // A frame whose scripts have not run yet has not been shown: it stays one more tick.
  if (!playing_ || !def_ || !constructed_ || scriptPending_ || totalFrames() <= 1) return false;
  // Wraps after the last frame: in a clip of 3 frames, 3 is followed by 1. Children new to the
  // frame are left to constructFrameChildren.
  int next = currentFrame_ + 1 > totalFrames() ? 1 : currentFrame_ + 1;
  removeStaleChildren(next);
  currentFrame_ = next;
  scriptPending_ = true;
  needsConstruct_ = true;
  playFrameSounds();
  return true;
}

void MovieClip::constructFrameChildren() {
  if (!needsConstruct_) return;
  needsConstruct_ = false;
  applyFramePlacements();
}

// Children are matched by placement id, so one that both frames place survives with its state.
// Going from ids {1, 2} to {2, 3} removes 1 here and keeps 2; applyFramePlacements then creates 3.
void MovieClip::removeStaleChildren(int frame) {
  if (!def_) return;
  const auto& placements = def_->placements(frame);
  // A copy, because removeChild changes the list being walked.
  auto snapshot = children();
  for (auto& c : snapshot) {
    // Children added by scripts are left alone, as is one that an earlier removal has already
    // caused to leave this clip.
    if (!c->placedByTimeline() || c->parentRaw() != this) continue;
    bool kept = std::any_of(placements.begin(), placements.end(),
                            [&](const Placement& p) { return p.id == c->placementId(); });
    if (!kept) removeChild(c);
  }
}

void MovieClip::applyFramePlacements() {
  if (!def_) return;
  const auto placements = def_->placements(currentFrame_);  // copy: scripts may redefine symbols
  for (const auto& p : placements) {
    DisplayObjectPtr existing;
    for (auto& c : children())
      if (c->placedByTimeline() && c->placementId() == p.id) {
        existing = c;
        break;
      }
    if (existing) {
      // Once the instance's transform counts as touched, the timeline stops setting its matrix,
      // alpha and visibility, so later frames don't undo what was set.
      if (!existing->transformTouched()) {
        existing->applyTimelineTransform(p.matrix, p.alpha);
        existing->setVisible(p.visible);
      }
      continue;
    }
    // The instance name is set before the symbol's constructor runs.
    DisplayObjectPtr child = SymbolRegistry::instance().create(p.symbol, p.name);
    child->setPlacement(p.id, p.depth);
    child->applyTimelineTransform(p.matrix, p.alpha);
    child->setVisible(p.visible);
    // Timeline children sit below what scripts added, ordered by depth.
    int index = 0;
    // Stops at the first script-added or deeper child. With timeline children at depths 1 and 4
    // followed by a scripted one, depth 3 gets index 1 and depth 9 gets index 2.
    for (auto& c : children()) {
      if (!c->placedByTimeline() || c->placementDepth() > p.depth) break;
      ++index;
    }
    insertChildQuiet(child, index);
    announceAdded(child);
  }
}

void MovieClip::runPendingScript() {
  if (!scriptPending_) return;
  // Cleared before the script runs, so a nested call can't start the same script twice.
  scriptPending_ = false;
  auto it = scripts_.find(currentFrame_ - 1);
  if (it != scripts_.end()) {
    auto script = it->second;  // the script may replace itself
    // Holds the clip while its script runs. Unlike shared_from_this, this gives null rather than
    // throwing when no shared_ptr owns the clip.
    auto self = weak_from_this().lock();
    ++inScript_;
    try {
      script();
    } catch (...) {
      // The count is lowered while the error is reported, so the report doesn't count as part of
      // this script, and raised again to balance the decrement below. The error goes no further,
      // so a goto requested before the throw is still carried out.
      --inScript_;
      utils::Scheduler::instance().reportError(std::current_exception());
      ++inScript_;
    }
    --inScript_;
  }
  // Only the outermost script's return carries out the goto. The request is cleared first because
  // the target frame's script may make a new one.
  if (inScript_ == 0 && deferredGoto_) {
    auto [frame, play] = *deferredGoto_;
    deferredGoto_.reset();
    gotoFrame(frame, play);
  }
}

}  // namespace flash::display

namespace flash::display {

bool MovieClip::hasLabel(const std::string& label) const {
  if (!def_) return false;
  for (const auto& l : def_->labels)
    if (l.name == label) return true;
  return false;
}

void MovieClip::setButtonMode(bool v) {
  Sprite::setButtonMode(v);
  // The listeners are added once and stay when button mode is turned off; the handlers test
  // buttonMode() instead. Only "_up" is required.
  if (!v || buttonStatesArmed_ || !hasLabel("_up")) return;
  buttonStatesArmed_ = true;
  addEventListener(events::MouseEvent::ROLL_OVER, events::Listener(this, &MovieClip::buttonStateOver));
  addEventListener(events::MouseEvent::ROLL_OUT, events::Listener(this, &MovieClip::buttonStateOut));
  addEventListener(events::MouseEvent::MOUSE_DOWN, events::Listener(this, &MovieClip::buttonStateDown));
  addEventListener(events::MouseEvent::MOUSE_UP, events::Listener(this, &MovieClip::buttonStateUp));
  gotoAndStop(Value("_up"));
}

void MovieClip::buttonStateOver(events::Event&) {
  // Tracked even while button mode is off, so buttonStateUp knows where the pointer is if the mode
  // returns.
  pointerOver_ = true;
  // gotoAndStop throws on an unknown label, so optional labels are tested first. "_up" needs no
  // test, since the listeners are added only when it exists.
  if (buttonMode() && hasLabel("_over")) gotoAndStop(Value("_over"));
}

void MovieClip::buttonStateOut(events::Event&) {
  pointerOver_ = false;
  if (buttonMode()) gotoAndStop(Value("_up"));
}

void MovieClip::buttonStateDown(events::Event&) {
  if (buttonMode() && hasLabel("_down")) gotoAndStop(Value("_down"));
}

void MovieClip::buttonStateUp(events::Event&) {
  if (buttonMode()) gotoAndStop(Value(pointerOver_ && hasLabel("_over") ? "_over" : "_up"));
}

}  // namespace flash::display
