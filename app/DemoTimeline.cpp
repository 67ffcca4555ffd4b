#include "app/DemoTimeline.h"

#include "platform/display/Shape.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Timers.h"

namespace mossgate::app {

using flash::Value;
using flash::display::MovieClip;
using flash::display::Placement;
using flash::display::Shape;
using flash::display::SymbolRegistry;
using flash::display::TimelineDef;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::MouseEvent;

namespace {

using flash::display::placeAt;

// A one-frame clip holding a single piece of art.
std::shared_ptr<TimelineDef> wrap(const std::string& name, const std::string& art) {
  auto def = std::make_shared<TimelineDef>();
  def->name = name;
  def->frames = {{placeAt(art, "", 1, 1, 0, 0)}};
  return def;
}

}  // namespace

std::shared_ptr<const TimelineDef> DemoTimeline::defineSymbols() {
  auto& lib = SymbolRegistry::instance();
  lib.defineClass("Demo_ButtonArt", [] {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(0x3a7d44);
    s->graphics().drawCircle(0, 0, 40);
    s->graphics().endFill();
    return s;
  });
  lib.defineClass("Demo_BoxArt", [] {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(0x8b5a2b);
    s->graphics().drawRect(0, 0, 80, 80);
    s->graphics().endFill();
    return s;
  });
  lib.defineTimeline("Demo_Button", wrap("Demo_Button", "Demo_ButtonArt"));
  lib.defineTimeline("Demo_Box", wrap("Demo_Box", "Demo_BoxArt"));

  auto main = std::make_shared<TimelineDef>();
  main->name = "Demo_Main";
  main->totalFrames = 3;
  main->labels = {{"start", 1}, {"middle", 2}, {"end", 3}};
  const Placement btn = placeAt("Demo_Button", "btn", 1, 1, 200, 240);
  const Placement box = placeAt("Demo_Box", "box", 2, 2, 460, 200);
  main->frames = {{btn, box}, {btn, box}, {box}};
  lib.defineTimeline("Demo_Main", main);
  return main;
}

DemoTimeline::DemoTimeline() : MovieClip(defineSymbols(), Deferred{}) {
  setDynamic("clicks", Value(0));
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
  flash::utils::clearTimeout(endTimeout_);
  auto btn = child<MovieClip>("btn");
  btn->setButtonMode(true);
  btn->addEventListener(MouseEvent::CLICK, Listener(this, &DemoTimeline::onButtonClick));
}

void DemoTimeline::frameMiddle() {
  stop();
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
