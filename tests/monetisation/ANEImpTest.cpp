/*
 * Checks the shared start queue of ANEImp on the Player's simulated clock. Building an Adapter
 * puts it in the queue; the queue's timer ticks every 100 ms and starts at most one due adapter
 * per tick, whose init() writes its name and the time to the fixture's log. The tests move the
 * clock by hand and compare that log. The queue is static, so the fixture resets it before and
 * after a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monetisation/ane/ANEImp.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"

using flash::runtime::Player;
using quillhaven::core::ane::ANEImp;

namespace {

// Records when the queue started it.
class Adapter : public ANEImp {
 public:
  Adapter(std::string name, int delay, std::vector<std::string>& log)
      : ANEImp(delay), name_(std::move(name)), log_(log) {}
  void init() override {
    _initialized = true;
    log_.push_back(name_ + "@" + std::to_string(flash::utils::getTimer()));
  }
  void registerAgain() { registerANE(this); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class StartQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    Player::instance().reset();
    ANEImp::resetQueue();
  }
  void TearDown() override {
    adapters.clear();
    ANEImp::resetQueue();
  }
  Adapter& make(const std::string& name, int delay) {
    adapters.push_back(std::make_shared<Adapter>(name, delay, started));
    return *adapters.back();
  }
  static void advance(double ms) { Player::instance().advance(ms); }

  // Declared before adapters and so destroyed after them: each Adapter holds a reference to it.
  std::vector<std::string> started;
  std::vector<std::shared_ptr<Adapter>> adapters;
};

using List = std::vector<std::string>;

TEST_F(StartQueue, DueAdaptersStartOneATickInRegistrationOrder) {
  advance(2000);
  make("a", 0);
  make("b", 0);
  make("c", 0).registerAgain();
  EXPECT_EQ(ANEImp::queueLength(), 3u);
  adapters.back()->registerAgain();
  EXPECT_EQ(ANEImp::queueLength(), 3u) << "registering twice leaves one entry";
  advance(300);
  EXPECT_EQ(started, (List{"a@2100", "b@2200", "c@2300"}));
  EXPECT_FALSE(ANEImp::queueRunning()) << "the timer stops with the queue empty";
}

TEST_F(StartQueue, AnAdapterNotYetDueNeverHoldsBackOneBehindIt) {
  advance(2000);
  // Delays count from time 0, not from the registration at 2000: social is due at 5000, not at
  // 7000.
  make("social", 5000);
  make("video", 10000);
  make("device", 0);
  advance(100);
  EXPECT_EQ(started, List{"device@2100"});
  advance(2800);
  EXPECT_EQ(started, List{"device@2100"});
  EXPECT_TRUE(ANEImp::queueRunning()) << "ticks that start nothing keep the timer going";
  advance(100);
  EXPECT_EQ(started, (List{"device@2100", "social@5000"}));
  advance(4900);
  EXPECT_EQ(started.back(), "social@5000");
  advance(100);
  EXPECT_EQ(started.back(), "video@10000") << "the first tick at or after its delay, counted from the start";
  EXPECT_FALSE(ANEImp::queueRunning());
}

TEST_F(StartQueue, ALaterRegistrationStartsANewTimer) {
  make("first", 0);
  advance(100);
  ASSERT_FALSE(ANEImp::queueRunning());
  // The clock now stands at 1150, so a timer that had kept its old beat would fire at 1200, a new
  // one at 1250.
  advance(1050);
  make("later", 0);
  EXPECT_TRUE(ANEImp::queueRunning());
  advance(99);
  EXPECT_EQ(started, List{"first@100"});
  advance(1);
  EXPECT_EQ(started, (List{"first@100", "later@1250"})) << "100 ms after it joined an idle queue";
}

TEST_F(StartQueue, AnAdapterThatGoesLeavesTheQueue) {
  make("gone", 0);
  make("stays", 0);
  // Erasing drops the sole owner, so the adapter is destroyed while still queued; "stays" then
  // gets the first tick, at 100, not the second.
  adapters.erase(adapters.begin());
  advance(100);
  EXPECT_EQ(started, List{"stays@100"});
}

}  // namespace
