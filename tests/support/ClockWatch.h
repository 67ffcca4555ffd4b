#pragma once
// Samples the runtime's clock against real time at every frame, for tests of
// the clock's pacing while transfers are in flight.
//
//   ClockWatch watch;               // both clocks start here
//   loader->load(...);
//   player.advance(5000);
//   EXPECT_TRUE(watch.aheadWhileInFlight().empty());

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/runtime/Player.h"
#include "platform/utils/RealTimePacing.h"

namespace mossgate::testing {

class ClockWatch {
 public:
  struct Sample {
    double clockMs;  // since the watch began, on each clock
    double realMs;
    bool inFlight;  // a transfer was in flight at the frame
  };

  ClockWatch() : clockStart_(player().now()), realStart_(std::chrono::steady_clock::now()) {
    // The hook outlives the watch until the next Player::reset: it holds its samples itself.
    auto samples = samples_;
    const double clockStart = clockStart_;
    const auto realStart = realStart_;
    player().addFrameHook([samples, clockStart, realStart] {
      samples->push_back(
          {player().now() - clockStart, msSince(realStart), flash::utils::RealTimePacing::instance().inFlight() > 0});
    });
  }

  double clockElapsed() const { return player().now() - clockStart_; }
  double realElapsed() const { return msSince(realStart_); }
  const std::vector<Sample>& samples() const { return *samples_; }

  // The frames that showed a later time than real time while a transfer was in flight.
  std::vector<Sample> aheadWhileInFlight() const {
    std::vector<Sample> ahead;
    for (const Sample& s : *samples_)
      if (s.inFlight && s.clockMs > s.realMs) ahead.push_back(s);
    return ahead;
  }
  size_t framesInFlight() const {
    size_t n = 0;
    for (const Sample& s : *samples_) n += s.inFlight;
    return n;
  }

 private:
  static flash::runtime::Player& player() { return flash::runtime::Player::instance(); }
  static double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  }

  double clockStart_;
  std::chrono::steady_clock::time_point realStart_;
  std::shared_ptr<std::vector<Sample>> samples_ = std::make_shared<std::vector<Sample>>();
};

inline void PrintTo(const ClockWatch::Sample& s, std::ostream* os) {
  *os << "{clock " << s.clockMs << " ms, real " << s.realMs << " ms" << (s.inFlight ? ", in flight}" : "}");
}

}  // namespace mossgate::testing
