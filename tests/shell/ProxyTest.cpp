/*
 * Drives path look-ups, polling proxies and configured descriptors against a small display tree
 * and a simulated player clock. UIFinder turns a path into one display object; a UIProxy repeats
 * that look-up on frames and applies properties, calls and events to what it finds;
 * ProxyDescriptors builds such proxies from the list held in GameConfig. Tests follow the same
 * path: build the tree, set the descriptors or make a proxy, start it, move time with runFrames()
 * or advance(), then inspect the clips and the logs. The player, hooks, services and config are
 * shared by the whole process, so the fixture resets them around each round, and tests that loop
 * over cases run that reset themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/events/MouseEvent.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/proxy/ProxyDescriptors.h"
#include "shell/proxy/UIFinder.h"
#include "shell/proxy/UIProxy.h"
#include "shell/proxy/UIProxyEvent.h"
#include "tests/game/GameFixture.h"
#include "tests/runtime/TimelineFixture.h"
#include "tests/support/SharedConstants.h"

using flash::Value;
using flash::display::DisplayObject;
using flash::display::DisplayObjectPtr;
using flash::display::MovieClip;
using flash::display::Shape;
using flash::display::SimpleButton;
using flash::display::Sprite;
using flash::display::SymbolRegistry;
using flash::events::Event;
using flash::events::EventPhase;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::runtime::Player;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameManager;
using quillhaven::core::GameOpenAPI;
using quillhaven::core::GameSystemManager;
using quillhaven::core::GameUtils;
using quillhaven::core::ProxyDescriptors;
using quillhaven::core::ShellHooks;
using quillhaven::core::TimerUtil;
using quillhaven::core::UIFinder;
using quillhaven::core::UIProxy;
using quillhaven::core::UIProxyEvent;
using namespace testing_timeline;
namespace fs = std::filesystem;

namespace {

using mossgate::testing::kDay;
// Fixed wall time in milliseconds. Reference dates are set as offsets from it, so a date's age in
// days doesn't depend on when the tests run.
constexpr double kWall = 1.7e12;

// A clip of an authored class, for class-name steps.
class LogoBanner : public MovieClip {
  FLASH_CLASS()
};

}  // namespace

flash::ClassInfo& LogoBanner::classInfo() {
  // The package in the name gives the finder cases a short, a dotted and a qualified form to
  // match. The link to MovieClip's class info lets a step that names the superclass find this clip
  // too.
  static flash::ClassInfo ci = flash::ClassBuilder<LogoBanner>("game.art::LogoBanner", &MovieClip::classInfo()).build();
  return ci;
}

namespace {

// The object has a name but no parent; the caller adds it, and the order of adding decides its
// child index.
template <class T = Sprite>
std::shared_ptr<T> named(const std::string& name) {
  auto d = std::make_shared<T>();
  d->setName(name);
  return d;
}

Value path(std::initializer_list<Value> steps) { return Value::array(flash::ValueList(steps)); }

// The service lambdas capture this fixture, so they must not be called once it is gone; TearDown()
// therefore resets GameOpenAPI and GameUtils.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's storage. The
    // folder is removed first in case an earlier process with the same id left one behind.
    dir = fs::temp_directory_path() / ("mossgate-proxy-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    flash::storage::DataDirectory::set(dir);
    Player::instance().reset();
    events.clear();
    commands.clear();
    TimerUtil::reset();
    ShellHooks::reset();
    ProxyDescriptors::reset();
    GameOpenAPI::reset();
    GameOpenAPI::resetServices();
    GameUtils::reset();
    // Tests supply their own descriptors, so no record is loaded; TearDown() switches back to the
    // embedded one.
    GameConfig::useNoRecord();
    GameInfo::reset();
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
    // Read after the player's reset, so that it can't be a stage left from the previous round.
    GameInfo::stage = Player::instance().stage();
    GameInfo::versionNumber = Value("1.0");
    // A constant: advancing the player doesn't age the reference date below.
    GameManager::clock = [] { return kWall; };
    // Thirty days is well past the first days in which "moregame" clips stay hidden, so that
    // action works as a button unless a test sets a later date.
    GameConfig::instance().referenceDate = std::make_shared<flash::Date>(kWall - 30 * kDay);

    // What the command interface passes on.
    GameOpenAPI::services.showInterstitialAd = [this] { commands.push_back("interstitial"); };
    GameOpenAPI::services.showVideoAd = [this] { commands.push_back("video"); };
    GameOpenAPI::services.setStoreLogoShown = [this](bool shown) { commands.push_back(shown ? "logo on" : "logo off"); };
    GameUtils::Services::openMoreGamesPage = [this] {
      commands.push_back("more games");
      return true;
    };

    auto& reg = SymbolRegistry::instance();
    reg.defineTimeline("ProxyTest.Door", timeline({{}}));
    // Frames 1 and 4 without the door, 2 and 3 with it.
    reg.defineTimeline("ProxyTest.Scene", timeline({{},
                                                    {placeAt("ProxyTest.Door", "door", 1)},
                                                    {placeAt("ProxyTest.Door", "door", 1)},
                                                    {}}));
    // Eight frames leave room to step from 2 to 5 and put a target such as 99 out of range.
    reg.defineTimeline("ProxyTest.Eight", timeline({{}, {}, {}, {}, {}, {}, {}, {}}));
  }
  // Looping tests call this and then SetUp() for each case, and gtest calls it once more at the
  // end. Clips made before such a call belong to the old round, because SetUp() makes a new root.
  void TearDown() override {
    ProxyDescriptors::reset();
    GameSystemManager::reset();
    ShellHooks::reset();
    GameOpenAPI::reset();
    GameOpenAPI::resetServices();
    GameUtils::reset();
    GameManager::clock = nullptr;
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    TimerUtil::reset();
    Player::instance().reset();
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }

  // The scene clip with the door on frames 2 and 3, stopped on `frame`.
  std::shared_ptr<MovieClip> scene(int frame = 1) {
    auto s = std::make_shared<MovieClip>(SymbolRegistry::instance().timeline("ProxyTest.Scene"));
    s->setName("scene");
    root->addChild(s);
    // Stopped on purpose: the door then appears or goes when the test moves the scene, not because
    // player frames pass.
    s->gotoAndStop(Value(frame));
    return s;
  }
  // The clip is stopped, so a later change of its current frame comes from the code under test. It
  // isn't added to a parent here.
  std::shared_ptr<MovieClip> clip(const std::string& name, const char* symbol = "ProxyTest.Door") {
    auto c = std::make_shared<MovieClip>(SymbolRegistry::instance().timeline(symbol));
    c->setName(name);
    c->stop();
    return c;
  }
  // Logs a proxy's two events with the clock's time.
  void record(UIProxy& proxy) {
    // Both types go into one log, which keeps their order for the tests that compare the whole
    // list or its last entry. The entry is the type alone; the listener also checks that the event
    // neither bubbles nor can be cancelled and that its target is the proxy.
    for (const char* type : {UIProxyEvent::UI_TARGETED, UIProxyEvent::UI_UNTARGETED})
      proxy.addEventListener(type, Listener::withToken(this, [this](Event& e) {
                               events.push_back(e.type());
                               EXPECT_FALSE(e.bubbles());
                               EXPECT_FALSE(e.cancelable());
                               EXPECT_TRUE(std::dynamic_pointer_cast<UIProxy>(e.targetObject()));
                             }));
  }
  size_t count(const std::string& type) const { return std::count(events.begin(), events.end(), type); }
  size_t commandCount(const std::string& c) const { return std::count(commands.begin(), commands.end(), c); }
  // Call this before setUp(), which reads the list and also writes defaults such as "times" back
  // into the same records.
  void setDescriptors(Value descriptors) { GameConfig::instance().proxyDescriptors = std::move(descriptors); }
  // Not gtest's SetUp(), which differs in one letter's case. The proxies it creates are already
  // started, so a test just runs frames afterwards.
  std::shared_ptr<ProxyDescriptors> setUp() {
    auto p = std::make_shared<ProxyDescriptors>(*root);
    p->setUpProxies();
    return p;
  }
  // Dispatches straight at the target, with no mouse position or hit area involved. A press
  // therefore also reaches a hidden clip, which the "moregame" test uses to show that nothing is
  // sent.
  static void press(const DisplayObjectPtr& target, const char* type) {
    target->dispatchEvent(std::make_shared<MouseEvent>(type, true, false));
  }

  fs::path dir;
  std::shared_ptr<MovieClip> root;
  std::vector<std::string> events;
  std::vector<std::string> commands;
};

// ---- UIFinder ----

TEST_F(ProxyTest, FinderResolvesEveryKindOfStep) {
  // The indices in the cases come from this tree: root holds panel 0, button 1, intro 2 and slot
  // 3; panel holds a 0, btn 1 and c 2. Order matters where several children match: "MovieClip"
  // fits intro and slot, and the lower index wins.
  auto panel = named("panel");
  auto a = named<Shape>("a");
  auto btn = named("btn");
  auto c = named<Shape>("c");
  panel->addChild(a);
  panel->addChild(btn);
  panel->addChild(c);
  auto button = std::make_shared<SimpleButton>();
  button->setName("plainButton");
  auto intro = named<LogoBanner>("intro");
  auto slot = named<MovieClip>("slot");
  // The fraction separates the two number comparisons: a filter value of 30 matches as an int,
  // 30.4 matches exactly, and 30.5 matches neither way.
  slot->setX(30.4);
  slot->setDynamic("kind", Value("door"));
  for (const DisplayObjectPtr& d : std::vector<DisplayObjectPtr>{panel, button, intro, slot}) root->addChild(d);
  auto stage = Player::instance().stage();

  // A nullptr result means the whole path fails, even when its first steps succeed: panel then
  // "missing" must not give panel. In the "/interactive/" case panel comes first and also descends
  // from InteractiveObject, but through DisplayObjectContainer; button is expected because
  // InteractiveObject is its direct superclass.
  struct Case {
    const char* what;
    DisplayObjectPtr from;
    Value path;
    DisplayObjectPtr expected;
  } cases[] = {
      {"index then name", root, path({0, "btn"}), btn},
      {"name then index", root, path({"panel", 2}), c},
      {"empty path: the root", root, path({}), root},
      {"own display property", root, path({0, "btn", "parent"}), panel},
      {"stage from the stage", stage, path({"stage"}), stage},
      {"stage then on", stage, path({"stage", 0, "panel"}), panel},
      {"stage from the root", root, path({"stage", 0, "slot"}), slot},
      {"short class name", root, path({"LogoBanner"}), intro},
      {"dotted class name", root, path({"game.art.LogoBanner"}), intro},
      {"qualified class name", root, path({"game.art::LogoBanner"}), intro},
      {"superclass name", root, path({"MovieClip"}), intro},
      {"platform class name", root, path({"Sprite"}), panel},
      {"pattern on a class name, any case", root, path({"/^logo/"}), intro},
      {"pattern on a name, any case", root, path({"/^PANEL$/"}), panel},
      {"pattern on a superclass", root, path({"/interactive/"}), button},
      {"filter: dotted class", root, path({Value::object({{"clazz", "flash.display.SimpleButton"}})}), button},
      {"filter: qualified class", root, path({Value::object({{"clazz", "flash.display::SimpleButton"}})}), button},
      {"filter: empty matches the first child", root, path({Value::object()}), panel},
      {"filter: child index", root, path({Value::object({{"childIndex", 3}})}), slot},
      {"filter: child index as text", root, path({Value::object({{"childIndex", "2"}})}), intro},
      {"filter: int compares as int", root, path({Value::object({{"x", 30}})}), slot},
      {"filter: number compares exactly", root, path({Value::object({{"x", 30.4}})}), slot},
      {"filter: dynamic property", root, path({Value::object({{"kind", "door"}})}), slot},
      {"filter: every member must match", root, path({Value::object({{"kind", "door"}, {"childIndex", 2}})}),
       nullptr},
      {"filter: other number", root, path({Value::object({{"x", 30.5}})}), nullptr},
      {"missing last step is not the parent", root, path({"panel", "missing"}), nullptr},
      {"index out of range", root, path({"panel", 7}), nullptr},
      {"negative index", root, path({-1}), nullptr},
      {"below an object without children", root, path({"panel", "a", 0}), nullptr},
      {"own property that is not a display object", root, path({"x"}), nullptr},
      {"number with a fraction", root, path({1.5}), nullptr},
      {"Boolean step", root, path({true}), nullptr},
      {"null step", root, path({Value::null()}), nullptr},
      {"array step", root, path({path({"panel"})}), nullptr},
      {"pattern the engine rejects", root, path({"/[/"}), nullptr},
      {"two slashes are a name, not a pattern", root, path({"//"}), nullptr},
      {"path that is not an array", root, Value("panel"), nullptr},
      {"no root", nullptr, path({"panel"}), nullptr},
      {"root without children, empty path", a, path({}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares pointers, so the very same object must come back, not one that merely has the same
    // name.
    EXPECT_EQ(UIFinder::findByPath(c.from, c.path), c.expected);
  }
}

TEST_F(ProxyTest, PatternStepsAreCompiledOnceAndReused) {
  root->addChild(named<LogoBanner>("intro"));
  // Just the rise above this value is checked, so patterns compiled by other tests don't matter.
  const uint64_t before = UIFinder::patternsCompiled();
  // The three numbers are times, delay and interval: -1 for no limit on finds, no delay, and 0 for
  // a look-up on each frame. The pattern is compiled here in the constructor, before start(), and
  // the filter step adds nothing to the count.
  auto proxy = std::make_shared<UIProxy>(root, path({"/^logo/", Value::object()}), -1, 0, 0);
  EXPECT_EQ(UIFinder::patternsCompiled(), before + 1);
  root->getChildByName("intro");
  // The empty filter takes intro's first child; without a child there the second step would find
  // nothing.
  std::static_pointer_cast<MovieClip>(root->getChildByName("intro"))->addChild(named("inner"));
  record(*proxy);
  proxy->start();
  Player::instance().runFrames(10);
  // Ten frames give ten events although the object found stays the same: the event reports each
  // successful look-up, not a change.
  EXPECT_EQ(count(UIProxyEvent::UI_TARGETED), 10u);
  EXPECT_EQ(proxy->ui()->name(), "inner");
  EXPECT_EQ(UIFinder::patternsCompiled(), before + 1);
}

// ---- UIProxy ----

TEST_F(ProxyTest, TargetedAndUntargetedFollowTheFrames) {
  auto s = scene(1);
  auto proxy = std::make_shared<UIProxy>(root, path({"scene", "door"}), -1, 0, 100);
  record(*proxy);
  proxy->start();
  Player::instance().runFrames(1);  // interval 100 but the first look-up is on the first frame
  // A look-up that finds nothing is reported as well, even when nothing had been found before.
  ASSERT_EQ(events, (std::vector<std::string>{UIProxyEvent::UI_UNTARGETED}));
  EXPECT_FALSE(proxy->ui());

  s->gotoAndStop(Value(2));
  events.clear();
  // Longer than the 100 ms interval, so at least one look-up falls into the window. There may be
  // more than one, hence the check on the last event.
  Player::instance().advance(150);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), UIProxyEvent::UI_TARGETED);
  EXPECT_EQ(proxy->ui(), s->getChildByName("door"));

  // Frame 3 keeps the same door; frame 4 has none.
  s->gotoAndStop(Value(3));
  Player::instance().advance(150);
  EXPECT_EQ(events.back(), UIProxyEvent::UI_TARGETED);
  s->gotoAndStop(Value(4));
  events.clear();
  Player::instance().advance(150);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), UIProxyEvent::UI_UNTARGETED);
  EXPECT_FALSE(proxy->ui());
  // With no limit, finds aren't counted down and -1 stays -1.
  EXPECT_EQ(proxy->times(), -1);

  // About one look-up per 100 ms, not one per frame.
  events.clear();
  Player::instance().advance(1000);
  // Nominally 1000 / 100 = 10 look-ups. The range allows for look-ups that happen on frames rather
  // than exactly at each 100 ms mark.
  EXPECT_GE(events.size(), 8u);
  EXPECT_LE(events.size(), 11u);
}

TEST_F(ProxyTest, FindsAreCountedDownAndEndPolling) {
  // Zero doesn't switch a proxy off: it finds once and ends, just like 1. With 3, frames one to
  // three use up the finds; with -1 the proxy finds on the 5 frames before the gap and the 4 after
  // it, 9 in total.
  struct Case {
    int times;
    size_t expectedFinds;  // over 10 frames, 9 of them with the clip there
    bool stillPolling;
  } cases[] = {{1, 1, false}, {0, 1, false}, {3, 3, false}, {-1, 9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times);
    TearDown();
    SetUp();
    auto door = clip("door");
    root->addChild(door);
    int calls = 0;
    door->setDynamic("ping", Value::function("ping", [&](const flash::ValueList&) {
                       ++calls;
                       return Value();
                     }));
    auto proxy = std::make_shared<UIProxy>(root, path({"door"}), c.times, 0, 0);
    // Null arguments stand for a call without arguments.
    proxy->setCall("ping", Value::null());
    record(*proxy);
    // Watches the proxy's lifetime without extending it.
    std::weak_ptr<UIProxy> weak = proxy;
    proxy->start();
    proxy.reset();  // the ticker keeps a started proxy
    Player::instance().runFrames(5);
    // Gone and back: a proxy that has used its finds stays silent.
    root->removeChild(door);
    Player::instance().runFrames(1);
    root->addChild(door);
    Player::instance().runFrames(4);
    EXPECT_EQ(count(UIProxyEvent::UI_TARGETED), c.expectedFinds);
    // The call is made once per find, in step with the event, not once per proxy.
    EXPECT_EQ(static_cast<size_t>(calls), c.expectedFinds);
    // A proxy that has used up its finds is released by the ticker, and as nothing else holds it,
    // it is destroyed.
    EXPECT_EQ(weak.expired(), !c.stillPolling);
  }
}

// The values are written at each find whether or not they are already set. That is what overrides
// a game that shows the clip again; a proxy limited to one find would leave the clip visible.
TEST_F(ProxyTest, UnlimitedPropertiesAreAssignedAgainAtEveryLookUp) {
  auto door = clip("door");
  root->addChild(door);
  auto proxy = std::make_shared<UIProxy>(root, path({"door"}), -1, 0, 100);
  proxy->setTargetProperty("visible", false);
  proxy->setTargetProperty("alpha", 0.5);
  proxy->start();
  Player::instance().runFrames(1);
  EXPECT_FALSE(door->visible());
  EXPECT_EQ(door->alpha(), 0.5);
  door->setVisible(true);  // the game shows it again
  Player::instance().advance(150);
  EXPECT_FALSE(door->visible());
}

TEST_F(ProxyTest, DelayedApplicationAndEventsRunOnTheClock) {
  auto door = clip("door");
  root->addChild(door);
  std::vector<double> clicks;
  // Listening on the root while the event is sent to the door shows that it really bubbles through
  // the tree.
  root->addEventListener(MouseEvent::CLICK, Listener::withToken(this, [&](Event& e) {
                           EXPECT_EQ(e.eventPhase(), EventPhase::BUBBLING_PHASE);
                           clicks.push_back(Player::instance().now());
                         }));
  auto proxy = std::make_shared<UIProxy>(root, path({"door"}), 1, 500, 0);
  proxy->setTargetProperty("alpha", 0.25);
  // The event delay has a lower limit of 200 ms, so the 50 given here is raised. It counts from
  // the delayed application: 500 + 200 = 700 ms after the find.
  proxy->setEvent(std::make_shared<MouseEvent>(MouseEvent::CLICK, true, false), 50);
  EXPECT_EQ(proxy->eventDelay(), 200);
  proxy->start();
  std::weak_ptr<UIProxy> weak = proxy;
  proxy.reset();
  Player::instance().runFrames(1);
  const double foundAt = Player::instance().now();
  EXPECT_EQ(door->alpha(), 1);  // not yet
  // 480 ms is just short of the 500 ms delay. The 40 ms further down bring the total to 520, past
  // the application but still before the event.
  Player::instance().advance(480);
  EXPECT_EQ(door->alpha(), 1);
  EXPECT_FALSE(weak.expired());  // the pending application keeps it
  Player::instance().advance(40);
  EXPECT_EQ(door->alpha(), 0.25);
  EXPECT_TRUE(clicks.empty());
  Player::instance().advance(300);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_GE(clicks[0] - foundAt, 700);
  // The 40 ms of slack cover timers that fire on a later frame than their exact due time.
  EXPECT_LT(clicks[0] - foundAt, 740);
  Player::instance().advance(1000);
  // The single find sent a single click, and with nothing pending any more the proxy is gone.
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_TRUE(weak.expired());
}

TEST_F(ProxyTest, CallsReachMethodsOfTheClipOnly) {
  auto mc = clip("mc", "ProxyTest.Eight");
  auto sprite = named("sprite");
  root->addChild(mc);
  root->addChild(sprite);
  flash::ValueList received;
  mc->setDynamic("report", Value::function("report", [&](const flash::ValueList& args) {
                   received = args;
                   return Value();
                 }));
  // The second, third and fourth cases name a target or member that can't be called. They must do
  // nothing at all, which the empty error log at the end confirms.
  struct Case {
    DisplayObjectPtr target;
    const char* name;
    Value args;
  } cases[] = {
      {mc, "gotoAndPlay", path({3})},
      {sprite, "gotoAndPlay", path({3})},  // not a clip: nothing
      {mc, "x", path({})},                  // not a function: nothing
      {mc, "noSuchMethod", Value::null()},
      {mc, "report", path({"a", 2})},
  };
  for (const auto& c : cases) {
    // A separate proxy with one find for each case. The variable ends with the loop body, so from
    // then on the started proxies are kept by the ticker, and one frame serves them all.
    auto proxy = std::make_shared<UIProxy>(root, path({c.target->name()}), 1, 0, 0);
    proxy->setCall(c.name, c.args);
    proxy->start();
  }
  Player::instance().runFrames(1);
  // Still 3 after the frame that made the call: the clip starts playing on from there with a later
  // frame.
  EXPECT_EQ(mc->currentFrame(), 3);
  EXPECT_TRUE(mc->isPlaying());
  EXPECT_EQ(mc->x(), 0);
  // The arguments arrive as separate values in their order, not as one array.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].toString(), "a");
  EXPECT_EQ(received[1].toNumber(), 2);
  EXPECT_TRUE(Player::instance().uncaughtLog().empty());
}

TEST_F(ProxyTest, ErrorsOfTheClipsCodeGoToTheUncaughtErrorHandling) {
  auto door = clip("door");
  root->addChild(door);
  door->setDynamic("boom", Value::function("boom", [](const flash::ValueList&) -> Value {
                     throw flash::TypeError("boom");
                   }));
  auto proxy = std::make_shared<UIProxy>(root, path({"door"}), -1, 0, 0);
  proxy->setCall("boom", Value::null());
  proxy->start();
  Player::instance().runFrames(2);
  // Two frames give two entries: an error in the clip's function neither escapes the player nor
  // ends the polling.
  ASSERT_EQ(Player::instance().uncaughtLog().size(), 2u);
  EXPECT_NE(Player::instance().uncaughtLog()[0].find("boom"), std::string::npos);
}

TEST_F(ProxyTest, StopEndsPollingAndForwardGoesToTheFoundObject) {
  auto door = clip("door");
  root->addChild(door);
  int pressed = 0;
  door->addEventListener(MouseEvent::MOUSE_DOWN, Listener::withToken(this, [&](Event&) { ++pressed; }));
  auto proxy = std::make_shared<UIProxy>(root, path({"door"}), -1, 0, 0);
  record(*proxy);
  // Without a found object the event is dropped; it isn't kept for a later find, as the count of 1
  // after the next forward shows.
  proxy->forwardEvent(MouseEvent(MouseEvent::MOUSE_DOWN));  // nothing found yet
  EXPECT_EQ(pressed, 0);
  proxy->start();
  Player::instance().runFrames(2);
  proxy->forwardEvent(MouseEvent(MouseEvent::MOUSE_DOWN));
  EXPECT_EQ(pressed, 1);
  proxy->stop();
  // Stopping also clears the search root, so the proxy no longer refers to the tree through it.
  EXPECT_FALSE(proxy->searchRoot());
  events.clear();
  Player::instance().runFrames(3);
  EXPECT_TRUE(events.empty());
}

// ---- Descriptors ----

TEST_F(ProxyTest, DescriptorRecipesAreAppliedAsConfigured) {
  auto door = clip("door");
  auto mc = clip("mc", "ProxyTest.Eight");
  root->addChild(door);
  root->addChild(mc);
  auto overlay = named("overlay");
  // The overlay is a child of the stage beside the root, so a search from the root's own children
  // can't reach it. Its descriptor begins with "stage", and that proxy then searches from the
  // stage.
  Player::instance().stage()->addChild(overlay);
  std::vector<std::string> clicks;
  door->addEventListener(MouseEvent::CLICK, Listener::withToken(this, [&](Event& e) {
                           clicks.push_back(e.type());
                           EXPECT_TRUE(e.bubbles());
                         }));
  // One recipe each for properties, a call with parameters, an event, and a path from the stage.
  // None of them sets "times", so the default of one find applies.
  setDescriptors(Value::array({
      Value::object({{"ui", path({"door"})}, {"property", Value::object({{"visible", false}, {"alpha", 0.5}})}}),
      Value::object({{"ui", path({"mc"})}, {"call", "gotoAndPlay"}, {"param", path({2})}}),
      Value::object({{"ui", path({"door"})}, {"event", "click"}, {"delay", 0}}),
      Value::object({{"ui", path({"stage", "overlay"})}, {"property", Value::object({{"alpha", 0.3}})}}),
  }));
  auto proxies = setUp();
  // The proxies stand in the order of the descriptors, which is why index 3 below is the stage
  // one.
  ASSERT_EQ(proxies->proxies().size(), 4u);
  for (const auto& p : proxies->proxies()) EXPECT_EQ(p->interval(), 100);
  EXPECT_EQ(proxies->proxies()[3]->searchRoot(), Player::instance().stage());
  EXPECT_EQ(GameConfig::instance().proxyDescriptors.at(0).get("times").toNumber(), 1);

  Player::instance().runFrames(1);
  EXPECT_FALSE(door->visible());
  EXPECT_EQ(door->alpha(), 0.5);
  EXPECT_EQ(overlay->alpha(), 0.3);
  EXPECT_EQ(mc->currentFrame(), 2);
  EXPECT_TRUE(mc->isPlaying());
  // The properties and the call take effect on the first frame, but even a configured delay of 0
  // leaves the event waiting for the 200 ms minimum. The 210 ms that follow go just past it.
  EXPECT_TRUE(clicks.empty());
  Player::instance().advance(210);
  EXPECT_EQ(clicks.size(), 1u);

  // Once by default: the game may show the door again, and the clip plays on.
  door->setVisible(true);
  mc->gotoAndStop(Value(6));
  Player::instance().advance(1000);
  EXPECT_TRUE(door->visible());
  EXPECT_EQ(mc->currentFrame(), 6);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(ProxyTest, ButtonActionsSendTheirCommands) {
  // "moregame" answers each of the three mouse events and keeps them from the game. "ad" and
  // "videoad" send one command for the whole press and let the game see it. An unknown action
  // sends nothing and blocks nothing.
  struct Case {
    const char* todo;
    std::vector<std::string> perPress;  // commands after mouse down, up and click
    bool gameSeesThePress;
  } cases[] = {
      {"moregame", {"more games", "more games", "more games"}, false},
      {"ad", {"interstitial"}, true},
      {"videoad", {"video"}, true},
      {"waiting", {}, true},
      {"something else", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.todo);
    TearDown();
    SetUp();
    auto button = clip("button");
    root->addChild(button);
    int gameSaw = 0;
    // These listeners are added before the proxy's own. A count of 0 for "moregame" therefore
    // shows that the proxy gets the event first and stops it.
    for (const char* type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
      button->addEventListener(type, Listener::withToken(this, [&](Event&) { ++gameSaw; }));
    setDescriptors(Value::array({Value::object({{"ui", path({"button"})}, {"todo", c.todo}})}));
    auto proxies = setUp();
    // A descriptor with one of these actions gets -1 as its default, not the 1 of a plain property
    // or call.
    EXPECT_EQ(GameConfig::instance().proxyDescriptors.at(0).get("times").toNumber(), -1);
    Player::instance().advance(500);  // several look-ups: the listeners are added once
    for (const char* type : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK}) press(button, type);
    EXPECT_EQ(commands, c.perPress);
    EXPECT_EQ(gameSaw, c.gameSeesThePress ? 3 : 0);
  }
}

TEST_F(ProxyTest, MoreGamesClipsStayHiddenDuringTheFirstDays) {
  // The limit lies between 7.99 and 9 days. Without a reference date the age can't be told, and
  // the clip is treated as still being in its first days.
  struct Case {
    const char* what;
    double referenceDaysAgo;  // NaN: no reference date
    bool button;
  } cases[] = {{"3 days", 3, false}, {"just under 8 days", 7.99, false}, {"9 days", 9, true},
               {"no reference date", NAN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Has to follow SetUp(), which puts in a date 30 days back, and come before setUp(), which
    // decides from the date.
    GameConfig::instance().referenceDate =
        std::isnan(c.referenceDaysAgo) ? nullptr : std::make_shared<flash::Date>(kWall - c.referenceDaysAgo * kDay);
    auto button = clip("more");
    root->addChild(button);
    setDescriptors(Value::array({Value::object(
        {{"ui", path({"more"})}, {"todo", "moregame"}, {"property", Value::object({{"alpha", 0.5}})}})}));
    auto proxies = setUp();
    Player::instance().runFrames(1);
    press(button, MouseEvent::MOUSE_DOWN);
    // Read after setUp(), because the record itself is rewritten when the clip has to stay hidden.
    const Value d = GameConfig::instance().proxyDescriptors.at(0);
    if (c.button) {
      EXPECT_TRUE(button->visible());
      EXPECT_EQ(commands, (std::vector<std::string>{"more games"}));
      EXPECT_EQ(d.get("todo").toString(), "moregame");
    } else {
      EXPECT_FALSE(button->visible());
      EXPECT_EQ(button->alpha(), 1);  // the configured properties are replaced
      EXPECT_TRUE(commands.empty());
      // Without its action the record is a plain hiding recipe, so a press has nothing to trigger.
      EXPECT_TRUE(d.get("todo").isUndefined());
      EXPECT_EQ(d.get("times").toNumber(), -1);
      // Hidden again at every look-up.
      button->setVisible(true);
      Player::instance().advance(150);
      EXPECT_FALSE(button->visible());
    }
  }
}

TEST_F(ProxyTest, StoreLogoFollowsTheClipAtEveryLookUp) {
  auto s = scene(2);
  setDescriptors(Value::array({Value::object({{"ui", path({"scene", "door"})}, {"todo", "appstorelogo"}})}));
  auto proxies = setUp();
  Player::instance().advance(250);  // look-ups at 0, 100 and 200 ms
  // The same command is repeated at each look-up even though the door stays there.
  EXPECT_EQ(commands, (std::vector<std::string>{"logo on", "logo on", "logo on"}));
  commands.clear();
  s->gotoAndStop(Value(4));
  // The next look-up is due at 300 ms and the clock goes from 250 to 350, so exactly one falls
  // into this window.
  Player::instance().advance(100);
  EXPECT_EQ(commands, (std::vector<std::string>{"logo off"}));
}

TEST_F(ProxyTest, JumpToStepsThroughTheFramesOnce) {
  // From frame 2, "jumpto_5" runs the scripts of frames 3, 4 and 5, so the clip is stepped forward
  // rather than sent straight to its target. A target that is already reached, already passed,
  // zero, not a number, absent or beyond the last frame leaves the clip untouched and stopped.
  struct Case {
    const char* todo;
    int startFrame;
    int expectedFrame;
    std::vector<int> scripts;  // frame scripts that ran
  } cases[] = {
      {"jumpto_5", 2, 5, {3, 4, 5}}, {"jumpto_5", 5, 5, {}},    {"jumpto_5", 7, 7, {}}, {"jumpto_0", 2, 2, {}},
      {"jumpto_x", 2, 2, {}},        {"jumpto", 2, 2, {}},       {"jumpto_99", 2, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.todo) + " from " + std::to_string(c.startFrame));
    TearDown();
    SetUp();
    auto mc = clip("mc", "ProxyTest.Eight");
    root->addChild(mc);
    mc->gotoAndStop(Value(c.startFrame));
    std::vector<int> ran;
    // The script index starts at 0 while the log keeps frame numbers from 1. The scripts are added
    // after the clip was placed, so placing it on the start frame isn't logged.
    for (int f = 1; f <= 8; ++f) mc->addFrameScript(f - 1, [&ran, f] { ran.push_back(f); });
    setDescriptors(Value::array({Value::object({{"ui", path({"mc"})}, {"todo", c.todo}})}));
    auto proxies = setUp();
    Player::instance().runFrames(1);
    // The whole way is covered within one player frame, and the clip stands on the target itself
    // although it is playing again.
    EXPECT_EQ(mc->currentFrame(), c.expectedFrame);
    EXPECT_EQ(ran, c.scripts);
    const bool jumped = !c.scripts.empty();
    EXPECT_EQ(mc->isPlaying(), jumped);
    if (jumped) {
      // Done once: sent back, the clip is left alone.
      mc->gotoAndStop(Value(1));
      // Clears anything logged by the move back to frame 1, so the list shows just what the proxy
      // might cause afterwards.
      ran.clear();
      Player::instance().advance(500);
      EXPECT_EQ(mc->currentFrame(), 1);
      EXPECT_TRUE(ran.empty());
    }
  }
}

TEST_F(ProxyTest, BadDescriptorsAreSkippedAndTheRestWork) {
  auto door = clip("door");
  root->addChild(door);
  // The last descriptor is a good one, placed behind the bad ones to show that none of them ends
  // the set-up early. The values 0.1 and 0.2 belong to a path that isn't an array and to a
  // rejected pattern, so an alpha of 1 at the end proves that neither was applied.
  setDescriptors(Value::array({
      Value::null(),
      Value(5),
      Value("door"),
      Value::object({{"ui", "door"}, {"property", Value::object({{"alpha", 0.1}})}}),
      Value::object({{"ui", path({"door"})}, {"call", "stop"}, {"param", "not an array"}}),
      Value::object({{"ui", path({"/[/"})}, {"property", Value::object({{"alpha", 0.2}})}}),
      Value::object({{"ui", path({"door"})}, {"property", Value(7)}}),
      // Read-only: the error goes to the uncaught-error handling, once.
      Value::object({{"ui", path({"door"})}, {"property", Value::object({{"mouseX", 1}})}}),
      Value::object({{"ui", path({"door"})}, {"todo", Value(42)}, {"event", Value(true)}}),
      Value::object({{"ui", path({"door"})}, {"call", Value(12)}}),
      Value::object({{"ui", path({})}, {"property", Value::object({{"rotation", 9}})}}),
      Value::object({{"ui", path({"door"})}, {"property", Value::object({{"visible", false}})}}),
  }));
  auto proxies = setUp();
  Player::instance().advance(1000);
  EXPECT_FALSE(door->visible());  // the good one
  EXPECT_EQ(door->alpha(), 1);
  EXPECT_EQ(root->rotation(), 9);  // the empty path is the root
  // The one entry comes from the write to mouseX. That descriptor has the default single find, so
  // the write isn't tried again.
  EXPECT_EQ(Player::instance().uncaughtLog().size(), 1u);
}

TEST_F(ProxyTest, AParamThatIsNotAnArrayLosesOnlyTheCall) {
  // The object has a "0" member and so resembles an array, but it must be treated like the number
  // and the text.
  for (const Value& param : {Value(5), Value("5"), Value::object({{"0", 5}})}) {
    SCOPED_TRACE(param.toString());
    TearDown();
    SetUp();
    auto mc = clip("mc", "ProxyTest.Eight");
    root->addChild(mc);
    int clicks = 0;
    mc->addEventListener(MouseEvent::CLICK, Listener::withToken(this, [&](Event&) { ++clicks; }));
    setDescriptors(Value::array({Value::object({{"ui", path({"mc"})},
                                                {"call", "gotoAndStop"},
                                                {"param", param},
                                                {"property", Value::object({{"alpha", 0.4}})},
                                                {"event", "click"},
                                                {"todo", "ad"}})}));
    auto proxies = setUp();
    ASSERT_EQ(proxies->proxies().size(), 1u);
    // Long enough for the first look-up and the 200 ms minimum before its event. The action makes
    // the proxy look without limit, so more clicks may follow, hence "at least one" below.
    Player::instance().advance(250);
    EXPECT_EQ(mc->alpha(), 0.4);
    EXPECT_GE(clicks, 1);
    press(mc, MouseEvent::MOUSE_DOWN);
    // Exactly one command, from the mouse down: the clicks the proxy sent to the clip itself
    // didn't trigger the action.
    EXPECT_EQ(commands, std::vector<std::string>{"interstitial"});
    EXPECT_EQ(mc->currentFrame(), 1) << "the call is left out";
  }
}

TEST_F(ProxyTest, KeyOverlayFollowsItsClipThroughTheGameManager) {
  // SetUp() has reset the shell hooks, so the proxies are installed again, before the manager is
  // created; its constructor is what sets up the descriptors here.
  quillhaven::core::installProxies();
  GameSystemManager::init();
  auto overlay = named("keys overlay");
  // Hands back a plain sprite in place of a real key display, so the test can watch its visibility
  // directly.
  ShellHooks::createKeyboard = [&](const std::vector<std::string>&, const std::vector<std::string>&, bool) {
    return std::static_pointer_cast<DisplayObject>(overlay);
  };
  auto& config = GameConfig::instance();
  // The keys and descriptors must be in the config before the manager is constructed, since the
  // overlay and the proxies already exist right after that.
  config.keyboardKeys = Value::array({path({"left"}), path({"x"})});
  setDescriptors(Value::array({Value::object({{"ui", path({"scene", "door"})}, {"todo", "keyboard"}})}));
  auto s = scene(1);
  auto manager = std::make_shared<GameManager>(*root);
  root->setDynamic("gameManager", Value(manager));
  ASSERT_EQ(manager->keyboard, overlay);
  ASSERT_TRUE(ProxyDescriptors::current());

  Player::instance().runFrames(1);
  // The first look-up finds no door and hides the overlay, which had been visible by default.
  EXPECT_FALSE(overlay->visible());
  s->gotoAndStop(Value(2));
  Player::instance().advance(150);
  EXPECT_TRUE(overlay->visible());
  s->gotoAndStop(Value(4));
  Player::instance().advance(150);
  EXPECT_FALSE(overlay->visible());
  // Drops the reference to the manager that the root was given above.
  root->deleteProperty("gameManager");
}

TEST_F(ProxyTest, ReadinessWaitsForTheWaitingClip) {
  quillhaven::core::installProxies();
  GameSystemManager::init();
  setDescriptors(Value::array({
      Value::object({{"ui", path({"scene", "door"})}, {"todo", "waiting"}}),
      Value::object({{"ui", path({"never"})}, {"todo", "waiting"}}),  // only the first counts
  }));
  auto s = scene(1);
  auto manager = std::make_shared<GameManager>(*root);
  Player::instance().runFrames(5);
  // Five frames without the door: the manager hasn't entered and the root stays hidden until the
  // waiting clip turns up.
  EXPECT_FALSE(manager->entered());
  EXPECT_FALSE(root->visible());
  s->gotoAndStop(Value(2));
  Player::instance().runFrames(1);  // the readiness proxy looks every frame
  EXPECT_TRUE(manager->entered());
  EXPECT_TRUE(root->visible());
  manager.reset();
}

TEST_F(ProxyTest, ReadinessWatcherFindsOnceAndSurvivesABrokenPath) {
  int found = 0;
  auto proxy = quillhaven::core::watchReadinessClip(*root, path({"door"}), [&] { ++found; });
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->interval(), 0);
  Player::instance().runFrames(3);
  EXPECT_EQ(found, 0);
  root->addChild(clip("door"));
  Player::instance().runFrames(3);
  // The clip is there for three frames but the callback runs once, after which the watcher stops
  // looking by itself.
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(proxy->polling());

  int atOnce = 0;
  // A path that isn't an array can't be watched, so no proxy is returned and the callback runs at
  // once. A broken descriptor thus doesn't hold up the start for ever.
  EXPECT_FALSE(quillhaven::core::watchReadinessClip(*root, Value("door"), [&] { ++atOnce; }));
  EXPECT_EQ(atOnce, 1);
}

TEST_F(ProxyTest, ProxiesStartedAfterAFreshRuntimeGetFrames) {
  auto door = clip("door");
  root->addChild(door);
  // This variable keeps the proxy alive across the reset below, so it is still a started proxy
  // when the new one starts.
  auto earlier = std::make_shared<UIProxy>(root, path({"door"}), -1, 0, 0);
  earlier->start();
  Player::instance().runFrames(2);
  // A fresh runtime, with a proxy of the earlier run still listening.
  Player::instance().reset();
  // The reset player has a new stage without this root, so the old tree is attached to it by hand.
  Player::instance().stage()->addChild(root);
  auto proxy = std::make_shared<UIProxy>(root, path({"door"}), -1, 0, 0);
  record(*proxy);
  proxy->start();
  Player::instance().runFrames(3);
  // The new proxy alone is recorded: one find on each of its three frames.
  EXPECT_EQ(count(UIProxyEvent::UI_TARGETED), 3u);
}

// ---- The game's own record ----

class RecordDescriptorTest : public mossgate::testing::GameFixture {
 protected:
  // The proxies and the record go first, while the runtime they work on still exists; the base
  // class then takes that down.
  void TearDown() override {
    ProxyDescriptors::reset();
    GameConfig::useNoRecord();
    GameFixture::TearDown();
  }
};

TEST_F(RecordDescriptorTest, TheEmbeddedDescriptorKeepsTheWalkthroughLinkHidden) {
  // Must come before the config is read and play starts, so that both work with the embedded
  // descriptors.
  GameConfig::useEmbeddedRecord();
  const Value descriptors = GameConfig::instance().proxyDescriptors;
  ASSERT_TRUE(descriptors.isArray());
  ASSERT_GE(descriptors.length(), 1u);  // kept by the reader's filter
  startPlay();
  auto proxies = std::make_shared<ProxyDescriptors>(*root);
  proxies->setUpProxies();
  // This clip() belongs to GameFixture and gives access to a clip of the running game, unlike
  // ProxyTest's helper, which makes a new one.
  auto link = clip("walkthrough");
  link->setVisible(true);  // as if the game showed it
  advance(150);
  EXPECT_FALSE(link->visible());
  // The game plays on: a scene change and back.
  show("p2");
  advance(150);
  show("p1");
  advance(150);
  // Fetched again instead of using the earlier pointer, since the scene change may have built a
  // new clip, and that one has to be hidden as well.
  EXPECT_FALSE(clip("walkthrough")->visible());
}

}  // namespace
