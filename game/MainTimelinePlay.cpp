// Play: the inventory strip, drag and drop with the rule of each scene, the
// clock, pause, the music switch and the end of the game.
#include "game/MainTimeline.h"
#include "game/Var.h"
#include "platform/display/Stage.h"
#include "platform/events/MouseEvent.h"
#include "platform/geom/Geom.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundMixer.h"
#include "platform/text/TextField.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenLite.h"
#include "platform/tween/TweenMax.h"
#include "platform/ui/Mouse.h"
#include "platform/utils/Timers.h"

namespace Mossgate_fla {

using flash::Value;
using flash::display::DisplayObject;
using flash::display::MovieClip;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::geom::Point;
using flash::tween::TweenLite;
using flash::tween::TweenMax;

namespace {

double num(const std::shared_ptr<MovieClip>& c, const char* prop) { return c->getProperty(prop).toNumber(); }

// Slides a strip item to its slot along a one-point curve.
void slideToSlot(const std::shared_ptr<MovieClip>& item) {
  // The goal is read from vx and vy when the tween is made, so callers must set them first.
  TweenMax::to(item, 0.5,
               Value::object({{"bezier", Value::array({Value::object({{"x", num(item, "vx")}, {"y", num(item, "vy")}})})}}));
}

}  // namespace

// A result of 1 or more is a held item. The placeholder at index 0 is not an object and cannot
// match.
int MainTimeline::invIndexOf(const MovieClipPtr& item) const {
  for (size_t i = 0; i < invArr.size(); ++i)
    if (invArr[i].isObject() && invArr[i].asObject() == item) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// Pick-up and the fly-in.

void MainTimeline::add_list_fun(const MovieClipPtr& item) {
  if (!item) throw flash::nullReferenceError();
  // The flag's name comes from the clip's name: stick is tracked as stickTaken. A clip that can be
  // picked up needs a flag of that name in Var.
  const std::string key = item->name() + "Taken";
  if (Var::get(key).looseEquals(Value(true))) {
    // The scene draws its clip again on a later visit, so an item already picked up has to be
    // hidden.
    item->setVisible(false);
    return;
  }
  item->setButtonMode(true);
  item->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::taken_fun));
}

void MainTimeline::taken_fun(Event& event) {
  // Tells stag_press_fun that this press hit an item, so it leaves out its own drag sound.
  objTouch = true;
  playSound("click");
  flash::utils::setTimeout([](MainTimeline* t) { t->playSound("collect"); }, 50, this);
  auto item = event.currentTargetAs<MovieClip>();
  const std::string key = item->name() + "Taken";
  // Only an item not yet taken flies to the strip, so a repeated press cannot add it twice.
  if (Var::get(key).looseEquals(Value(false))) {
    item->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::taken_fun));
    Var::set(key, Value(true));
    inv_fun(item);
  }
}

void MainTimeline::inv_fun(const MovieClipPtr& item) {
  if (!item) throw flash::nullReferenceError();
  // Input stays off for the flight, until inv_fun1 turns it on again about half a second later.
  mouse_disable_fun();
  invMc1->setProperty("vx", Value(0));
  // The strip is scrolled home first, because the flight's target is worked out from its position.
  invMc1->setX(0);
  auto parent = item->parent();
  if (!parent) throw flash::nullReferenceError();
  // Measured before the item changes parent; afterwards its old coordinates would mean another
  // place.
  const Point start = parent->localToGlobal({item->x(), item->y()});
  const Point target = invMc1->localToGlobal({100, 0});
  // The newest item takes the slot at x 100, so the ones already held each move 100 to the right.
  // With three items the oldest is at 300, the next at 200 and the newest at 100.
  for (size_t i = 1; i < invArr.size(); ++i) {
    auto held = invArr[i].as<MovieClip>();
    held->setProperty("vx", Value(num(held, "vx") + 100));
    slideToSlot(held);
  }
  // Adding the item to the bar keeps it outside the strip's mask while it flies. The stage
  // coordinates are then used as the bar's own, which holds while the bar sits unscaled at the
  // stage origin.
  clip("invMc")->addChild(item);
  item->setX(start.x);
  item->setY(start.y);
  // During the flight vx and vy hold the target on the stage; inv_fun1 replaces them with the
  // slot's place in the strip.
  item->setProperty("vx", Value(target.x));
  item->setProperty("vy", Value(target.y));
  TweenLite::to(item, 0.5,
                Value::object({{"motionBlur", Value::object({{"strength", 5}, {"quality", 2}})},
                               {"ease", flash::tween::easeValue("Circ.easeIn")}}));
  // The path arches: its first point lies halfway across and 200 above the start. From x 400 to x
  // 100 it passes through 250 on the way.
  TweenMax::to(item, 0.5,
               Value::object({{"bezier", Value::array({Value::object({{"x", (start.x + target.x) / 2}, {"y", start.y - 200}}),
                                                       Value::object({{"x", target.x}, {"y", target.y}}),
                                                       Value::object({{"width", 50}, {"height", 50}, {"alpha", 0.5}})})},
                              {"ease", flash::tween::easeValue("Circ.easeIn")}}));
  // Fires just after the 0.5 s flight. The timer is handed the item itself, as a shared pointer.
  flash::utils::setTimeout([](MainTimeline* t, MovieClipPtr c) { t->inv_fun1(c); }, 501, this, item);
}

void MainTimeline::inv_fun1(const MovieClipPtr& item) {
  // The flight's tweens end on a frame, which may come after this timer: they
  // must not move or fade the item once it sits in its slot.
  TweenLite::killTweensOf(item);
  // The flight fades the item to 0.5, so full opacity has to be put back.
  item->setAlpha(1);
  mouse_enable_fun();
  if (gameEnd) {
    // The strip was torn down while the item flew: it does not come back.
    if (auto p = item->parent()) p->removeChild(item);
    return;
  }
  invMc1->addChild(item);
  item->setX(100);
  item->setY(0);
  item->setProperty("vx", Value(100));
  item->setProperty("vy", Value(0));
  item->setRotation(0);
  item->setWidth(50);
  item->setHeight(50);
  // Appending keeps the list oldest first, although the newest item sits leftmost in the strip.
  invArr.push_back(Value(item));
  item->setButtonMode(true);
  item->addEventListener(MouseEvent::ROLL_OVER, Listener(this, &MainTimeline::over_fun2));
  item->addEventListener(MouseEvent::ROLL_OUT, Listener(this, &MainTimeline::out_fun2));
  item->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::press_fun));
}

// ---------------------------------------------------------------------------
// Removal and re-arranging.

void MainTimeline::remove_inv_item(const std::string& name) {
  for (int x = 1; x < invMc1->numChildren(); ++x) {
    auto c = std::dynamic_pointer_cast<MovieClip>(invMc1->getChildAt(x));
    // Searches the strip's children, so an item being dragged in the bar is not found. The search
    // ends at the first match, since a removal shifts the child indexes.
    if (c && c->name() == name) {
      re_arrange_fun(c);
      return;
    }
  }
}

void MainTimeline::re_arrange_fun(const MovieClipPtr& item) {
  if (!item) throw flash::nullReferenceError();
  // Looked up before anything is removed; the shift below depends on the old index.
  const int w = invIndexOf(item);
  item->removeEventListener(MouseEvent::ROLL_OVER, Listener(this, &MainTimeline::over_fun2));
  item->removeEventListener(MouseEvent::ROLL_OUT, Listener(this, &MainTimeline::out_fun2));
  item->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::press_fun));
  auto parent = item->parent();
  if (!parent) throw flash::nullReferenceError();
  parent->removeChild(item);
  // An item that is not in the list leaves only itself: nothing else moves.
  if (w < 0) return;
  invArr.erase(invArr.begin() + w);
  if (invArr.size() > 1) {
    // Items before w are older and lie further right, so only they close the gap. With items at
    // 300, 200 and 100, removing the middle one moves the oldest from 300 to 200 and leaves the
    // newest at 100.
    for (int x = w - 1; x >= 1; --x) {
      auto older = invArr[static_cast<size_t>(x)].as<MovieClip>();
      older->setProperty("vx", Value(num(older, "vx") - 100));
      // An item away from the strip gets its new slot but no slide; it lands there when it is put
      // back.
      if (older->parent().get() == invMc1.get()) slideToSlot(older);
    }
  }
  // Waits until the 0.5 s slides are over before the scroll position is corrected.
  flash::utils::setTimeout([](MainTimeline* t) { t->re_arrange_fun2(); }, 501, this);
}

void MainTimeline::re_arrange_fun2() {
  // One item fewer needs less scrolling: a strip heading for -200 now heads for -100. A strip at
  // home stays there.
  if (num(invMc1, "vx") < 0) invMc1->setProperty("vx", Value(num(invMc1, "vx") + 100));
}

// ---------------------------------------------------------------------------
// Scrolling, highlight and the pointer state, every frame.

void MainTimeline::over_fun(Event& event) {
  if (gameEnd) return;
  auto b = event.currentTargetAs<MovieClip>();
  // While moved is set, one button already steers the strip and a second roll-over is ignored.
  if (!moved) {
    add_glow_fun(b);
    speed = b->getProperty("dir").toNumber() * 10;
    moved = true;
  }
}

void MainTimeline::out_fun(Event& event) {
  if (gameEnd) return;
  if (moved) {
    remov_glow_fun(event.currentTargetAs<DisplayObject>());
    // This stops the scroll goal from changing; the strip still glides the rest of the way to it.
    moved = false;
  }
}

void MainTimeline::over_fun2(Event& event) {
  if (!gameEnd) add_glow_fun(event.currentTargetAs<DisplayObject>());
}

void MainTimeline::out_fun2(Event& event) {
  if (!gameEnd) remov_glow_fun(event.currentTargetAs<DisplayObject>());
}

void MainTimeline::eve_fun(Event&) {
  if (gameEnd) return;
  auto hand = clip("hand");
  if (mouseY() >= 380 && hand->currentFrame() < 3)
    hand->gotoAndStop(Value(3));
  else if (mouseY() < 380 && !draged && hand->currentFrame() > 2)
    hand->gotoAndStop(Value(1));
  if (moved) {
    double vx = num(invMc1, "vx") + speed;
    if (vx >= 0) vx = 0;
    const double n = static_cast<double>(invArr.size()) - 1;
    // Six slots are visible, so up to six items need no scrolling and the limit is 0. With eight
    // items the strip may go to -100 * (8 - 6) = -200.
    const double low = n > 6 ? -100 * (n - 6) : 0;
    if (vx <= low) vx = low;
    invMc1->setProperty("vx", Value(vx));
  }
  // Covers a fifth of the remaining distance per frame: heading from 0 to -100, the strip passes
  // -20 and then -36.
  invMc1->setX(invMc1->x() + (num(invMc1, "vx") - invMc1->x()) * 0.2);
}

// ---------------------------------------------------------------------------
// Drag and drop.

void MainTimeline::stag_press_fun(Event&) {
  if (gameEnd) return;
  auto hand = clip("hand");
  // Only a press over the scene counts, not one over the bar or while an item is carried.
  if (hand->currentFrame() != 1) return;
  if (!objTouch) playSound("drag");
  // The flag covers a single press, so it is cleared once it has been used.
  objTouch = false;
  hand->gotoAndStop(Value(2));
  auto effect = clip("effect_mc");
  effect->setX(mouseX());
  effect->setY(mouseY());
  effect->gotoAndPlay(Value(2));
}

void MainTimeline::press_fun(Event& event) {
  // One item at a time: tempMc and draged are set together below and cleared together when the
  // item is put down.
  if (gameEnd || tempMc || draged) return;
  playSound("catch");
  curMc = event.currentTargetAs<MovieClip>();
  // Lifts the item out of the masked strip, so it can be seen anywhere on the stage.
  clip("invMc")->addChild(curMc);
  curMc->setX(mouseX());
  curMc->setY(mouseY());
  const std::string label = currentLabel();
  // In a close-up each item is dragged. Elsewhere the items named below open their close-up
  // instead.
  if (label != "p16" && label != "p18" && label != "p29") {
    const std::string name = curMc->name();
    std::string closeUp;
    if (name == "film" || name == "anim3")
      closeUp = "p16";
    else if (name == "bag" || name == "anim6")
      closeUp = "p29";
    else if (name == "paper1" || name == "paper2" || name == "paper3" || name == "paper4" || name == "anim4")
      closeUp = "p18";
    if (!closeUp.empty()) {
      // Poses as a drag so that reles_fun puts the item back in its slot and clears the state.
      // remove_inv_item, which searches the strip, can find it only after that.
      tempMc = curMc;
      draged = true;
      reles_fun(nullptr);
      if (closeUp != "p18")
        remove_inv_item(name);
      else if (name == "anim4" || Var::hittedNum1 > 0)
        remove_inv_item("anim4");
      // Stored before the jump, so that close_fun can return to this frame. In the p18 case the
      // papers stay in the strip, and only anim4 is removed.
      Var::cframe = currentFrame();
      gotoAndStop(Value(closeUp));
      return;
    }
  }
  curMc->startDrag(true);
  auto hand = clip("hand");
  if (hand->currentFrame() == 3) hand->gotoAndStop(Value(4));
  // Both must be set for reles_fun or leave_fun to treat this as a drag.
  tempMc = curMc;
  draged = true;
}

// Tries the dragged item against the one rule of the current scene. On a hit it records the result
// in Var, starts or changes the target and sets used; otherwise used stays as it was and the item
// goes back to the strip.
void MainTimeline::dropRules(bool& used) {
  const std::string label = currentLabel();
  const std::string name = curMc->name();
  // The target's drop area, when the item is over it and (where asked) the
  // target has not played yet.
  auto over = [&](const char* target, bool mustBeOnFrame1) -> MovieClipPtr {
    auto anim = clip(target);
    // The test uses the target's hitmc child, not the whole clip.
    if (!curMc->hitTestObject(*anim->child<DisplayObject>("hitmc"))) return nullptr;
    // A target that has left frame 1 has already been triggered and accepts nothing more.
    if (mustBeOnFrame1 && anim->currentFrame() != 1) return nullptr;
    return anim;
  };
  auto playOn = [&](const char* item, const char* target, bool& flag) {
    if (name != item) return;
    if (auto anim = over(target, true)) {
      flag = true;
      anim->gotoAndPlay(Value(2));
      used = true;
    }
  };
  if (label == "p7") {
    playOn("stick", "anim1", Var::stickHitted);
  } else if (label == "p10") {
    playOn("hammer", "anim2", Var::hammerHitted);
  } else if (label == "p1") {
    if (name == "lens" && curMc->hitTestObject(*clip("pMc13"))) {
      // frame5 reads this flag to arm the hotspot on later visits; this first time the drop itself
      // opens the scene.
      Var::lensHitted = true;
      gotoAndStop(Value("p13"));
      used = true;
    }
  } else if (label == "p18") {
    // Accepts exactly paper1 to paper4. The length and digit tests matter because the digit goes
    // into other names: paper3 sets paper3Hitted and shows the child p3.
    if (name.size() == 6 && name.rfind("paper", 0) == 0 && name[5] >= '1' && name[5] <= '4') {
      if (auto anim = over("anim4", true)) {
        const std::string k = name.substr(5);
        Var::set("paper" + k + "Hitted", Value(true));
        // close_fun and press_fun use this count to decide whether anim4 belongs in the strip.
        Var::hittedNum1 += 1;
        anim->child<DisplayObject>("p" + k)->setVisible(true);
        used = true;
      }
    }
  } else if (label == "p28") {
    // The same scheme for dia1 to dia5: dia4 sets dia4Hitted and shows the child d4.
    if (name.size() == 4 && name.rfind("dia", 0) == 0 && name[3] >= '1' && name[3] <= '5') {
      if (auto anim = over("anim5", true)) {
        const std::string k = name.substr(3);
        Var::set("dia" + k + "Hitted", Value(true));
        Var::hittedNum2 += 1;
        anim->child<DisplayObject>("d" + k)->setVisible(true);
        // The fifth piece starts the animation. The clip then leaves frame 1, so later drops on it
        // are refused.
        if (Var::hittedNum2 >= 5) anim->gotoAndPlay(Value(2));
        used = true;
      }
    }
  } else if (label == "p29") {
    playOn("knife", "anim6", Var::knifeHitted);
  } else if (label == "p30") {
    playOn("key", "anim7", Var::keyHitted);
  }
}

void MainTimeline::reles_fun(Event*) {
  if (gameEnd) return;
  if (tempMc && draged) {
    curMc->stopDrag();
    bool used = false;
    // The rules run while the item is still where it was let go, since the hit tests depend on its
    // position.
    dropRules(used);
    const bool wasVisible = curMc->visible();
    curMc->setVisible(true);
    tempMc = curMc;
    // The item returns to its slot even when it has been used: re_arrange_fun below needs it to
    // have a parent, and throws without one.
    invMc1->addChild(tempMc);
    tempMc->setX(num(tempMc, "vx"));
    tempMc->setY(num(tempMc, "vy"));
    if (!wasVisible) tempMc->setVisible(false);
    if (used) {
      playSound("drop");
      re_arrange_fun(tempMc);
    } else {
      playSound("dropfail");
    }
    draged = false;
    tempMc = nullptr;
  }
  // Reached without a drag as well, so an ordinary press over the scene also ends here, going from
  // frame 2 back to 1.
  auto hand = clip("hand");
  if (hand->currentFrame() == 2)
    hand->gotoAndStop(Value(1));
  else if (hand->currentFrame() == 4)
    hand->gotoAndStop(Value(3));
}

void MainTimeline::leave_fun(Event&) {
  // When the pointer leaves the stage, the item goes back to its slot without a drop test or a
  // sound.
  if (gameEnd || !tempMc || !draged) return;
  curMc->stopDrag();
  tempMc = curMc;
  invMc1->addChild(curMc);
  tempMc->setX(num(tempMc, "vx"));
  tempMc->setY(num(tempMc, "vy"));
  draged = false;
  tempMc = nullptr;
  curMc = nullptr;
}

// ---------------------------------------------------------------------------
// Clock, pause and music.

void MainTimeline::timer_fun() {
  // The interval keeps ticking during a pause; only the count stands still.
  if (Var::Pause) return;
  timeCount += 1;
  // toInt drops the fraction: 125 seconds give 2 minutes and 5 seconds, shown as 02:05.
  min = Value(Value(timeCount / 60).toInt()).toString();
  sec = Value(Value(std::fmod(timeCount, 60)).toInt()).toString();
  if (min.size() < 2) min = "0" + min;
  if (sec.size() <= 1) sec = "0" + sec;
  child<flash::text::TextField>("time_txt")->setText(min + ":" + sec);
}

void MainTimeline::startMusic() {
  // A channel that still plays is stopped first, so the music never doubles.
  if (bgChannel) bgChannel->stop();
  // The high loop count keeps the music going for the whole play-through.
  bgChannel = bgSnd->play(1, 10000);
}

void MainTimeline::pause_fun(Event&) {
  if (Var::Pause) {
    Var::Pause = false;
    clip("pauseMc")->setVisible(false);
    // Pausing leaves soundStatus alone, so music the player had switched off stays off after the
    // pause.
    if (soundStatus == 1) {
      clip("mute")->gotoAndStop(Value(1));
      startMusic();
    }
  } else {
    Var::Pause = true;
    clip("pauseMc")->setVisible(true);
    clip("mute")->gotoAndStop(Value(2));
    flash::media::SoundMixer::stopAll();
  }
}

void MainTimeline::mute_fun(Event&) {
  if (soundStatus != 1) {
    soundStatus = 1;
    clip("mute")->gotoAndStop(Value(1));
    startMusic();
  } else {
    soundStatus = 0;
    // Silences whatever is playing now. Sound effects started later are still heard, since
    // playSound does not look at soundStatus.
    flash::media::SoundMixer::stopAll();
    clip("mute")->gotoAndStop(Value(2));
  }
}

// ---------------------------------------------------------------------------
// The end of the game.

void MainTimeline::gover_fun() {
  // Ends the play-through. The score falls as time passes: 300 seconds give 600000 / 300 = 2000.
  flash::media::SoundMixer::stopAll();
  flash::utils::clearInterval(static_cast<unsigned>(Value(timerInt).toInt()));
  // 0 seconds give an infinite quotient, which converts to a score of 0.
  Var::gameScore = Value(600000 / timeCount).toInt();
  mouse_enable_fun();
  // Set before the strip is emptied. An item still in flight then finds it in inv_fun1 and is
  // dropped instead of being added to the new list.
  gameEnd = true;
  removeAllFun();
  flash::ui::Mouse::show();
  goto_fun(Value("gover"));
}

void MainTimeline::removeAllFun() {
  auto s = stage();
  // The stage outlives the play frames, so the listeners Main added there have to be removed by
  // hand.
  s->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::stag_press_fun));
  s->removeEventListener(MouseEvent::MOUSE_UP, Listener(this, &MainTimeline::reles_event));
  s->removeEventListener(Event::MOUSE_LEAVE, Listener(this, &MainTimeline::leave_fun));
  s->removeEventListener(Event::ENTER_FRAME, Listener(this, &MainTimeline::eve_fun));
  for (size_t i = 1; i < invArr.size(); ++i) {
    auto item = invArr[i].as<MovieClip>();
    // Asks each item for its own parent, because one being dragged sits in the bar and not in the
    // strip.
    if (item && item->parent()) item->parent()->removeChild(item);
  }
  invArr = {Value("")};
}

void MainTimeline::goverBgFun() {
  child<flash::text::TextField>("score_txt")->setText(Value(Var::gameScore).toString());
  child<DisplayObject>("playAgain")->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::goto_again));
  child<DisplayObject>("moregames")->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::goto_links));
}

void MainTimeline::goto_again(Event&) {
  playSound("button");
  // Removed first, so a second press during the fade cannot restart the game again.
  child<DisplayObject>("playAgain")->removeEventListener(MouseEvent::MOUSE_DOWN,
                                                         Listener(this, &MainTimeline::goto_again));
  // Clears the puzzle flags before the title returns; the timeline's own variables are reset by
  // frame4.
  Var::resetVar();
  goto_fun(Value("start"));
}

}  // namespace Mossgate_fla
