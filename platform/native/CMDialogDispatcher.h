#pragma once
// What CoreMobile's dialog calls return: the dismiss listeners of one dialog,
// called once, in the order added, when the player closes it.

#include <functional>
#include <string>
#include <vector>

namespace native::coremobile {

struct CMDialogEvent {
  std::string selectedButtonLabel;
};

class CMDialogDispatcher {
 public:
  void addDismissListener(std::function<void(const CMDialogEvent&)> fn) {
    if (fn) listeners_.push_back(std::move(fn));
  }
  // The dialog closed with `label`; a second call does nothing.
  void dismiss(const std::string& label) {
    if (dismissed_) return;
    dismissed_ = true;
    const auto listeners = listeners_;
    for (const auto& fn : listeners) fn(CMDialogEvent{label});
  }
  bool dismissed() const { return dismissed_; }

 private:
  std::vector<std::function<void(const CMDialogEvent&)>> listeners_;
  bool dismissed_ = false;
};

}  // namespace native::coremobile
