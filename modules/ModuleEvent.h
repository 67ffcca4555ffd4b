#pragma once
// What a module reports: it can be opened now, it opened, it closed.

#include "platform/events/Event.h"

namespace quillhaven::modules {

class ModuleEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* READY = "ready";
  static constexpr const char* OPEN = "open";
  static constexpr const char* CLOSE = "close";

  explicit ModuleEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  flash::events::EventPtr clone() const override {
    return std::make_shared<ModuleEvent>(type(), bubbles(), cancelable());
  }
};

}  // namespace quillhaven::modules
