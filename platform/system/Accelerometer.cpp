/*
 * Sends motion readings to scripts as timed UPDATE events. The latest reading and the support flag
 * sit in one process-wide Device shared by the accelerometers, so setReading() only overwrites it,
 * and a reading replaced between two ticks is never sent. An Accelerometer arms a repeating
 * Scheduler timer whose callback holds a Pump, and the pump leads back to the object through a raw
 * pointer that must be cleared before the object dies or arms another timer.
 */
#include "platform/system/Accelerometer.h"

#include <cmath>

#include "platform/core/Error.h"
#include "platform/utils/Scheduler.h"

namespace flash::events {

ClassInfo& AccelerometerEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<AccelerometerEvent>("flash.events::AccelerometerEvent", &Event::classInfo())
                            .field("timestamp", &AccelerometerEvent::timestamp)
                            .field("accelerationX", &AccelerometerEvent::accelerationX)
                            .field("accelerationY", &AccelerometerEvent::accelerationY)
                            .field("accelerationZ", &AccelerometerEvent::accelerationZ)
                            .build();
  return ci;
}

EventPtr AccelerometerEvent::clone() const {
  return std::make_shared<AccelerometerEvent>(type(), bubbles(), cancelable(), timestamp, accelerationX,
                                              accelerationY, accelerationZ);
}

}  // namespace flash::events

namespace flash::sensors {

using utils::Scheduler;

namespace {
struct Device {
  bool supported = false;
  Accelerometer::Reading reading;
};
Device& device() {
  static Device d;
  return d;
}
}  // namespace

// The repeating timer's link to its accelerometer. When the accelerometer
// goes away (or arms a new timer) the link is cut and the timer removes
// itself the next time it fires.
struct Accelerometer::Pump {
  Accelerometer* owner = nullptr;
  unsigned timer = 0;
};

ClassInfo& Accelerometer::classInfo() {
  static ClassInfo ci = ClassBuilder<Accelerometer>("flash.sensors::Accelerometer", &events::EventDispatcher::classInfo())
                            .prop("muted", &Accelerometer::muted)
                            .method("setRequestedUpdateInterval", &Accelerometer::setRequestedUpdateInterval)
                            .build();
  return ci;
}

bool Accelerometer::isSupported() { return device().supported; }
void Accelerometer::setSupported(bool supported) { device().supported = supported; }
void Accelerometer::setReading(double x, double y, double z) { device().reading = {x, y, z}; }
Accelerometer::Reading Accelerometer::reading() { return device().reading; }

Accelerometer::Accelerometer() { arm(); }

// The scheduler's callback holds the pump by shared_ptr and can outlive this object. Clearing
// owner keeps the next firing from calling tick() on freed memory.
Accelerometer::~Accelerometer() {
  if (pump_) pump_->owner = nullptr;
}

// The check comes first, so a rejected value leaves the interval and the running timer as they
// were. An accepted one starts a full new wait, because arm() replaces the timer.
void Accelerometer::setRequestedUpdateInterval(double ms) {
  if (!std::isfinite(ms) || ms < 0)
    throw ArgumentError("Error #2004: One of the parameters is invalid.", 2004);
  interval_ = ms;
  arm();
}

void Accelerometer::arm() {
  if (pump_) pump_->owner = nullptr;
  auto pump = std::make_shared<Pump>();
  pump->owner = this;
  pump_ = pump;
  // At least a millisecond apart, so a 0 interval does not starve the frame loop.
  pump->timer = Scheduler::instance().schedule(
      std::max(1.0, interval_),
      [pump] {
        if (pump->owner) {
          auto keep = pump->owner->weak_from_this().lock();  // a listener may drop the last reference
          pump->owner->tick();
        } else
          Scheduler::instance().cancel(pump->timer);
      },
      true);
}

void Accelerometer::tick() {
  // The timer runs on without listeners, so one added later gets its first event at the next tick,
  // which may come sooner than a full interval.
  if (!hasEventListener(events::AccelerometerEvent::UPDATE)) return;
  auto r = device().reading;
  // The clock's time is rounded down, so scripts see whole milliseconds.
  dispatchEvent(std::make_shared<events::AccelerometerEvent>(events::AccelerometerEvent::UPDATE, false, false,
                                                             std::floor(Scheduler::instance().now()), r.x, r.y,
                                                             r.z));
}

}  // namespace flash::sensors
