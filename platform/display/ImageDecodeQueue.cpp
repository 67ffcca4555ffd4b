#include "platform/display/ImageDecodeQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/core/Error.h"
#include "platform/display/BitmapData.h"
#include "platform/runtime/Player.h"
#include "platform/runtime/WorkerResults.h"
#include "platform/utils/RealTimePacing.h"
#include "platform/utils/Scheduler.h"

namespace flash::display {

namespace {

using Result = ImageDecodeQueue::Result;
using RealClock = std::chrono::steady_clock;

struct Job {
  uint64_t id = 0;
  std::vector<uint8_t> bytes;
  ImageDecoder::Limits limits;
};

// A decode that has run, on its way back to the script thread.
struct Finished {
  uint64_t id = 0;
  Result result;
  // Real time from the hand-over to the end of the decode.
  double realMs = 0;
};

Result decode(const Job& job) {
  Result r;
  try {
    r.declared = ImageDecoder::declaredSize(job.bytes);
    r.pixels = ImageDecoder::decode(job.bytes, job.limits);
  } catch (const Error& e) {
    r.error = e.message();
  } catch (const std::exception& e) {  // out of memory
    r.error = e.what();
  }
  return r;
}

// The decoding threads. The script thread hands jobs in and collects what
// they made, both under `mutex_`. A decode is in flight from its hand-over
// until it has run or is cancelled; meanwhile a virtual clock keeps to real
// time.
class Workers {
 public:
  static Workers& instance() {
    // Never destroyed: a thread may finish a decode while the program
    // exits. The threads are stopped when statics go.
    static Workers* w = new Workers;
    static struct Stopper {
      ~Stopper() { w->shutdown(); }
    } stopper;
    return *w;
  }

  // `clockNow`: the runtime's clock at the hand-over.
  void submit(Job job, double clockNow) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (threads_.empty())
        for (int i = 0; i < ImageDecodeQueue::kWorkers; ++i) threads_.emplace_back([this] { run(); });
      inFlight_[job.id] = RealClock::now();
      utils::RealTimePacing::instance().begin(clockNow);
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  void cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    if (inFlight_.erase(id)) utils::RealTimePacing::instance().end();
    std::erase_if(queue_, [id](const Job& job) { return job.id == id; });
  }

  std::deque<Finished> takeFinished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Finished done{job.id, decode(job), 0};
      job.bytes = {};
      lock.lock();
      auto it = inFlight_.find(done.id);
      if (it == inFlight_.end()) continue;  // cancelled while it ran
      done.realMs = std::chrono::duration<double, std::milli>(RealClock::now() - it->second).count();
      inFlight_.erase(it);
      utils::RealTimePacing::instance().end();
      finished_.push_back(std::move(done));
    }
  }

  // At exit: a decode still running is finished first.
  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::deque<Job> queue_;
  std::deque<Finished> finished_;
  // The decodes in flight: id -> when it was handed over.
  std::unordered_map<uint64_t, RealClock::time_point> inFlight_;
};

// The script thread's side: who waits for which decode.
class Deliveries {
 public:
  static Deliveries& instance() {
    // Never destroyed: the Player (another static) may drop its frame hook
    // after this would have gone.
    static Deliveries* d = new Deliveries;
    return *d;
  }

  uint64_t submit(Job job, ImageDecodeQueue::Callback done) {
    installHook();
    job.id = ++lastId_;
    const double now = utils::Scheduler::instance().now();
    pending_[job.id] = {std::move(done), now};
    const uint64_t id = job.id;
    Workers::instance().submit(std::move(job), now);
    return id;
  }
  void cancel(uint64_t id) {
    if (pending_.erase(id)) Workers::instance().cancel(id);
  }
  size_t activeCount() const { return pending_.size(); }

 private:
  struct Pending {
    ImageDecodeQueue::Callback done;
    double startedAt = 0;  // the clock at the hand-over
  };

  // A fresh runtime forgets every decode of the old run.
  void installHook() {
    if (hookInstalled_) return;
    hookInstalled_ = true;
    runtime::addFrameHookUntilReset([] { Deliveries::instance().deliver(); },
                                    [] { Deliveries::instance().onPlayerReset(); });
  }
  void onPlayerReset() {
    hookInstalled_ = false;
    held_.clear();
    for (const auto& entry : std::exchange(pending_, {})) Workers::instance().cancel(entry.first);
  }

  std::deque<Finished> due() {
    for (Finished& f : Workers::instance().takeFinished()) held_.add(std::move(f));
    return held_.takeDue([this](uint64_t id) -> std::optional<double> {
      auto it = pending_.find(id);
      if (it == pending_.end()) return std::nullopt;  // cancelled
      return it->second.startedAt;
    });
  }

  void deliver() {
    for (Finished& f : due()) {
      auto it = pending_.find(f.id);
      if (it == pending_.end()) continue;  // cancelled by an earlier callback
      auto done = std::move(it->second.done);
      pending_.erase(it);
      try {
        done(f.result);
      } catch (...) {
        runtime::Player::instance().reportUncaught(std::current_exception());
      }
    }
  }

  std::unordered_map<uint64_t, Pending> pending_;
  runtime::HeldResults<Finished> held_;  // run, not yet due
  uint64_t lastId_ = 0;
  bool hookInstalled_ = false;
};

}  // namespace

ImageDecodeQueue& ImageDecodeQueue::instance() {
  static ImageDecodeQueue queue;
  return queue;
}

uint64_t ImageDecodeQueue::submit(std::vector<uint8_t> bytes, const ImageDecoder::Limits& limits, Callback done) {
  return Deliveries::instance().submit(Job{0, std::move(bytes), limits}, std::move(done));
}

void ImageDecodeQueue::cancel(uint64_t id) { Deliveries::instance().cancel(id); }

size_t ImageDecodeQueue::activeCount() const { return Deliveries::instance().activeCount(); }

}  // namespace flash::display
