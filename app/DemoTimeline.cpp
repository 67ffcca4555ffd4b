/*
 * Drives a three-frame clip with one script per frame, each of which stops the playhead, so only a
 * click, a timer or the back key moves it on. The constructor fetches the timeline from the symbol
 * registry, so installDemoLibrary() has to run first. The key listener sits on the application
 * object rather than on the clip, so it is added in rootConstruct() and taken off in the
 * destructor.
 */
#include "app/DemoTimeline.h"

#include "assets/Libraries.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Timers.h"

namespace mossgate::app {

using flash::Value;
using flash::display::MovieClip;
using flash::display::SymbolRegistry;
using flash::display::TimelineDef;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::MouseEvent;

namespace {

std::shared_ptr<const TimelineDef> demoTimeline() {
  auto def = SymbolRegistry::instance().timeline(DemoTimeline::kSymbol);
  if (!def) throw flash::Error("the demo symbol library is not installed (call installDemoLibrary() first)");
  return def;
}

}  // namespace

flash::library::LibraryInfo installDemoLibrary() {
  auto info = flash::library::LibraryLoader::load(mossgate::assets::demoLibrary());
  SymbolRegistry::instance().defineClass(DemoTimeline::kSymbol, [] { return std::make_shared<DemoTimeline>(); });
  return info;
}

DemoTimeline::DemoTimeline() : MovieClip(demoTimeline(), Deferred{}) {
  setDynamic("clicks", Value(0));
  // Frame scripts are numbered from 0, so index 1 is the frame labelled "middle".
  addFrameScript(0, [this] { frameStart(); });
  addFrameScript(1, [this] { frameMiddle(); });
  addFrameScript(2, [this] { frameEnd(); });
}

DemoTimeline::~DemoTimeline() {
  flash::desktop::NativeApplication::nativeApplication()->removeEventListener(
      KeyboardEvent::KEY_DOWN, Listener(this, &DemoTimeline::onKeyDown));
}

void DemoTimeline::rootConstruct() {
  flash::desktop::NativeApplication::nativeApplication()->addEventListener(
      KeyboardEvent::KEY_DOWN, Listener(this, &DemoTimeline::onKeyDown));
  MovieClip::rootConstruct();
}

void DemoTimeline::frameStart() {
  stop();
  // Coming back with the back key within kEndDelayMs of reaching "middle" would otherwise let the
  // pending timer pull the timeline on to "end".
  flash::utils::clearTimeout(endTimeout_);
  auto btn = child<MovieClip>("btn");
  btn->setButtonMode(true);
  btn->addEventListener(MouseEvent::CLICK, Listener(this, &DemoTimeline::onButtonClick));
}

void DemoTimeline::frameMiddle() {
  stop();
  // The timer holds a weak reference, so it neither keeps the clip alive nor touches it once it is
  // gone: lock() then gives null and nothing happens.
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  endTimeout_ = flash::utils::setTimeout(
      [self] {
        if (auto clip = std::dynamic_pointer_cast<MovieClip>(self.lock())) clip->gotoAndStop(Value("end"));
      },
      kEndDelayMs);
}

void DemoTimeline::frameEnd() { stop(); }

void DemoTimeline::onButtonClick(MouseEvent&) {
  setDynamic("clicks", Value(getDynamic("clicks").toNumber() + 1));
  gotoAndStop(Value("middle"));
}

void DemoTimeline::onKeyDown(KeyboardEvent& e) {
  if (e.keyCode != flash::ui::Keyboard::BACK) return;
  e.preventDefault();
  gotoAndStop(Value("start"));
}

}  // namespace mossgate::app
