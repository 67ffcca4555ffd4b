#pragma once

#include "platform/events/Event.h"

namespace flash::events {

// A reading of the accelerometer, in g along the device's axes.
class AccelerometerEvent : public Event {
  FLASH_CLASS()
 public:
  static constexpr const char* UPDATE = "update";

  explicit AccelerometerEvent(std::string type, bool bubbles = false, bool cancelable = false,
                              double timestamp = 0, double accelerationX = 0, double accelerationY = 0,
                              double accelerationZ = 0)
      : Event(std::move(type), bubbles, cancelable),
        timestamp(timestamp),
        accelerationX(accelerationX),
        accelerationY(accelerationY),
        accelerationZ(accelerationZ) {}

  double timestamp;  // ms since the runtime started
  double accelerationX, accelerationY, accelerationZ;

  EventPtr clone() const override;
};

}  // namespace flash::events
