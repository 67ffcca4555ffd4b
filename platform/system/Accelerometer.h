#pragma once
// flash.sensors.Accelerometer: sends AccelerometerEvent.UPDATE with the
// device's latest reading every requested interval, on the runtime's clock,
// while anything listens. The readings come from the window's motion sensor
// when it has one, and from replays (`tilt X Y Z`).

#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/system/AccelerometerEvent.h"

namespace flash::sensors {

class Accelerometer : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr double kDefaultIntervalMs = 100;

  static bool isSupported();
  Accelerometer();
  ~Accelerometer() override;

  bool muted() const { return false; }
  // Throws ArgumentError for a negative or non-finite interval.
  void setRequestedUpdateInterval(double ms);
  double requestedUpdateInterval() const { return interval_; }

  // ---- the device's side ----
  struct Reading {
    double x = 0, y = 0, z = 0;  // g
  };
  static void setReading(double x, double y, double z);
  static Reading reading();
  static void setSupported(bool supported);

 private:
  struct Pump;
  void arm();
  void tick();

  double interval_ = kDefaultIntervalMs;
  std::shared_ptr<Pump> pump_;
};

}  // namespace flash::sensors
