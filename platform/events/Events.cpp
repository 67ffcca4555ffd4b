// Reflection entries and copies of the event classes.
#include <string>

#include "platform/events/ErrorEvent.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/StatusEvent.h"
#include "platform/events/TimerEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/events/UncaughtErrorEvent.h"

namespace flash::events {

// The fields of Event come through the parent entry and are not repeated. relatedObject has no
// entry here, so it is reached from C++ code only.
ClassInfo& MouseEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<MouseEvent>("flash.events::MouseEvent", &Event::classInfo())
                            .field("localX", &MouseEvent::localX)
                            .field("localY", &MouseEvent::localY)
                            .field("stageX", &MouseEvent::stageX)
                            .field("stageY", &MouseEvent::stageY)
                            .field("buttonDown", &MouseEvent::buttonDown)
                            .field("ctrlKey", &MouseEvent::ctrlKey)
                            .field("altKey", &MouseEvent::altKey)
                            .field("shiftKey", &MouseEvent::shiftKey)
                            .field("delta", &MouseEvent::delta)
                            .build();
  return ci;
}
// A dispatcher calls this when the event already has a target. The constructor takes only the
// local position, so the other fields are copied by hand; a field added to the class has to be
// added here too, or a redispatch resets it to its default.
EventPtr MouseEvent::clone() const {
  auto e = std::make_shared<MouseEvent>(type(), bubbles(), cancelable(), localX, localY);
  e->stageX = stageX;
  e->stageY = stageY;
  e->buttonDown = buttonDown;
  e->ctrlKey = ctrlKey;
  e->altKey = altKey;
  e->shiftKey = shiftKey;
  e->delta = delta;
  // Copies a weak reference, so the clone does not keep the related object alive either.
  e->relatedObject = relatedObject;
  return e;
}

ClassInfo& KeyboardEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<KeyboardEvent>("flash.events::KeyboardEvent", &Event::classInfo())
                            .field("charCode", &KeyboardEvent::charCode)
                            .field("keyCode", &KeyboardEvent::keyCode)
                            .field("keyLocation", &KeyboardEvent::keyLocation)
                            .field("ctrlKey", &KeyboardEvent::ctrlKey)
                            .field("altKey", &KeyboardEvent::altKey)
                            .field("shiftKey", &KeyboardEvent::shiftKey)
                            .build();
  return ci;
}
// Every field goes through the constructor. The three codes share one type and so do the three
// modifier flags, so arguments in the wrong order would still compile.
EventPtr KeyboardEvent::clone() const {
  return std::make_shared<KeyboardEvent>(type(), bubbles(), cancelable(), charCode, keyCode, keyLocation, ctrlKey,
                                         altKey, shiftKey);
}

ClassInfo& TouchEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<TouchEvent>("flash.events::TouchEvent", &Event::classInfo())
                            .field("touchPointID", &TouchEvent::touchPointID)
                            .field("isPrimaryTouchPoint", &TouchEvent::isPrimaryTouchPoint)
                            .field("localX", &TouchEvent::localX)
                            .field("localY", &TouchEvent::localY)
                            .field("stageX", &TouchEvent::stageX)
                            .field("stageY", &TouchEvent::stageY)
                            .build();
  return ci;
}
// The stage position is not among the constructor arguments used here, so it is set afterwards.
EventPtr TouchEvent::clone() const {
  auto e = std::make_shared<TouchEvent>(type(), bubbles(), cancelable(), touchPointID, isPrimaryTouchPoint, localX,
                                        localY);
  e->stageX = stageX;
  e->stageY = stageY;
  return e;
}

// Adds no entries of its own; the parent entry supplies those of Event.
ClassInfo& TimerEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<TimerEvent>("flash.events::TimerEvent", &Event::classInfo()).build();
  return ci;
}
// Even without extra fields to copy, the override is needed: Event::clone() would return a plain
// Event, and a handler taking a TimerEvent would then fail with error 1034.
EventPtr TimerEvent::clone() const { return std::make_shared<TimerEvent>(type(), bubbles(), cancelable()); }

// The subclasses name this entry as their parent, so text and errorID are registered only here.
ClassInfo& ErrorEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<ErrorEvent>("flash.events::ErrorEvent", &Event::classInfo())
                            .field("text", &ErrorEvent::text)
                            .field("errorID", &ErrorEvent::errorID)
                            .build();
  return ci;
}
// The copy goes through the constructor, which leaves the target null and the flags false, so it
// can be dispatched like a new event.
EventPtr ErrorEvent::clone() const {
  return std::make_shared<ErrorEvent>(type(), bubbles(), cancelable(), text, errorID);
}

ClassInfo& IOErrorEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<IOErrorEvent>("flash.events::IOErrorEvent", &ErrorEvent::classInfo()).build();
  return ci;
}
// Builds its own class, not the base. The inherited version would give an ErrorEvent, which the
// downcast in Listener rejects for handlers that take an IOErrorEvent.
EventPtr IOErrorEvent::clone() const {
  return std::make_shared<IOErrorEvent>(type(), bubbles(), cancelable(), text, errorID);
}

// Hangs below ErrorEvent, not directly below Event, to match the C++ inheritance.
ClassInfo& SecurityErrorEvent::classInfo() {
  static ClassInfo ci =
      ClassBuilder<SecurityErrorEvent>("flash.events::SecurityErrorEvent", &ErrorEvent::classInfo()).build();
  return ci;
}
// Repeats the body of the base version because make_shared needs the concrete class; a field added
// to ErrorEvent has to be passed on in each of these copies.
EventPtr SecurityErrorEvent::clone() const {
  return std::make_shared<SecurityErrorEvent>(type(), bubbles(), cancelable(), text, errorID);
}

ClassInfo& StatusEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<StatusEvent>("flash.events::StatusEvent", &Event::classInfo())
                            .field("code", &StatusEvent::code)
                            .field("level", &StatusEvent::level)
                            .build();
  return ci;
}
// code and level are passed by position, so their order has to follow the constructor.
EventPtr StatusEvent::clone() const {
  return std::make_shared<StatusEvent>(type(), bubbles(), cancelable(), code, level);
}

// Only message is added here; the error member has no entry of its own.
ClassInfo& UncaughtErrorEvent::classInfo() {
  static ClassInfo ci =
      ClassBuilder<UncaughtErrorEvent>("flash.events::UncaughtErrorEvent", &ErrorEvent::classInfo())
          .field("message", &UncaughtErrorEvent::message)
          .build();
  return ci;
}
// Passes on error and message but not the inherited text and errorID, which in the copy are
// whatever the constructor makes of them.
EventPtr UncaughtErrorEvent::clone() const {
  return std::make_shared<UncaughtErrorEvent>(type(), bubbles(), cancelable(), error, message);
}

// This class is a dispatcher, not an event, so its parent entry is that of EventDispatcher and
// there is no clone() to go with it.
ClassInfo& UncaughtErrorEvents::classInfo() {
  static ClassInfo ci =
      ClassBuilder<UncaughtErrorEvents>("flash.events::UncaughtErrorEvents", &EventDispatcher::classInfo()).build();
  return ci;
}

// An exception_ptr can't be inspected directly, so the exception is thrown again and sorted by the
// handlers. For example, a std::runtime_error holding "disk full" gives "Error: disk full".
std::string describeException(const std::exception_ptr& e) {
  try {
    // Rethrowing a null pointer is not allowed; the test lets null fall through to the plain
    // "Error" at the end.
    if (e) std::rethrow_exception(e);
  } catch (const flash::Error& err) {
    // This handler has to come before the std::exception one, so that a flash::Error is described
    // by its own toString() even if it is also a std::exception.
    return err.toString();
  } catch (const std::exception& err) {
    return std::string("Error: ") + err.what();
  } catch (...) {
    // Catches thrown values of other types, such as an int, so that nothing thrown again above
    // leaves this function.
    return "Error: unknown error";
  }
  return "Error";
}

}  // namespace flash::events
