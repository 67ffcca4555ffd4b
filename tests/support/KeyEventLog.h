#pragma once
// Listens on the stage for the key events that reach it and writes each as
// +NAME (KEY_DOWN) or -NAME (KEY_UP), with "@" and the name of the display
// object it bubbled up from when it was not dispatched on the stage itself.
// Every event is checked against the shape of the shell's made-up key
// events: bubbling, cancellable, char code = key code = key location, no
// modifier key.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/ui/Keyboard.h"

namespace testsupport {

class KeyEventLog {
 public:
  explicit KeyEventLog(std::shared_ptr<flash::display::Stage> stage) : stage_(std::move(stage)) {
    listener_ = flash::events::Listener::fromFunction([this](flash::events::Event& e) { record(e); });
    stage_->addEventListener(flash::events::KeyboardEvent::KEY_DOWN, listener_);
    stage_->addEventListener(flash::events::KeyboardEvent::KEY_UP, listener_);
  }
  ~KeyEventLog() {
    stage_->removeEventListener(flash::events::KeyboardEvent::KEY_DOWN, listener_);
    stage_->removeEventListener(flash::events::KeyboardEvent::KEY_UP, listener_);
  }
  KeyEventLog(const KeyEventLog&) = delete;
  KeyEventLog& operator=(const KeyEventLog&) = delete;

  // The events so far, and forgets them.
  std::vector<std::string> take() { return std::exchange(events_, {}); }

 private:
  void record(flash::events::Event& e) {
    auto& k = static_cast<flash::events::KeyboardEvent&>(e);
    auto name = flash::ui::Keyboard::nameOf(k.keyCode);
    std::string token = (k.type() == flash::events::KeyboardEvent::KEY_DOWN ? "+" : "-") +
                        (name ? *name : "#" + std::to_string(k.keyCode));
    EXPECT_TRUE(k.bubbles() && k.cancelable()) << token;
    EXPECT_EQ(k.charCode, k.keyCode) << token;
    EXPECT_EQ(k.keyLocation, k.keyCode) << token;
    EXPECT_FALSE(k.ctrlKey || k.altKey || k.shiftKey) << token;
    if (k.target() == stage_.get()) {
      EXPECT_EQ(k.eventPhase(), flash::events::EventPhase::AT_TARGET) << token;
    } else {
      EXPECT_EQ(k.eventPhase(), flash::events::EventPhase::BUBBLING_PHASE) << token;
      if (auto* from = dynamic_cast<flash::display::DisplayObject*>(k.target())) token += "@" + from->name();
    }
    events_.push_back(token);
  }

  std::shared_ptr<flash::display::Stage> stage_;
  flash::events::Listener listener_;
  std::vector<std::string> events_;
};

}  // namespace testsupport
