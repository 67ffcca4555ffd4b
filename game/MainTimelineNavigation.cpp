// Scene changes: the black fade, input on and off, the navigation bar, the
// hotspots of the main views, the back and close buttons, the highlight.
#include "game/MainTimeline.h"
#include "game/Var.h"
#include "platform/display/BitmapFilter.h"
#include "platform/events/MouseEvent.h"
#include "platform/tween/TweenMax.h"
#include "platform/text/TextField.h"
#include "platform/utils/Timers.h"

namespace Mossgate_fla {

using flash::Value;
using flash::display::DisplayObject;
using flash::display::MovieClip;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::tween::TweenMax;

namespace {

// A tween vars object that takes `alpha` along a one-point curve and calls
// `done` on the timeline at the end.
Value fadeVars(MainTimeline* t, double alpha, void (MainTimeline::*done)()) {
  // The bezier array has a single point, so alpha runs from its present value to the given one.
  // The callback holds the timeline as a plain pointer, which must outlive the tween.
  return Value::object({{"bezier", Value::array({Value::object({{"alpha", alpha}})})},
                        {"onComplete", Value::function("fadeStep", [t, done](const flash::ValueList&) {
                           (t->*done)();
                           return Value();
                         })}});
}

}  // namespace

// ---------------------------------------------------------------------------
// The fade.

void MainTimeline::goto_fun(const Value& label) {
  black_fun();
  // The fade to black takes 300 ms, so a jump at 301 ms happens about when the screen is covered.
  // The black then holds for 0.1 s and clears in 0.3 s, which keeps input off for roughly 0.7 s in
  // all.
  flash::utils::setTimeout([](MainTimeline* t, Value l) { t->gotoAndStop(l); }, 301, this, label);
}

void MainTimeline::black_fun() {
  // Input stays off through the whole chain of tweens; black_out_fun turns it on again at the end.
  disable_fun();
  auto black = clip("black_mc");
  black->setAlpha(0);
  TweenMax::to(black, 0.3, fadeVars(this, 1, &MainTimeline::black_in_fun));
}

void MainTimeline::black_in_fun() {
  auto black = clip("black_mc");
  // Sets the end value outright, so the hold starts from full black.
  black->setAlpha(1);
  // A tween from 1 to 1 changes nothing on screen; it serves as a 0.1 s pause.
  TweenMax::to(black, 0.1, fadeVars(this, 1, &MainTimeline::black_wait_fun));
}

void MainTimeline::black_wait_fun() {
  auto black = clip("black_mc");
  black->setAlpha(1);
  TweenMax::to(black, 0.3, fadeVars(this, 0, &MainTimeline::black_out_fun));
}

void MainTimeline::black_out_fun() {
  clip("black_mc")->setAlpha(0);
  enable_fun();
}

void MainTimeline::enable_fun() {
  setMouseEnabled(true);
  setMouseChildren(true);
}

void MainTimeline::disable_fun() {
  setMouseEnabled(false);
  setMouseChildren(false);
}

// Writes the same two flags as enable_fun, and nothing counts the calls. The last call wins,
// whether it comes from a fade or from an item flying to the strip.
void MainTimeline::mouse_enable_fun() {
  setMouseEnabled(true);
  setMouseChildren(true);
}

void MainTimeline::mouse_disable_fun() {
  setMouseEnabled(false);
  setMouseChildren(false);
}

// ---------------------------------------------------------------------------
// The navigation bar.

void MainTimeline::main_bgs_fun() {
  totalBgs = 5;
  availBgs = 3;
  for (int g = 1; g <= totalBgs; ++g) {
    auto b = clip("bgs" + std::to_string(g));
    if (g <= availBgs) {
      // goto_bgs builds its label from this number.
      b->setProperty("num", Value(g));
      b->child<MovieClip>("tmc")->child<flash::text::TextField>("txt")->setText(Value(g).toString());
      b->child<MovieClip>("mc")->gotoAndStop(Value(g));
      b->setButtonMode(true);
      b->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::goto_bgs));
      b->addEventListener(MouseEvent::ROLL_OVER, Listener(this, &MainTimeline::goto_bgs_over));
      b->addEventListener(MouseEvent::ROLL_OUT, Listener(this, &MainTimeline::goto_bgs_out));
    } else {
      // Buttons 4 and 5 have no room behind them: they show their third frame and take no input.
      b->gotoAndStop(Value(3));
      b->setMouseEnabled(false);
      b->setMouseChildren(false);
    }
  }
}

// Dims the button of the room being shown and blocks it, and restores the others. This also undoes
// bgs_vis_fun when a close-up is left.
void MainTimeline::bgs_alp_fun(double room) {
  for (int x = 1; x <= availBgs; ++x) {
    auto b = clip("bgs" + std::to_string(x));
    const bool current = x == room;
    b->child<MovieClip>("mc")->setAlpha(current ? 0.3 : 1);
    b->setMouseEnabled(!current);
    b->setMouseChildren(!current);
    if (b->currentFrame() != 1) b->gotoAndStop(Value(1));
  }
}

void MainTimeline::bgs_vis_fun() {
  for (int x = 1; x <= availBgs; ++x) {
    auto b = clip("bgs" + std::to_string(x));
    b->child<MovieClip>("mc")->setAlpha(0.3);
    b->setMouseEnabled(false);
    b->setMouseChildren(false);
  }
}

void MainTimeline::goto_bgs(Event& event) {
  if (gameEnd) return;
  auto b = event.currentTargetAs<MovieClip>();
  std::string label = "p" + Value(b->getProperty("num").toNumber()).toString();
  // Pressing the button of the view already shown does nothing, so its frame is not entered again.
  if (currentLabel() != label) gotoAndStop(Value(label));
}

void MainTimeline::goto_bgs_over(Event& event) {
  if (!gameEnd) add_glow_fun(event.currentTargetAs<DisplayObject>());
}

void MainTimeline::goto_bgs_out(Event& event) {
  if (!gameEnd) remov_glow_fun(event.currentTargetAs<DisplayObject>());
}

void MainTimeline::add_glow_fun(const std::shared_ptr<DisplayObject>& target) {
  if (!target) throw flash::nullReferenceError();
  target->setFilters(glowArr);
}

void MainTimeline::remov_glow_fun(const std::shared_ptr<DisplayObject>& target) {
  if (!target) throw flash::nullReferenceError();
  // The empty list takes off whatever filters the target has, not only the glow.
  target->setFilters({});
}

// ---------------------------------------------------------------------------
// Hotspots, back and close.

void MainTimeline::bgs_fun(Event& event) {
  auto t = event.currentTargetAs<MovieClip>();
  // Removed before the jump, so one press leads to one scene change.
  t->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::bgs_fun));
  // Dropping the first three letters of pMc12 leaves 12, which gives the label p12.
  gotoAndStop(Value("p" + t->name().substr(3)));
}

void MainTimeline::goto_back_fun(Event&) {
  // Pairs each room's scene list with the room's own label. After a jump the label is p1, p2 or
  // p3, and since the lists start at scene 4 none of the remaining entries can match it.
  const std::pair<const Value*, const char*> rooms[] = {{&bg1Array, "p1"}, {&bg2Array, "p2"}, {&bg3Array, "p3"}};
  for (const auto& [list, main] : rooms)
    for (size_t v = 1; v < list->length(); ++v)
      if (currentLabel() == "p" + list->at(v).toString()) gotoAndStop(Value(main));
}

void MainTimeline::close_fun(Event&) {
  playSound("button");
  // Read once, before the jump at the end changes it.
  const std::string label = currentLabel();
  if (label == "p16") {
    // Must happen before the jump, while the scene's clip is still there: inv_fun moves it into
    // the bar and sends it to the strip. press_fun took the same item out of the strip when the
    // close-up was opened.
    inv_fun(clip("anim3"));
  } else if (label == "p29") {
    if (Var::keyTaken)
      remove_inv_item("anim6");
    else
      inv_fun(clip("anim6"));
  } else if (label == "p18") {
    // The clip goes to the strip only if at least one paper has been placed on it; otherwise it
    // stays behind.
    if (Var::hittedNum1 > 0) inv_fun(clip("anim4"));
  }
  clip("closebtn")->setVisible(false);
  // press_fun stored the frame from which the close-up was opened.
  gotoAndStop(Value(Var::cframe));
}

}  // namespace Mossgate_fla
