// The device services: alerts drawn as a modal dialog over the stage and
// answered through its buttons, vibration, local notifications queued before
// the start, cancelled, coming due and bringing the application back, and
// the device commands of the game-to-shell interface.

#include <gtest/gtest.h>

#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/native/DeviceStandIn.h"
#include "tests/monetisation/ServicesFixture.h"

namespace mossgate::testing {
namespace {

using quillhaven::core::GameOpenAPI;
using quillhaven::core::ane::BaseANE;

class DeviceServicesTest : public ServicesFixture {
 protected:
  static std::shared_ptr<native::coremobile::DeviceStandIn> device() {
    return std::dynamic_pointer_cast<native::coremobile::DeviceStandIn>(native::NativeExtensions::find("device"));
  }
  // Used instead of a plain scripted("device"), and before startDevice(): a notification that
  // comes due then also brings the application back, which is what hands its data to the game.
  static void resumeOnDue() {
    scripted("device", 0, [](Settings& s) { s.resume = true; });
  }
};

TEST_F(DeviceServicesTest, AnAlertIsAModalDialogAnsweredThroughItsButtons) {
  scripted("device");
  startDevice();
  struct Case {
    const char* name;
    Value params;
    const char* press;
    // An empty "no" stands for a dialog with one button.
    std::string yes, no;
    std::vector<std::string> heard;
  } cases[] = {
      {"two buttons, the second pressed",
       Value::object({{"title", Value("Save")}, {"message", Value("Keep it?")}, {"yesLabel", Value("Keep")},
                      {"noLabel", Value("Drop")}}),
       native::NativeDialog::NO_NAME, "Keep", "Drop", {"Drop"}},
      {"two buttons, the first pressed",
       Value::object({{"title", Value("Save")}, {"message", Value("Keep it?")}, {"yesLabel", Value("Keep")},
                      {"noLabel", Value("Drop")}}),
       native::NativeDialog::YES_NAME, "Keep", "Drop", {"Keep"}},
      {"an empty second label: one button, which the handler hears as given",
       Value::object({{"title", Value("Note")}, {"message", Value("Done.")}, {"yesLabel", Value("OK")},
                      {"noLabel", Value("")}}),
       native::NativeDialog::YES_NAME, "OK", "", {"OK"}},
      {"no yes label: \"YES\"", Value::object({{"title", Value("Note")}, {"message", Value("Done.")}}),
       native::NativeDialog::YES_NAME, "YES", "", {"YES"}},
  };
  // Not const, because each row's params get their handler inside the loop.
  for (auto& c : cases) {
    // A new list for each row, so an answer given to one dialog cannot pass for the answer to the
    // next.
    std::vector<std::string> heard;
    c.params.set("handler", recorder(heard));
    command(GameOpenAPI::BASE_ALERT, c.params);
    auto d = dialog();
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(d->yesLabel(), c.yes) << c.name;
    EXPECT_EQ(d->noLabel(), c.no) << c.name;
    // The second button has to exist exactly when its label is not empty, so both sides are
    // compared as booleans.
    EXPECT_EQ(static_cast<bool>(d->getChildByName(native::NativeDialog::NO_NAME)), !c.no.empty()) << c.name;
    EXPECT_TRUE(heard.empty()) << c.name << ": nothing before a button is pressed";
    press(c.press);
    EXPECT_FALSE(dialog()) << c.name << ": the dialog closes";
    // The handler hears the label of the pressed button, not its position: "Drop" for the second
    // button of the first row.
    EXPECT_EQ(heard, c.heard) << c.name;
  }
}

TEST_F(DeviceServicesTest, TheGameGetsNoInputWhileADialogShowsAndATapBesideTheButtonsIsNothing) {
  scripted("device");
  startDevice();
  auto stage = flash::runtime::Player::instance().stage();
  // Covers the whole stage, so a tap that got past the dialog would land on it wherever it was
  // made.
  auto game = std::make_shared<flash::display::Sprite>();
  game->graphics().beginFill(0x00FF00);
  game->graphics().drawRect(0, 0, stage->stageWidth(), stage->stageHeight());
  game->graphics().endFill();
  stage->addChild(game);
  int taps = 0;
  game->addEventListener(flash::events::MouseEvent::CLICK,
                         flash::events::Listener::fromFunction([&taps](flash::events::Event&) { ++taps; }));
  // A first tap without a dialog proves that the sprite hears taps at all; otherwise a count that
  // stays the same below would prove nothing.
  tapAt(10, 10);
  ASSERT_EQ(taps, 1);

  std::vector<std::string> heard;
  BaseANE::instance()->alert("Title", "Message", "Yes", std::string("No"), recorder(heard));
  ASSERT_TRUE(dialog());
  tapAt(10, 10);                                                  // the dimmed stage
  tapAt(stage->stageWidth() / 2, stage->stageHeight() / 2 - 20);  // the panel's text
  advance(1);
  EXPECT_EQ(taps, 1) << "the game heard a tap through the dialog";
  EXPECT_TRUE(dialog()) << "only a button closes the dialog";
  EXPECT_TRUE(heard.empty());
  press(native::NativeDialog::YES_NAME);
  EXPECT_EQ(heard, std::vector<std::string>{"Yes"});
  // The same tap counts again once the dialog is gone, so input was held back only while it
  // showed.
  tapAt(10, 10);
  EXPECT_EQ(taps, 2);
  // The stage belongs to the player and not to this test, while the listener refers to the local
  // counter, so the sprite has to leave before the test returns.
  stage->removeChild(game);
}

TEST_F(DeviceServicesTest, WithoutAHandlerOrBeforeTheStartAnAlertReportsNothing) {
  scripted("device");
  // The adapter exists from here on but has not started: the queue starts it only at its next
  // tick.
  auto base = BaseANE::instance();
  std::vector<std::string> heard;
  base->alert("Early", "Before the start", "OK", std::nullopt, recorder(heard));
  EXPECT_FALSE(dialog()) << "the extension is not made before the start";
  base->vibrate();
  // One report for the alert and one for the vibration.
  EXPECT_EQ(reported.size(), 2u) << "each failure is reported once";
  advance(quillhaven::core::ane::ANEImp::QUEUE_TICK_MS + 1);
  ASSERT_TRUE(base->initialized());
  base->alert("Late", "No handler", "OK");
  press(native::NativeDialog::YES_NAME);
  EXPECT_FALSE(dialog());
  // The early alert was dropped and not kept for later: its handler has heard nothing, even after
  // the start.
  EXPECT_TRUE(heard.empty());
  base->vibrate();
  // One call for two requests: the vibration asked for before the start is not made up for
  // afterwards.
  EXPECT_EQ(calls("device", "vibrate").size(), 1u);
  EXPECT_EQ(calls("device", "vibrate")[0]["args"], nlohmann::json::parse("[1]"));
}

TEST_F(DeviceServicesTest, NotificationsAskedForBeforeTheStartAreScheduledAtItInOrderCountedFromThen) {
  scripted("device");
  auto base = BaseANE::instance();
  // Moves the asking away from time 0, so that a delay counted from the asking would give another
  // time than one counted from the start.
  advance(40);  // not started yet: the queue ticks at 100 ms
  const double asked = now();
  command(GameOpenAPI::BASE_ADD_LN,
          Value::object({{"id", Value(1)}, {"seconds", Value(60)}, {"title", Value("T1")}, {"message", Value("M1")}}));
  // The seconds come as the text "30" here and count like the number, as the 30000 ms expected
  // below show.
  command(GameOpenAPI::BASE_ADD_LN, Value::object({{"id", Value(2)}, {"seconds", Value("30")}, {"title", Value("T2")},
                                                   {"message", Value("M2")}, {"alertLabel", Value("Open")},
                                                   {"extraData", Value::object({{"level", Value(3)}})}}));
  // Cancelled before the start: the queued request still goes out.
  command(GameOpenAPI::BASE_CANCEL_LN, Value::object({{"id", Value(1)}}));
  // Still two: before the start a cancel does not touch the waiting requests.
  ASSERT_EQ(base->pendingNotifications().size(), 2u);
  EXPECT_TRUE(calls("device", "scheduleLocalNotification").empty());

  advance(200);
  ASSERT_TRUE(base->initialized());
  const auto scheduled = calls("device", "scheduleLocalNotification");
  ASSERT_EQ(scheduled.size(), 2u);
  // The time of the first schedule call serves as the time of the start, from which both due times
  // are worked out.
  const double started = scheduled[0]["t"].get<double>();
  EXPECT_GT(started, asked);
  // The due time is the start plus 60 x 1000 ms. std::to_string writes it with decimals, which
  // does no harm since the JSON library compares numbers by value. The label and the data were not
  // given, so null stands in their places.
  EXPECT_EQ(scheduled[0]["args"], nlohmann::json::parse(R"([1, )" + std::to_string(started + 60000) +
                                                        R"(, "T1", "M1", null, null, 1, null, null, null])"));
  // Here the label and the data fill the two places that are null in the first request, and the
  // data arrives as an object.
  EXPECT_EQ(scheduled[1]["args"], nlohmann::json::parse(R"([2, )" + std::to_string(started + 30000) +
                                                        R"(, "T2", "M2", "Open", {"level": 3}, 1, null, null, null])"));
  // Both wait on the device, the one cancelled too early included.
  EXPECT_EQ(device()->pendingNotifications(), 2u);
  // Set up once at the start: permission, the resume listener, the badge cleared.
  EXPECT_EQ(calls("device", "registerForNotifications").size(), 1u);
  ASSERT_EQ(calls("device", "setNotificationBadgeNumber").size(), 1u);
  EXPECT_EQ(calls("device", "setNotificationBadgeNumber")[0]["args"], nlohmann::json::parse("[0]"));
  // Both come due, 30 and 60 s after the start; the badge grows by one each.
  advance(30000);
  // The clock already stood a little past the start, so this step ends just after the 30 s one is
  // due; that is the second request, not the first.
  EXPECT_EQ(device()->pendingNotifications(), 1u);
  advance(30000);
  EXPECT_EQ(device()->pendingNotifications(), 0u);
  EXPECT_EQ(device()->badge(), 2);
}

TEST_F(DeviceServicesTest, CancelOneOrAllByTheCommand) {
  scripted("device");
  startDevice();
  // Three ids with the same delay, so cancelling the middle one shows that the choice goes by id
  // and not by time.
  for (int id : {5, 7, 9})
    command(GameOpenAPI::BASE_ADD_LN, Value::object({{"id", Value(id)}, {"seconds", Value(10)},
                                                     {"title", Value("T")}, {"message", Value("M")}}));
  ASSERT_EQ(device()->pendingNotifications(), 3u);
  command(GameOpenAPI::BASE_CANCEL_LN, Value::object({{"id", Value(7)}}));
  EXPECT_EQ(device()->pendingNotifications(), 2u);
  ASSERT_EQ(calls("device", "cancelLocalNotification").size(), 1u);
  EXPECT_EQ(calls("device", "cancelLocalNotification")[0]["args"], nlohmann::json::parse("[7]"));
  // No id in the params means all of them: the two left are cancelled by one call, not by one call
  // for each id.
  command(GameOpenAPI::BASE_CANCEL_LN, Value::object());
  EXPECT_EQ(device()->pendingNotifications(), 0u);
  EXPECT_EQ(calls("device", "cancelAllLocalNotifications").size(), 1u);
  // Twice the 10 seconds asked for, so a notification that had survived would have raised the
  // badge by now.
  advance(20000);
  EXPECT_EQ(device()->badge(), 0) << "a cancelled notification never comes due";
}

TEST_F(DeviceServicesTest, ANotificationThatBringsTheAppBackLeavesItsDataUnchangedForTheGame) {
  resumeOnDue();
  startDevice();
  // Null as long as no notification has brought the application back.
  EXPECT_TRUE(command(GameOpenAPI::BASE_GET_LN_DATA).isNull());
  command(GameOpenAPI::BASE_ADD_LN,
          Value::object({{"id", Value(1)}, {"seconds", Value(5)}, {"title", Value("T")}, {"message", Value("M")},
                         {"extraData", Value::object({{"room", Value("cellar")}})}}));
  // 1 ms past the 5 seconds, so that the notification has come due.
  advance(5001);
  const Value data = command(GameOpenAPI::BASE_GET_LN_DATA);
  ASSERT_TRUE(data.isObject());
  // The whole object is compared, so a single added key would fail the test.
  EXPECT_EQ(flash::json::toJson(data), nlohmann::json::parse(R"({"room": "cellar"})"))
      << "the analytics' own keys are not added to the game's data";
  ASSERT_EQ(labels("Game_LNHandler").size(), 1u);
  EXPECT_NE(labels("Game_LNHandler")[0].find("room=cellar"), std::string::npos);

  // One without data: null, and the event without data.
  command(GameOpenAPI::BASE_ADD_LN,
          Value::object({{"id", Value(2)}, {"seconds", Value(1)}, {"title", Value("T")}, {"message", Value("M")}}));
  advance(1001);
  // The second resume replaces the data of the first: "cellar" does not stay behind.
  EXPECT_TRUE(command(GameOpenAPI::BASE_GET_LN_DATA).isNull());
  ASSERT_EQ(labels("Game_LNHandler").size(), 2u);
  // Nor does the label keep anything of the first one's data.
  EXPECT_EQ(labels("Game_LNHandler")[1], "gameId=test.game&publisher=pub");
}

// The game's data goes to the device as JSON and back: as deep as JSON is
// read at most, whatever the game gave.
TEST_F(DeviceServicesTest, DataNestedDeeperThanJsonIsReadComesBackCutAtTheLimit) {
  resumeOnDue();
  startDevice();
  // One value exactly at the limit, which has to come back whole, and one of 1000 levels, which
  // has to come back cut.
  for (int levels : {flash::json::kMaxDepth, 1000}) {
    SCOPED_TRACE(levels);
    Value deep = Value("cellar");
    // Each round wraps the value in one more array: two levels give [["cellar"]].
    for (int i = 0; i < levels; ++i) deep = Value::array({deep});
    command(GameOpenAPI::BASE_ADD_LN, Value::object({{"id", Value(1)}, {"seconds", Value(5)}, {"title", Value("T")},
                                                     {"message", Value("M")}, {"extraData", deep}}));
    advance(5001);
    int got = 0;
    // Goes down through the first elements and counts the arrays, so [["cellar"]] gives 2. An
    // empty array counts as a level and ends the walk, because the Value() taken in its place is
    // not an array.
    for (Value at = command(GameOpenAPI::BASE_GET_LN_DATA); at.isArray(); at = at.length() ? at.at(0) : Value()) ++got;
    EXPECT_EQ(got, flash::json::kMaxDepth) << "the notification brought the app back with its data";
  }
}

TEST_F(DeviceServicesTest, WithNotificationsSwitchedOffNothingIsSetUpButSchedulingStillReachesTheDevice) {
  resumeOnDue();
  // Has to be set before startDevice(), because the start is where permission is asked for and the
  // badge cleared.
  config().localNotifications = false;
  startDevice();
  EXPECT_TRUE(calls("device", "registerForNotifications").empty());
  EXPECT_TRUE(calls("device", "setNotificationBadgeNumber").empty());
  command(GameOpenAPI::BASE_ADD_LN,
          Value::object({{"id", Value(1)}, {"seconds", Value(1)}, {"title", Value("T")}, {"message", Value("M")},
                         {"extraData", Value("x")}}));
  EXPECT_EQ(calls("device", "scheduleLocalNotification").size(), 1u);
  advance(1001);
  // The request carried data and the device does resume, so the null can only come from the resume
  // not being heard.
  EXPECT_TRUE(command(GameOpenAPI::BASE_GET_LN_DATA).isNull()) << "nobody listens for the resume";
}

TEST_F(DeviceServicesTest, AnUnsupportedDeviceShowsNothingAndAnAbsentOneStartsNothing) {
  // Unsupported (the default): started, but no dialog and nothing comes due.
  {
    // No script is set, so the extension keeps its default mode.
    auto base = startDevice();
    EXPECT_TRUE(base->initialized());
    std::vector<std::string> heard;
    base->alert("T", "M", "OK", std::nullopt, recorder(heard));
    advance(1000);
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(heard.empty());
  }
  // The order matters: the services go first, then the extensions are reset and "device" is made
  // absent, and only then are the services installed again, so that the new start finds no
  // extension.
  quillhaven::core::resetServices();
  native::NativeExtensions::reset();
  native::NativeExtensions::setMode("device", Mode::Absent);
  quillhaven::core::installServices();
  auto base = startDevice();
  // Unlike the ad adapters, which count as initialized even when their extension is absent.
  EXPECT_FALSE(base->initialized());
  command(GameOpenAPI::BASE_ADD_LN,
          Value::object({{"id", Value(1)}, {"seconds", Value(1)}, {"title", Value("T")}, {"message", Value("M")}}));
  EXPECT_EQ(base->pendingNotifications().size(), 1u) << "requests keep waiting for a start that never comes";
  EXPECT_FALSE(reported.empty());
}

}  // namespace
}  // namespace mossgate::testing
