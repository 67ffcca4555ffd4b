#pragma once
// How long an ad adapter waits before it asks its network again after a
// failed load. The first retry comes after `firstMs` (the adapter's own
// retry time); each further failure in a row doubles the wait from `baseMs`
// up to `capMs`, where it stays: a network that is down is asked at most
// once per `capMs`, never in a tight loop. A load that succeeds starts the
// count again.
//
//   RetryBackoff b(0, 1000, 60000);  // waits 0, 1000, 2000, 4000 ... 60000, 60000 ...

namespace quillhaven::core::ane {

class RetryBackoff {
 public:
  static constexpr double CAP_MS = 60000;

  RetryBackoff(double firstMs, double baseMs, double capMs = CAP_MS);

  // The wait before the next retry, counting one more failure.
  double nextDelay();
  // A load succeeded.
  void reset() { failures_ = 0; }
  int failures() const { return failures_; }

 private:
  double first_, base_, cap_;
  int failures_ = 0;
};

}  // namespace quillhaven::core::ane
