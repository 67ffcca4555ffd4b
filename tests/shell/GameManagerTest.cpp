/*
 * Runs the game's start-up against a simulated player and checks what it shows, mutes, stores and
 * starts, and when. A test first sets the configuration and the ShellHooks, then calls make(),
 * because constructing the GameManager already reads them and begins the start. Player::advance
 * then moves the timers, while the hooks write to a shared log that the expectations compare.
 * Calendar time comes from a separate clock hook. Configuration, hooks, sound and stored data are
 * shared by the process, so table tests call TearDown and SetUp between rows to begin each one
 * afresh.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/Date.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/media/SoundMixer.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/NativeApplication.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameSystemManager.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/initializer/BlankInitializer.h"
#include "shell/ui/NotificationLabel.h"

using flash::Value;
using flash::display::MovieClip;
using flash::display::Sprite;
using flash::runtime::Player;
using quillhaven::core::GameConfig;
using quillhaven::core::GameEvent;
using quillhaven::core::GameInfo;
using quillhaven::core::GameIO;
using quillhaven::core::GameManager;
using quillhaven::core::GameRemoteConfig;
using quillhaven::core::GameSystemManager;
using quillhaven::core::ShellHooks;
using quillhaven::core::TimerUtil;
using quillhaven::core::initializer::IGameInitializer;
namespace fs = std::filesystem;

namespace {

// In milliseconds, the unit of the wall clock the tests set.
constexpr double kHour = 3600000;

// A start screen that shows on the container and records when it is told.
class TestScreen : public Sprite, public IGameInitializer {
 public:
  // Keeps the player's time, so a test can check the exact moment; -1 means not told yet.
  void setGameIsReady() override { toldAt = Player::instance().now(); }
  // The screen is its own dispatcher: an event a test dispatches on it is what the manager hears
  // from its initializer.
  flash::events::EventDispatcher& dispatcher() override { return *this; }
  double toldAt = -1;
};

class GameManagerTest : public ::testing::Test {
 protected:
  // Also called by hand between table rows, so everything a start depends on must be set again
  // here. The member wall is the exception: it keeps its value within a test.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mossgate-gamemanager-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    flash::storage::DataDirectory::set(dir);
    Player::instance().reset();
    flash::desktop::NativeApplication::nativeApplication()->reset();
    flash::media::SoundMixer::reset();
    TimerUtil::reset();
    ShellHooks::reset();
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    root = std::make_shared<MovieClip>();
    Player::instance().setRoot(root);
    // Set after GameInfo::reset, which would otherwise clear the stage and version again. The
    // tests never call GameInfo::init and fill in just these fields.
    GameInfo::stage = Player::instance().stage();
    GameInfo::versionNumber = Value("1.2");
    log.clear();
    auto& config = GameConfig::instance();
    // The epoch lies before the wall clock's value, so ads are due unless a test chooses another
    // date.
    config.adStartDate = std::make_shared<flash::Date>(0);
    config.startDelay = 0;
    config.proxyDescriptors = Value::array();
    config.keyboardKeys = Value();
    config.productIds = Value();
    config.facebookIds = Value();
    config.isTV = false;
    // Reads wall at each call, so a test moves calendar time by assigning it. Advancing the player
    // does not change it.
    GameManager::clock = [this] { return wall; };
    // Only the "days" field is kept from an event's data, so a day report appears as
    // "Game_Days:2days".
    ShellHooks::sendEvent = [this](const std::string& name, const Value& data, bool, bool) {
      log.push_back(name + ":" + data.get("days").toString());
    };
    ShellHooks::startAds = [this] { log.push_back("ads"); };
    ShellHooks::startPurchase = [this] { log.push_back("purchase"); };
    ShellHooks::startSharing = [this] { log.push_back("sharing"); };
    ShellHooks::setAdsAvailable = [this](bool on) { log.push_back(on ? "ads on" : "ads off"); };
    GameSystemManager::init();
  }
  void TearDown() override {
    // The manager goes first, while the hooks, the clock and the system manager it was started
    // with are still in place.
    manager.reset();
    GameSystemManager::reset();
    quillhaven::core::NotificationLabel::reset();
    ShellHooks::reset();
    GameManager::clock = nullptr;
    GameConfig::useEmbeddedRecord();
    GameInfo::reset();
    TimerUtil::reset();
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }
  // Hooks and configuration must be set before this call. It replaces the fixture's manager; a
  // test that needs the previous run to have ended first resets manager itself.
  GameManager& make() {
    manager = std::make_shared<GameManager>(*root);
    return *manager;
  }
  static double volume() { return flash::media::SoundMixer::soundTransform()->volume; }
  bool logged(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }

  fs::path dir;
  std::shared_ptr<MovieClip> root;
  std::shared_ptr<GameManager> manager;
  std::vector<std::string> log;
  // About 1.7e12 ms, between the epoch used as a past ad date and the 2e12 used as a future one.
  double wall = 1.7e12;
};

// No hook supplies a start screen here, so the manager has no initializer and enters the game
// during construction. The services wait for 2000 ms of player time: 1900 is too early, 2100 is
// past it.
TEST_F(GameManagerTest, BlankStartShowsTheGameAtOnceAndStartsServicesLater) {
  auto& gm = make();
  EXPECT_TRUE(gm.entered());
  EXPECT_FALSE(gm.initializer);
  EXPECT_TRUE(root->visible());
  EXPECT_EQ(volume(), 1);
  Player::instance().advance(1900);
  EXPECT_FALSE(logged("ads"));
  Player::instance().advance(200);
  EXPECT_TRUE(logged("ads"));
}

TEST_F(GameManagerTest, ServicesFollowTheConfiguration) {
  // Each service has its own condition: ads need a start date that has passed, purchases need
  // product ids, sharing needs Facebook ids, for which an empty array is enough. A TV build drops
  // ads and sharing but keeps purchases.
  struct Case {
    const char* name;
    double adStart;  // NaN: none
    bool tv, products, sharing;
    std::vector<std::string> started;
  } cases[] = {
      {"past ad date", 0, false, false, false, {"ads"}},
      {"future ad date", 2e12, false, true, true, {"purchase", "sharing"}},
      {"no ad date", NAN, false, true, false, {"purchase"}},
      {"tv build", 0, true, true, true, {"purchase"}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    auto& config = GameConfig::instance();
    // NaN stands for a missing date and must become a null pointer here, not a Date made from NaN.
    config.adStartDate = std::isnan(c.adStart) ? nullptr : std::make_shared<flash::Date>(c.adStart);
    config.isTV = c.tv;
    if (c.products) config.productIds = Value::array({Value("full")});
    if (c.sharing) config.facebookIds = Value::array();
    make();
    log.clear();
    Player::instance().advance(2100);
    // Other entries in the log are left out, so the comparison covers just which services started
    // and in what order.
    std::vector<std::string> started;
    for (auto& s : log)
      if (s == "ads" || s == "purchase" || s == "sharing") started.push_back(s);
    EXPECT_EQ(started, c.started) << c.name;
  }
}

TEST_F(GameManagerTest, WaitingClipAndStartDelayHoldTheStartScreen) {
  auto screen = std::make_shared<TestScreen>();
  std::function<void()> found;
  GameConfig::instance().startDelay = 3000;
  GameConfig::instance().proxyDescriptors =
      Value::array({Value::object(), Value::object(), Value::object()});
  GameConfig::instance().proxyDescriptors.at(1).set("todo", Value("waiting"));
  GameConfig::instance().proxyDescriptors.at(1).set("ui", Value("title.btn"));
  GameConfig::instance().proxyDescriptors.at(2).set("todo", Value("waiting"));
  std::string watched;
  int watches = 0;
  ShellHooks::createDefaultInitializer = [&] { return screen; };
  // The callback is kept instead of being called, so the test decides when the clip is found.
  ShellHooks::watchReadinessClip = [&](flash::display::DisplayObject&, const Value& ui, std::function<void()> f) {
    watched = ui.toString();
    ++watches;
    found = std::move(f);
  };
  auto& gm = make();
  EXPECT_EQ(watched, "title.btn");
  EXPECT_EQ(watches, 1);
  EXPECT_TRUE(GameSystemManager::instance()->uiContainer->contains(screen));
  // While the start screen is up the game is hidden and muted; entering the game undoes both.
  EXPECT_FALSE(root->visible());
  EXPECT_EQ(volume(), 0);

  // Time alone does not release the screen: after 5000 ms without the clip it still has not been
  // told.
  Player::instance().advance(5000);
  EXPECT_EQ(screen->toldAt, -1);
  found();
  found();  // a second find does not restart the delay
  // The 3000 ms delay counts from the find at 5000. At 7999 the screen is still untold, and one
  // more millisecond brings it to 8000.
  Player::instance().advance(2999);
  EXPECT_EQ(screen->toldAt, -1);
  Player::instance().advance(1);
  EXPECT_EQ(screen->toldAt, 8000);
  // Being told that the game is ready does not enter it. That takes the TO_PLAY event from the
  // screen, after which the screen is taken off the container and the manager's listener on it is
  // removed.
  EXPECT_FALSE(gm.entered());

  screen->dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PLAY));
  EXPECT_TRUE(gm.entered());
  EXPECT_TRUE(root->visible());
  EXPECT_EQ(volume(), 1);
  EXPECT_FALSE(GameSystemManager::instance()->uiContainer->contains(screen));
  EXPECT_FALSE(screen->hasEventListener(GameEvent::TO_PLAY));
}

TEST_F(GameManagerTest, FirstRunAndDayMarks) {
  // Hours count from the very first run, and the stored data is kept between rows. A day is 24
  // hours since the version's first run, numbered from 1: 30 h is day 2, 50 h is day 3. At 40 h
  // day 2 has already been reported, so nothing is sent. Version 1.3 starts its own count at 50 h:
  // that first run is silent, and one hour later it reports day 1.
  struct Run {
    double hoursLater;
    const char* version;
    bool sends;
    const char* days;
  } runs[] = {
      {0, "1.2", false, ""},    {30, "1.2", true, "2days"}, {40, "1.2", false, ""},
      {50, "1.2", true, "3days"}, {50, "1.3", false, ""},   {51, "1.3", true, "1days"},
  };
  const double first = wall;
  for (const auto& r : runs) {
    // Ends the previous run before the version and the clock change for the next one.
    manager.reset();
    log.clear();
    GameInfo::versionNumber = Value(r.version);
    wall = first + r.hoursLater * kHour;
    make();
    std::vector<std::string> sent, expected;
    for (auto& s : log)
      if (s.rfind("Game_Days:", 0) == 0) sent.push_back(s);
    if (r.sends) expected.push_back(std::string("Game_Days:") + r.days);
    EXPECT_EQ(sent, expected) << r.hoursLater << "h " << r.version;
  }
  // The later runs of 1.2 must not overwrite its first time, since the day count is measured from
  // it.
  EXPECT_EQ(GameIO::load("firstRunTime_1.2", true).toNumber(), first);
  EXPECT_TRUE(GameIO::exists("days_1.2_2", true));
  EXPECT_EQ(GameIO::load("firstRunTime_1.3", true).toNumber(), first + 50 * kHour);
}

TEST_F(GameManagerTest, KeyOverlayAndPausePlay) {
  // The first inner list holds the left keys and the second the right ones; names reach the hook
  // in upper case. When all lists are empty the hook is not called and the manager has no overlay.
  struct Case {
    Value keys;
    std::string expected;  // "" : no overlay
  } cases[] = {
      {Value::array({Value::array({Value("left"), Value("up")}), Value::array({Value("x")})}), "LEFT,UP|X"},
      {Value::array({Value::array(), Value::array(), Value::array()}), ""},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    GameConfig::instance().keyboardKeys = c.keys;
    std::string built;
    auto overlay = std::make_shared<Sprite>();
    ShellHooks::createKeyboard = [&](const std::vector<std::string>& l, const std::vector<std::string>& r, bool) {
      for (auto& k : l) built += (built.empty() ? "" : ",") + k;
      built += "|";
      for (auto& k : r) built += k;
      return overlay;
    };
    auto& gm = make();
    EXPECT_EQ(built, c.expected);
    EXPECT_EQ(gm.keyboard != nullptr, !c.expected.empty());
  }
  // This is the manager of the last row, which has no overlay, so pause and play are checked
  // without one first. A pause mutes the sound and turns ads off but leaves the game visible.
  auto& gm = *manager;
  log.clear();
  auto pause = std::make_shared<GameEvent>(GameEvent::TO_PAUSE);
  gm.onGameStateEvent(*pause);
  EXPECT_EQ(volume(), 0);
  EXPECT_TRUE(root->visible());
  EXPECT_EQ(log, std::vector<std::string>{"ads off"});
  auto play = std::make_shared<GameEvent>(GameEvent::TO_PLAY);
  gm.onGameStateEvent(*play);
  EXPECT_EQ(volume(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"ads off", "ads on"}));

  // With an overlay: hidden while paused.
  TearDown();
  SetUp();
  GameConfig::instance().keyboardKeys = cases[0].keys;
  auto overlay = std::make_shared<Sprite>();
  ShellHooks::createKeyboard = [&](auto&, auto&, bool) { return overlay; };
  make().onGameStateEvent(*pause);
  EXPECT_FALSE(overlay->visible());
  manager->onGameStateEvent(*play);
  EXPECT_TRUE(overlay->visible());
}

TEST_F(GameManagerTest, RemoteConfigurationStartsPagesAndOpenButton) {
  // The click order brings in "pacing" and the logo address brings in "icon"; without them the
  // pages and the button still start. On a TV build the completed configuration starts none of
  // these.
  struct Case {
    bool tv;
    bool remoteValues;  // a click order and a store logo in the remote configuration
    std::vector<std::string> expected;
  };
  const Case cases[] = {{false, true, {"pacing", "moreGames", "appWall", "button", "icon"}},
                        {false, false, {"moreGames", "appWall", "button"}},
                        {true, true, {}}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    GameConfig::instance().isTV = c.tv;
    GameRemoteConfig::reset();
    auto& remote = GameRemoteConfig::instance();
    if (c.remoteValues) {
      remote.clickAdOrder = {"admob", "chartboost"};
      remote.storeLogoUrl = "http://127.0.0.1/logo.png";
    }
    std::function<void()> complete;
    auto button = std::make_shared<flash::events::EventDispatcher>();
    // Holds the manager's callback, so the test can complete the remote configuration at a moment
    // of its choosing.
    ShellHooks::whenRemoteConfigComplete = [&](std::function<void()> f) { complete = std::move(f); };
    ShellHooks::startTapPacing = [&] { log.push_back("pacing"); };
    ShellHooks::requestPages = [&](const std::string& channel) { log.push_back(channel); };
    ShellHooks::initOpenButton = [&] {
      log.push_back("button");
      return button;
    };
    ShellHooks::loadOpenButtonIcon = [&] { log.push_back("icon"); };
    make();
    ASSERT_TRUE(complete);
    log.clear();
    // Completing twice must have the effect of completing once: the expected lists hold each entry
    // a single time.
    complete();
    complete();
    EXPECT_EQ(log, c.expected) << "tv " << c.tv << ", remote values " << c.remoteValues;
    // The fixture does not reset the remote configuration, so it is done here, ahead of the
    // continue, to keep a row's values out of what follows.
    GameRemoteConfig::reset();
    if (c.tv) continue;
    // The manager also listens to the open button's dispatcher, so its pause and play events mute
    // and restore the sound like direct calls to onGameStateEvent.
    button->dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PAUSE));
    EXPECT_EQ(volume(), 0);
    button->dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PLAY));
    EXPECT_EQ(volume(), 1);
  }
}

TEST_F(GameManagerTest, TheRunDecidesOnItsAdsOnceAndTheExitAdFollows) {
  // The exit ad starts at the later of two moments, the services' start at 2000 ms and the arrival
  // of the remote configuration: an arrival at 1000 gives 2000, one at 9000 gives 9000. It starts
  // even in a run without ads.
  struct Case {
    const char* what;
    double adStartIn;   // ms after the start
    double remoteAt;    // ms after the start: the remote configuration arrives
    bool ads;           // the ad manager starts (at 2000 ms)
    double exitAdAt;    // -1: the exit ad does not start
  } cases[] = {
      {"the start date passed, the configuration first", -1, 1000, true, 2000},
      {"the start date passed, the configuration later", -1, 9000, true, 9000},
      // The date passes while the run waits for its configuration: still no ads.
      {"the start date passes during the run", 6000, 9000, false, 9000},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const double start = wall;
    GameConfig::instance().adStartDate = std::make_shared<flash::Date>(start + c.adStartIn);
    // Ties calendar time to player time, so the ad date can pass while the test advances. In the
    // last row it passes at 6000, after the services' start and before the configuration arrives.
    GameManager::clock = [start] { return start + Player::instance().now(); };
    std::function<void()> complete;
    ShellHooks::whenRemoteConfigComplete = [&](std::function<void()> f) { complete = std::move(f); };
    // Doubles as the check for a single start: the hook expects still to find -1 when it is
    // called.
    double exitAdAt = -1;
    ShellHooks::startExitAd = [&] {
      EXPECT_EQ(exitAdAt, -1) << c.what << ": started twice";
      exitAdAt = Player::instance().now();
    };
    make();
    Player::instance().advance(c.remoteAt);
    complete();
    // Brings every row to 10000 ms in total, past all the moments in the table.
    Player::instance().advance(10000 - c.remoteAt);
    EXPECT_EQ(logged("ads"), c.ads) << c.what;
    EXPECT_EQ(exitAdAt, c.exitAdAt) << c.what;
    // By now the clock is past the last row's ad date, yet the answer stays false: it is the run's
    // earlier decision, not a new comparison of dates.
    EXPECT_EQ(GameManager::adsDue(), c.ads) << c.what << ": the exit ad asks, and hears the same";
  }
}

}  // namespace
