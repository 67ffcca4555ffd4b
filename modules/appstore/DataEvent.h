#pragma once
// What the store data manager announces once its download has been read.

#include <string>

#include "platform/events/Event.h"

namespace quillhaven::modules::appstore {

class DataEvent : public flash::events::Event {
  FLASH_CLASS()
 public:
  static constexpr const char* DATA_READY = "dataReady";
  static constexpr const char* DATA_ERROR = "dataError";

  explicit DataEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}
  flash::events::EventPtr clone() const override {
    return std::make_shared<DataEvent>(type(), bubbles(), cancelable());
  }
};

}  // namespace quillhaven::modules::appstore
