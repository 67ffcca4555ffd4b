/*
 * Holds the base event: a type and two flags set at construction, plus the state of one dispatch,
 * which EventDispatcher writes as a friend. Listeners read the phase and targets from it and steer
 * the dispatch through the stop and prevent flags. An event whose target is already set counts as
 * used, so dispatching it again sends a clone() instead. Subclasses with data override clone() to
 * carry that data along.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/core/ScriptObject.h"

namespace flash::events {

class EventDispatcher;

enum class EventPhase { NONE = 0, CAPTURING_PHASE = 1, AT_TARGET = 2, BUBBLING_PHASE = 3 };

class Event : public ScriptObject {
  FLASH_CLASS()
 public:
  static constexpr const char* ACTIVATE = "activate";
  static constexpr const char* ADDED = "added";
  static constexpr const char* ADDED_TO_STAGE = "addedToStage";
  static constexpr const char* CANCEL = "cancel";
  static constexpr const char* CHANGE = "change";
  static constexpr const char* CLOSE = "close";
  static constexpr const char* COMPLETE = "complete";
  static constexpr const char* DEACTIVATE = "deactivate";
  static constexpr const char* ENTER_FRAME = "enterFrame";
  static constexpr const char* EXIT_FRAME = "exitFrame";
  static constexpr const char* FRAME_CONSTRUCTED = "frameConstructed";
  static constexpr const char* INIT = "init";
  static constexpr const char* MOUSE_LEAVE = "mouseLeave";
  static constexpr const char* OPEN = "open";
  static constexpr const char* REMOVED = "removed";
  static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
  static constexpr const char* RENDER = "render";
  static constexpr const char* RESIZE = "resize";
  static constexpr const char* SCROLL = "scroll";
  static constexpr const char* SELECT = "select";
  static constexpr const char* SOUND_COMPLETE = "soundComplete";
  static constexpr const char* EXITING = "exiting";
  static constexpr const char* LOCATION_CHANGE = "locationChange";
  static constexpr const char* LOCATION_CHANGING = "locationChanging";

  explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
      : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}
  bool isDynamic() const override { return false; }

  const std::string& type() const { return type_; }
  bool bubbles() const { return bubbles_; }
  bool cancelable() const { return cancelable_; }
  EventPhase eventPhase() const { return phase_; }
  // The object the event was dispatched to, and the one whose listener runs now.
  EventDispatcher* target() const { return target_; }
  // Null again once the dispatch ends, whereas target() stays set.
  EventDispatcher* currentTarget() const { return currentTarget_; }
  std::shared_ptr<ScriptObject> targetObject() const;
  std::shared_ptr<ScriptObject> currentTargetObject() const;
  // Gives null when there is no current target, when no shared_ptr owns it, or when it is not a T.
  template <class T>
  std::shared_ptr<T> currentTargetAs() const {
    return std::dynamic_pointer_cast<T>(currentTargetObject());
  }
  template <class T>
  std::shared_ptr<T> targetAs() const {
    return std::dynamic_pointer_cast<T>(targetObject());
  }

  // The remaining listeners of the current node still run, because the dispatch tests this flag
  // only between nodes.
  void stopPropagation() { stopped_ = true; }
  // Sets both flags, since the listener loop tests one and the walk along the ancestors tests the
  // other.
  void stopImmediatePropagation() { stopped_ = stoppedImmediate_ = true; }
  void preventDefault() {
    // On an event that is not cancelable this does nothing, so dispatchEvent() returns true for it
    // whatever its listeners do.
    if (cancelable_) prevented_ = true;
  }
  bool isDefaultPrevented() const { return prevented_; }
  bool propagationStopped() const { return stopped_; }
  bool immediatePropagationStopped() const { return stoppedImmediate_; }

  // A fresh copy for redispatching (the state of a dispatch is not copied).
  virtual std::shared_ptr<Event> clone() const { return std::make_shared<Event>(type_, bubbles_, cancelable_); }
  std::string toString() override;

 private:
  friend class EventDispatcher;
  std::string type_;
  bool bubbles_;
  bool cancelable_;
  EventPhase phase_ = EventPhase::NONE;
  // Left in place after a dispatch; a non-null value is how the dispatcher knows that the event
  // was used.
  EventDispatcher* target_ = nullptr;
  EventDispatcher* currentTarget_ = nullptr;
  // These three flags are not cleared after a dispatch, so the sender can still read them. A clone
  // starts with all of them false.
  bool stopped_ = false;
  bool stoppedImmediate_ = false;
  bool prevented_ = false;
};

using EventPtr = std::shared_ptr<Event>;

}  // namespace flash::events
