// The runtime's virtual clock against real time: free with nothing in
// flight, never ahead of real time while something is.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/runtime/Player.h"
#include "platform/utils/RealTimePacing.h"
#include "tests/support/ClockWatch.h"

using flash::runtime::Player;
using flash::utils::RealTimePacing;
using mossgate::testing::ClockWatch;

namespace {

constexpr double kHourMs = 3600000;

class RealTimePacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    ASSERT_EQ(pacing().inFlight(), 0u) << "an earlier test left a transfer in flight";
    ASSERT_TRUE(pacing().enabled());
  }
  void TearDown() override { Player::instance().reset(); }
  static RealTimePacing& pacing() { return RealTimePacing::instance(); }
};

TEST_F(RealTimePacingTest, WithNothingInFlightTheClockRunsFree) {
  EXPECT_TRUE(std::isinf(pacing().limit()));
  ClockWatch watch;
  Player::instance().advance(kHourMs);
  EXPECT_EQ(Player::instance().now(), kHourMs);
  EXPECT_GE(Player::instance().frameCount(), 107999u);
  // Only a guard against a clock that waited: it did not keep to real time.
  EXPECT_LT(watch.realElapsed(), kHourMs / 10);
}

TEST_F(RealTimePacingTest, InFlightTheClockKeepsToRealTimeAndJumpsWhenItEnds) {
  ClockWatch watch;
  pacing().begin(Player::instance().now());
  // Read the limit before real time: the two calls inside one assertion may run in either order.
  const double limit = pacing().limit();
  EXPECT_LE(limit, watch.realElapsed() + Player::instance().now());
  // The end comes from another thread, as a transfer's does, while the clock waits.
  std::thread worker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RealTimePacing::instance().end();
  });
  Player::instance().advance(kHourMs);  // without the end's wake-up this takes an hour
  worker.join();
  EXPECT_EQ(Player::instance().now(), kHourMs);
  EXPECT_EQ(pacing().inFlight(), 0u);
  EXPECT_GE(watch.framesInFlight(), 1u);
  EXPECT_TRUE(watch.aheadWhileInFlight().empty()) << ::testing::PrintToString(watch.aheadWhileInFlight());
}

TEST_F(RealTimePacingTest, TheClockWaitsForRealTimeUpToEachStep) {
  ClockWatch watch;
  pacing().begin(Player::instance().now());
  Player::instance().advance(250);
  Player::instance().runFrames(3);
  const double clock = watch.clockElapsed(), real = watch.realElapsed();
  pacing().end();
  EXPECT_GE(clock, 250 + 2 * Player::instance().frameInterval());
  EXPECT_LE(clock, real);
  EXPECT_TRUE(watch.aheadWhileInFlight().empty()) << ::testing::PrintToString(watch.aheadWhileInFlight());
}

TEST_F(RealTimePacingTest, TheLatestTransferWithTheLeastHeadStartSetsThePace) {
  pacing().begin(1000);  // the clock at 1000 when the first went out
  const double first = pacing().limit();
  pacing().begin(500);  // a later one, with the clock behind real time
  EXPECT_LT(pacing().limit(), first);
  EXPECT_GE(pacing().limit(), 500);
  pacing().end();
  EXPECT_FALSE(std::isinf(pacing().limit())) << "one is still in flight";
  pacing().end();
  EXPECT_TRUE(std::isinf(pacing().limit()));
}

TEST_F(RealTimePacingTest, SwitchedOffTheClockIgnoresTransfers) {
  {
    RealTimePacing::Off off;  // as the window does, whose clock follows real time
    EXPECT_FALSE(pacing().enabled());
    ClockWatch watch;
    pacing().begin(Player::instance().now());
    EXPECT_TRUE(std::isinf(pacing().limit()));
    Player::instance().advance(kHourMs);
    pacing().end();
    EXPECT_EQ(Player::instance().now(), kHourMs);
    EXPECT_LT(watch.realElapsed(), kHourMs / 10);  // a hang guard only
  }
  EXPECT_TRUE(pacing().enabled());
}

}  // namespace
