/*
 * Drives the accelerometer through replay scripts and direct advances of the player, and compares
 * the updates that listeners get. The fixture resets the player and zeroes the reading before each
 * test, because both outlive a single one. A listener from record() appends to the caller's vector
 * by reference, so that vector must outlive the listener's last call. replay() returns the
 * runner's status and leaves its messages in err for the checks.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/Replay.h"
#include "platform/core/Error.h"
#include "platform/runtime/Player.h"
#include "platform/system/Accelerometer.h"
#include "platform/utils/Scheduler.h"

using namespace flash;
using flash::events::AccelerometerEvent;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;
using flash::sensors::Accelerometer;

namespace {

struct Update {
  double t, x, y, z;
  bool operator==(const Update&) const = default;
};

class AccelerometerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    Accelerometer::setReading(0, 0, 0);
  }
  Listener record(std::vector<Update>& into) {
    return Listener::fromFunction([&into](Event& e) {
      auto& a = static_cast<AccelerometerEvent&>(e);
      into.push_back({a.timestamp, a.accelerationX, a.accelerationY, a.accelerationZ});
    });
  }
  int replay(const std::string& text) {
    std::ostringstream out;
    err.str("");
    mossgate::app::ReplayRunner runner(out, err);
    return runner.runText(text, "t.replay");
  }
  std::ostringstream err;
};

TEST_F(AccelerometerTest, ReplayTiltReachesListenersAtTheRequestedInterval) {
  auto acc = std::make_shared<Accelerometer>();
  acc->setRequestedUpdateInterval(200);
  std::vector<Update> got;
  auto listener = record(got);
  acc->addEventListener(AccelerometerEvent::UPDATE, listener);

  // Updates fall on multiples of 200 and carry the reading of that moment: the tilt set at 250 is
  // first seen at 400, the one set at 450 at 600, and the script ends at 650, before another is
  // due.
  ASSERT_EQ(replay("wait 250\ntilt 0.25 -0.5 -1\nwait 200\ntilt 0 1 0\nwait 200\n"), 0) << err.str();
  EXPECT_EQ(got, (std::vector<Update>{{200, 0, 0, 0}, {400, 0.25, -0.5, -1}, {600, 0, 1, 0}}));

  acc->removeEventListener(AccelerometerEvent::UPDATE, listener);
  Player::instance().advance(1000);
  EXPECT_EQ(got.size(), 3u);
}

TEST_F(AccelerometerTest, AGoneAccelerometerLeavesNoTimerBehind) {
  const size_t before = utils::Scheduler::instance().pendingCount();
  {
    Accelerometer acc;
    acc.setRequestedUpdateInterval(50);  // re-arms: the first timer is cut loose
    Player::instance().advance(120);
  }
  // Running on past the object's end gives a leftover timer the chance to show; the pending count
  // must then equal the one taken before the object existed.
  Player::instance().advance(200);
  EXPECT_EQ(utils::Scheduler::instance().pendingCount(), before);
}

TEST_F(AccelerometerTest, BadInput) {
  Accelerometer acc;
  EXPECT_THROW(acc.setRequestedUpdateInterval(-1), ArgumentError);
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"tilt 1 2", "usage: tilt X Y Z"},
      {"tilt 1 2 up", "bad number 'up'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replay(c.line), 2) << c.line;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

}  // namespace
