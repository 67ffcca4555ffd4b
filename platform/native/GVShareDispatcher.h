#pragma once
// What GoViral's composer returns: the dialog listeners of one composer,
// called once, in the order added, with the GVShareEvent it closed with.

#include <functional>
#include <string>
#include <vector>

namespace native::goviral {

struct GVShareEvent {
  static constexpr const char* SOCIAL_COMPOSER_FINISHED = "onSocialComposerFinished";
  static constexpr const char* SOCIAL_COMPOSER_CANCELLED = "onSocialComposerCancelled";
  std::string type;
};

class GVShareDispatcher {
 public:
  void addDialogListener(std::function<void(const GVShareEvent&)> fn) {
    if (fn) listeners_.push_back(std::move(fn));
  }
  // The composer closed; a second call does nothing.
  void close(const std::string& type) {
    if (closed_) return;
    closed_ = true;
    const auto listeners = listeners_;
    for (const auto& fn : listeners) fn(GVShareEvent{type});
  }

 private:
  std::vector<std::function<void(const GVShareEvent&)>> listeners_;
  bool closed_ = false;
};

}  // namespace native::goviral
