// The main timeline: its class table, constructor, frame scripts, the chain
// from the preloader to the first scene, the start of play and the links.
#include "game/MainTimeline.h"

#include "game/Var.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/LoaderInfo.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/MouseEvent.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundMixer.h"
#include "platform/net/URLRequest.h"
#include "platform/text/TextField.h"
#include "platform/utils/GetDefinitionByName.h"
#include "platform/utils/Timers.h"

namespace Mossgate_fla {

using flash::ClassBuilder;
using flash::ClassInfo;
using flash::Value;
using flash::display::DisplayObject;
using flash::display::MovieClip;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::text::TextField;

namespace {
// The publisher's pages; every link goes to the shell's more-games page instead.
constexpr const char* kSiteUrl = "https://www.quillhaven.com/";
constexpr const char* kWalkthroughUrl = "https://www.quillhaven.com/mossgate/walkthrough";
constexpr const char* kFacebookUrl = "https://www.facebook.com/quillhaven";
}  // namespace

// The table is built on the first call and kept in a static local. Symbol clips reach the
// operations by the quoted names, so a C++ member can be renamed freely, while a changed string
// breaks its callers.
ClassInfo& MainTimeline::classInfo() {
  using T = MainTimeline;
  static ClassInfo ci =
      ClassBuilder<T>("Mossgate_fla::MainTimeline", &MovieClip::classInfo())
          .field("addHolder_holderValue", &T::addHolder_holderValue)
          .field("addHolder_holderMap", &T::addHolder_holderMap)
          .prop("gameManager", &T::gameManagerValue)
          .field("loadStatus", &T::loadStatus)
          .field("addStatus", &T::addStatus)
          .field("pNum", &T::pNum)
          .field("percent", &T::percent)
          .field("soundStatus", &T::soundStatus)
          .field("timerInt", &T::timerInt)
          .field("timeCount", &T::timeCount)
          .field("min", &T::min)
          .field("sec", &T::sec)
          .field("availBgs", &T::availBgs)
          .field("totalBgs", &T::totalBgs)
          .field("bg1Array", &T::bg1Array)
          .field("bg2Array", &T::bg2Array)
          .field("bg3Array", &T::bg3Array)
          .field("speed", &T::speed)
          .field("moved", &T::moved)
          .field("draged", &T::draged)
          .field("objTouch", &T::objTouch)
          .field("gameEnd", &T::gameEnd)
          .field("a", &T::a)
          .rawMethod("invCount", [](T& t, const flash::ValueList&) { return Value(static_cast<double>(t.invArr.size()) - 1); })
          .rawMethod("invItem",
                     [](T& t, const flash::ValueList& args) {
                       // With no argument this reads index 0, the placeholder. An index at or past
                       // the end gives an empty Value, so a caller can walk the held items from 1
                       // to invCount, which leaves the placeholder out.
                       size_t i = args.empty() ? 0 : static_cast<size_t>(args[0].toNumber());
                       return i < t.invArr.size() ? t.invArr[i] : Value();
                     })
          .method("goto_fun", &T::goto_fun)
          .method("enable_fun", &T::enable_fun)
          .method("disable_fun", &T::disable_fun)
          .method("mouse_enable_fun", &T::mouse_enable_fun)
          .method("mouse_disable_fun", &T::mouse_disable_fun)
          .method("logo_over_fun", &T::logo_over_fun)
          .method("load_over_fun", &T::load_over_fun)
          .method("load_end_fun", &T::load_end_fun)
          .method("add_list_fun", &T::add_list_fun)
          .method("inv_fun", &T::inv_fun)
          .method("remove_inv_item", &T::remove_inv_item)
          .method("re_arrange_fun", &T::re_arrange_fun)
          .method("gover_fun", &T::gover_fun)
          .method("playSound", &T::playSound)
          .method("timer_fun", &T::timer_fun)
          .method("Main", &T::Main)
          .method("Init", &T::Init)
          .build();
  return ci;
}

// Only hands the timeline to MovieClip with the Deferred tag; the frame scripts wait for
// rootConstruct.
MainTimeline::MainTimeline()
    : MovieClip(flash::display::SymbolRegistry::instance().timeline(kSymbol), Deferred{}) {}

void MainTimeline::rootConstruct() {
  // The porting members run first, on the stage, before frame 1 exists.
  initShellHook();
  initUiHider();
  constructTimeline();
  // Script indexes count from 0 and frames from 1, so index 0 runs frame1.
  addFrameScript(0, [this] { frame1(); });
  addFrameScript(1, [this] { frame2(); });
  addFrameScript(2, [this] { frame3(); });
  addFrameScript(3, [this] { frame4(); });
  addFrameScript(4, [this] { frame5(); });
  addFrameScript(5, [this] { frame6(); });
  addFrameScript(6, [this] { frame7(); });
  // Frames 8 to 34 share one handler, at indexes 7 to 33. The frame number is captured by value
  // because the scripts run after the loop variable is gone.
  for (int f = 8; f <= 34; ++f) addFrameScript(f - 1, [this, f] { sceneFrame(f); });
  addFrameScript(34, [this] { frame35(); });
}

// ---------------------------------------------------------------------------
// Sounds.

void MainTimeline::playSound(const std::string& name) {
  auto make = flash::utils::getDefinitionByName(name);
  // The name is resolved at run time and may belong to a class that is not a sound. The cast then
  // gives null, and the call ends in a TypeError before anything plays.
  auto sound = std::dynamic_pointer_cast<flash::media::Sound>(make());
  if (!sound) throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + name + " to flash.media.Sound.", 1034);
  sound->play(1, 1);
}

// ---------------------------------------------------------------------------
// Frame 1: the preloader.

void MainTimeline::frame1() {
  stop();
  // The member starts as NaN. Without this reset NaN + 1 would stay NaN, the test pNum < 100 would
  // be false, and loading would finish on its first counted frame.
  pNum = 0;
  percent = 0;
  addStatus = false;
  loadStatus = false;
  loadBgFun();
}

void MainTimeline::loadBgFun() {
  child<TextField>("loader_txt")->setText(Value(percent).toString() + "%");
  auto loadbtn = clip("loadbtn");
  loadbtn->setVisible(false);
  loadbtn->setButtonMode(true);
  clip("loadbg")->addEventListener(MouseEvent::CLICK, Listener(this, &MainTimeline::loadLinks));
  stage()->addEventListener(Event::ENTER_FRAME, Listener(this, &MainTimeline::loading));
}

// Works in two phases: it waits until percent reaches 100, then adds 1 to pNum on each frame. The
// bar therefore takes 100 counted frames however fast the load was.
void MainTimeline::loading(Event&) {
  if (loadStatus) return;
  auto info = stage()->loaderInfo();
  percent = std::floor(info->bytesLoaded() / info->bytesTotal() * 100);
  if (percent < 100) return;
  pNum += 1;
  auto loadmc = clip("loadmc");
  // The bar clips are one frame ahead of the count: pNum 1 shows frame 2 and pNum 100 shows frame
  // 101.
  loadmc->child<MovieClip>("mc1")->gotoAndStop(Value(pNum + 1));
  loadmc->child<MovieClip>("mc2")->gotoAndStop(Value(pNum + 1));
  child<TextField>("loader_txt")->setText(Value(pNum).toString() + "%");
  if (pNum < 100) return;
  // The Listener is built anew here, so removal relies on it matching the one loadBgFun added by
  // object and method.
  stage()->removeEventListener(Event::ENTER_FRAME, Listener(this, &MainTimeline::loading));
  clip("loadg")->setVisible(false);
  clip("loadbtn")->setVisible(true);
  // This opens the gate in loadClicks, which does nothing while the flag is false.
  loadStatus = true;
  clip("logomc")->gotoAndPlay(Value(2));
}

void MainTimeline::logo_over_fun() {
  // Waits half a second, then moves on to the title. The null event is fine because loadClicks
  // does not look at its argument.
  flash::utils::setTimeout([](MainTimeline* t) { t->loadClicks(nullptr); }, 500, this);
}

void MainTimeline::loadClicks(Event*) {
  if (loadStatus) goto_fun(Value("start"));
}

// ---------------------------------------------------------------------------
// Frame 2: the title.

void MainTimeline::frame2() {
  stop();
  // 1 means music on. Init and pause_fun test it before they start the music, and mute_fun
  // switches it between 1 and 0.
  soundStatus = 1;
  // startMusic plays through this pointer, so it must be set before Init runs in a later frame.
  bgSnd = std::make_shared<bgsnd>();
  // The delay of 0 puts the button set-up after this frame script has returned.
  flash::utils::setTimeout([](MainTimeline* t) { t->startBgFun(); }, 0, this);
  child<DisplayObject>("moregames")->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::goto_links));
  // The web ad loader has nothing to show here: an empty object in the ad box,
  // which the UI hider keeps invisible anyway.
  ad = std::make_shared<flash::display::Sprite>();
  clip("adBox")->addChild(ad);
}

void MainTimeline::startBgFun() {
  clip("loadbtn")->gotoAndPlay(Value(2));
  auto playbtn = clip("playbtn");
  // The play button stays hidden until load_over_fun swaps it with loadbtn.
  playbtn->setVisible(false);
  playbtn->setButtonMode(true);
  playbtn->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::goto_play));
}

void MainTimeline::load_over_fun() {
  clip("playbtn")->setVisible(true);
  clip("loadbtn")->setVisible(false);
}

void MainTimeline::goto_play(Event&) {
  // Everything playing is stopped before the button sound starts; in the other order the click
  // would be cut off too.
  flash::media::SoundMixer::stopAll();
  load_end_fun();
  playSound("button");
  // Taken off at once, so a second press cannot start another change to the instructions.
  clip("playbtn")->removeEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::goto_play));
  goto_fun(Value("inst"));
}

void MainTimeline::load_end_fun() {
  // The flag lets the clean-up run once. A second run would look for an adBox that has already
  // been removed.
  if (addStatus) return;
  addStatus = true;
  clip("closebtn")->setVisible(false);
  removeChild(getChildByName("adBox"));
}

// ---------------------------------------------------------------------------
// Frame 3: the instructions.

void MainTimeline::frame3() {
  stop();
  child<DisplayObject>("nextbtn")->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::nexfuncc));
}

void MainTimeline::nexfuncc(Event&) {
  playSound("button");
  goto_fun(Value("init"));
}

// ---------------------------------------------------------------------------
// Frame 4: the start of a play-through.

void MainTimeline::frame4() {
  stop();
  timeCount = 0;
  availBgs = 0;
  totalBgs = 0;
  glow = std::make_shared<flash::filters::GlowFilter>(0xFFFFFF, 1, 7, 7, 3, 1, false, false);
  glowArr = {glow};
  speed = 0;
  moved = false;
  draged = false;
  gameEnd = false;
  objTouch = false;
  // The placeholder makes size() - 1 the number of held items, which is why loops over the list
  // start at 1.
  invArr = {Value("")};
  invMc1 = clip("invMc")->child<MovieClip>("mc");
  // Both timers have the same delay, and Main has to come first: through Init it sets availBgs,
  // which frame5 needs to mark the current room in the bar. With availBgs still 0, bgs_alp_fun
  // would touch no button.
  flash::utils::setTimeout([](MainTimeline* t) { t->Main(); }, 1, this);
  flash::utils::setTimeout([](MainTimeline* t) { t->gotoAndStop(Value("p1")); }, 1, this);
  // Each list holds the scenes that belong to one room, after a placeholder at index 0. frame5 to
  // frame7 arm the hotspots from them and goto_back_fun finds the way back with them, so they must
  // agree with kRoom in sceneFrame. Scene 13 has to stay last in the first list, because frame5
  // treats the last entry apart.
  bg1Array = Value::array({Value(""), 5, 6, 8, 10, 12, 19, 20, 21, 26, 28, 13});
  bg2Array = Value::array({Value(""), 7, 11, 14, 17, 22, 25});
  bg3Array = Value::array({Value(""), 4, 9, 15, 23, 24, 27, 30});
}

void MainTimeline::Main() {
  Init();
  invMc1->setX(0);
  // On the strip, vx is the scroll position it is heading for; eve_fun eases x towards it. It must
  // hold a number before the ENTER_FRAME listener below is added.
  invMc1->setProperty("vx", Value(0));
  auto invMc = clip("invMc");
  maskStrip(*invMc);
  auto lbtn = invMc->child<MovieClip>("Lbtn");
  auto rbtn = invMc->child<MovieClip>("Rbtn");
  // over_fun multiplies dir by 10, so the left button scrolls by -10 and the right one by +10 per
  // frame.
  lbtn->setProperty("dir", Value(-1));
  rbtn->setProperty("dir", Value(1));
  for (auto& b : {lbtn, rbtn}) {
    b->setButtonMode(true);
    b->addEventListener(MouseEvent::ROLL_OVER, Listener(this, &MainTimeline::over_fun));
    b->addEventListener(MouseEvent::ROLL_OUT, Listener(this, &MainTimeline::out_fun));
  }
  // The clip is hidden but still in use: its current frame records the pointer state that eve_fun,
  // stag_press_fun, press_fun and reles_fun read and change.
  clip("hand")->setVisible(false);
  auto s = stage();
  // These four sit on the stage so that a release or a leaving pointer is noticed wherever it
  // happens. removeAllFun has to take off the same four.
  s->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::stag_press_fun));
  s->addEventListener(MouseEvent::MOUSE_UP, Listener(this, &MainTimeline::reles_event));
  s->addEventListener(Event::MOUSE_LEAVE, Listener(this, &MainTimeline::leave_fun));
  s->addEventListener(Event::ENTER_FRAME, Listener(this, &MainTimeline::eve_fun));
}

// The strip shows its six slots and nothing else: what scrolls beyond them
// is neither drawn nor touched, also where the screen shows more than the
// stage beside the bar. The mask is the strip's window in the bar (x 75 to
// 625 under the end pieces, the bar's lower band).
void MainTimeline::maskStrip(MovieClip& invMc) {
  constexpr const char* kName = "stripMask";
  // The lookup by name lets a later play-through reuse the mask instead of adding another.
  auto mask = std::dynamic_pointer_cast<flash::display::Shape>(invMc.getChildByName(kName));
  if (!mask) {
    mask = std::make_shared<flash::display::Shape>();
    mask->setName(kName);
    mask->graphics().beginFill(0x000000, 1);
    // Slots are 100 apart and items 50 wide, so six of them span 5 * 100 + 50 = 550.
    mask->graphics().drawRect(75, 417, 550, 63);
    mask->graphics().endFill();
    // The mask goes into the bar and not into the strip itself, so it stays in place while the
    // strip scrolls beneath it.
    invMc.addChild(mask);
  }
  invMc1->setMask(mask);
}

void MainTimeline::Init() {
  clip("pauseMc")->setVisible(false);
  if (soundStatus == 1) {
    startMusic();
    clip("mute")->gotoAndStop(Value(1));
  } else {
    clip("mute")->gotoAndStop(Value(2));
  }
  // The id is kept because gover_fun needs it to stop the clock. One tick a second makes timeCount
  // a number of seconds.
  timerInt = flash::utils::setInterval([](MainTimeline* t) { t->timer_fun(); }, 1000, this);
  clip("back_btn")->addEventListener(MouseEvent::CLICK, Listener(this, &MainTimeline::goto_back_fun));
  clip("mute")->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::mute_fun));
  clip("faceBtn")->addEventListener(MouseEvent::CLICK, Listener(this, &MainTimeline::goto_fb_fun));
  clip("walkthrough")->addEventListener(MouseEvent::CLICK, Listener(this, &MainTimeline::goto_walk_fun));
  clip("pauseBtn")->addEventListener(MouseEvent::CLICK, Listener(this, &MainTimeline::pause_fun));
  // The button on the pause panel and the one in the bar share a handler, since pause_fun is a
  // toggle.
  clip("pauseMc")->child<DisplayObject>("btn")->addEventListener(MouseEvent::CLICK,
                                                                 Listener(this, &MainTimeline::pause_fun));
  main_bgs_fun();
}

// ---------------------------------------------------------------------------
// Frames 5 … 34: the scenes.

void MainTimeline::armHotspot(int scene, bool buttonMode) {
  // The clip's name carries the scene number: pMc12 leads to p12. bgs_fun cuts the number back out
  // of the name and takes the listener off, so each visit to a room has to arm its hotspots again.
  auto spot = clip("pMc" + std::to_string(scene));
  if (buttonMode) spot->setButtonMode(true);
  spot->addEventListener(MouseEvent::MOUSE_DOWN, Listener(this, &MainTimeline::bgs_fun));
}

void MainTimeline::frame5() {
  stop();
  bgs_alp_fun(1);
  clip("back_btn")->setVisible(false);
  // Stops one short of the end, which leaves out scene 13.
  for (a = Value(1); a.toNumber() < static_cast<double>(bg1Array.length()) - 1; a = Value(a.toNumber() + 1))
    armHotspot(static_cast<int>(bg1Array.at(static_cast<size_t>(a.toNumber())).toNumber()), true);
  // Scene 13 opens only after the lens has been dropped on its hotspot, and it shows no button
  // cursor.
  if (Var::lensHitted) armHotspot(13, false);
  // The stick is also drawn in this room view, so it has to disappear here once it is in the
  // strip.
  if (Var::stickTaken) clip("sti")->setVisible(false);
}

void MainTimeline::frame6() {
  stop();
  bgs_alp_fun(2);
  clip("back_btn")->setVisible(false);
  // Unlike in frame5, the whole list is armed; no scene of this room is held back.
  for (a = Value(1); a.toNumber() < static_cast<double>(bg2Array.length()); a = Value(a.toNumber() + 1))
    armHotspot(static_cast<int>(bg2Array.at(static_cast<size_t>(a.toNumber())).toNumber()), true);
}

void MainTimeline::frame7() {
  stop();
  bgs_alp_fun(3);
  clip("back_btn")->setVisible(false);
  for (a = Value(1); a.toNumber() < static_cast<double>(bg3Array.length()); a = Value(a.toNumber() + 1))
    armHotspot(static_cast<int>(bg3Array.at(static_cast<size_t>(a.toNumber())).toNumber()), true);
}

void MainTimeline::sceneFrame(int frame) {
  // Room of each scene p4 … p30; 0 marks the close-ups.
  static constexpr int kRoom[31] = {0, 0, 0, 0, 3, 1, 1, 2, 1, 3, 1, 2, 1, 1, 2, 3, 0,
                                    2, 0, 1, 1, 1, 2, 3, 3, 2, 1, 3, 1, 0, 3};
  // Frame 8 is scene 4 and frame 34 is scene 30, so the index stays inside the table's 31 entries.
  const int scene = frame - 4;
  stop();
  if (const int room = kRoom[scene]; room != 0) {
    bgs_alp_fun(room);
    clip("back_btn")->setVisible(true);
  } else {
    // The close-ups 16, 18 and 29 belong to no room. The whole bar is switched off, and the way
    // out is the close button instead of the back button.
    bgs_vis_fun();
    clip("back_btn")->setVisible(false);
    auto closebtn = clip("closebtn");
    closebtn->setVisible(true);
    closebtn->addEventListener(MouseEvent::CLICK, Listener(this, &MainTimeline::close_fun));
  }
  switch (scene) {
    // Visiting these scenes is what sets the flags; nothing has to be clicked.
    case 4: Var::symbolSeen = true; break;
    case 6: add_list_fun(clip("stick")); break;
    case 8: Var::numberSeen = true; break;
    case 20: Var::fourSeen = true; break;
    case 21: Var::oneSeen = true; break;
    case 22: Var::eightSeen = true; break;
    case 23: Var::threeSeen = true; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Links: every one goes to the shell's more-games page.

void MainTimeline::loadLinks(Event&) { flash::net::navigateToURL3(flash::net::URLRequest::make(kSiteUrl), "_blank"); }
void MainTimeline::goto_links(Event&) { flash::net::navigateToURL3(flash::net::URLRequest::make(kSiteUrl), "_blank"); }
void MainTimeline::goto_walk_fun(Event&) {
  flash::net::navigateToURL3(flash::net::URLRequest::make(kWalkthroughUrl), "_blank");
}
void MainTimeline::goto_fb_fun(Event&) {
  flash::net::navigateToURL3(flash::net::URLRequest::make(kFacebookUrl), "_blank");
}

// ---------------------------------------------------------------------------
// Frame 35: game over.

void MainTimeline::frame35() {
  stop();
  flash::media::SoundMixer::stopAll();
  // The score text and the buttons are wired up a moment later, once this script has returned.
  flash::utils::setTimeout([](MainTimeline* t) { t->goverBgFun(); }, 1, this);
}

}  // namespace Mossgate_fla
