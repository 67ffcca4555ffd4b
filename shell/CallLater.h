#pragma once
// Calls on the next display frames: a first-in first-out queue that runs one
// call per frame, and keyed calls that all run on the next frame.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::display {
class Shape;
}

namespace quillhaven::core {

class CallLater {
 public:
  static CallLater& instance();

  // `fn` must be a function value; its identity keys callOnce.
  void callLater(const flash::Value& fn, flash::ValueList args = {});
  // A second request for the same function before the next frame replaces its arguments.
  void callOnce(const flash::Value& fn, flash::ValueList args = {});
  void clearQueue() { queue_.clear(); }
  void clearOnceCalls() { once_.clear(); }
  bool immediate() const { return immediate_; }

  // Back to an empty, deferred instance (a fresh runtime, or a test);
  // `immediate` makes callLater run at once.
  static void reset(bool immediate = false);

 private:
  explicit CallLater(bool immediate);
  void attach();
  void onFrame(flash::events::Event&);

  bool immediate_;
  bool attached_ = false;
  std::vector<std::pair<flash::Value, flash::ValueList>> queue_;
  std::vector<std::pair<flash::Value, flash::ValueList>> once_;  // in the order first asked
  std::shared_ptr<flash::display::Shape> ticker_;
};

}  // namespace quillhaven::core
