#pragma once
// What a ScrollPanel tells its owner: a drag started, a drag ended, the
// position changed.

#include <string>

#include "platform/events/Event.h"

namespace quillhaven::core {

class ScrollPanelEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* START_TO_SCROLL = "startToScroll";
  static constexpr const char* STOP_SCROLLING = "stopScrolling";
  static constexpr const char* SCROLL_CHANGE = "scrollChange";

  explicit ScrollPanelEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  flash::events::EventPtr clone() const override {
    return std::make_shared<ScrollPanelEvent>(type(), bubbles(), cancelable());
  }
};

}  // namespace quillhaven::core
