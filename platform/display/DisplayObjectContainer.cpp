/*
 * Keeps an ordered list of shared children in step with each child's raw parent_ pointer, and
 * announces additions and removals as events. The public calls check their arguments, then pair a
 * quiet step that changes the list with an announce step that dispatches: adding changes the list
 * first, removing dispatches first. Listeners run in the middle of these calls and may move the
 * child again, so the announce steps and removeChild() test parent_ again after dispatching.
 * Changes to the list or its order finish with noteSubtreeChange().
 */
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>

#include "platform/display/Stage.h"

namespace flash::display {

using events::Event;

ClassInfo& InteractiveObject::classInfo() {
  static ClassInfo ci =
      ClassBuilder<InteractiveObject>("flash.display::InteractiveObject", &DisplayObject::classInfo())
          .prop("mouseEnabled", &InteractiveObject::mouseEnabled, &InteractiveObject::setMouseEnabled)
          .prop("doubleClickEnabled", &InteractiveObject::doubleClickEnabled,
                &InteractiveObject::setDoubleClickEnabled)
          .prop("tabEnabled", &InteractiveObject::tabEnabled, &InteractiveObject::setTabEnabled)
          .build();
  return ci;
}

ClassInfo& DisplayObjectContainer::classInfo() {
  static ClassInfo ci =
      ClassBuilder<DisplayObjectContainer>("flash.display::DisplayObjectContainer", &InteractiveObject::classInfo())
          .prop("numChildren", &DisplayObjectContainer::numChildren)
          .prop("mouseChildren", &DisplayObjectContainer::mouseChildren, &DisplayObjectContainer::setMouseChildren)
          .method("addChild", &DisplayObjectContainer::addChild)
          .method("addChildAt", &DisplayObjectContainer::addChildAt)
          .method("removeChild", &DisplayObjectContainer::removeChild)
          .method("removeChildAt", &DisplayObjectContainer::removeChildAt)
          .method("getChildAt", &DisplayObjectContainer::getChildAt)
          .method("getChildByName", &DisplayObjectContainer::getChildByName)
          .method("getChildIndex", &DisplayObjectContainer::getChildIndex)
          .method("setChildIndex", &DisplayObjectContainer::setChildIndex)
          .method("contains", &DisplayObjectContainer::contains)
          .build();
  return ci;
}

// Children are shared and may outlive the container. Without this their parent_ would dangle, and
// upward walks such as contains() would read freed memory.
DisplayObjectContainer::~DisplayObjectContainer() {
  for (auto& c : children_) c->parent_ = nullptr;
}

namespace {
// ADDED_TO_STAGE / REMOVED_FROM_STAGE: the object first, then its subtree.
void sendStageEvent(const DisplayObjectPtr& d, const char* type, bool onStage) {
  d->dispatchEvent(std::make_shared<Event>(type));
  // The hook runs after the object's own listeners but before its children hear the event.
  d->onStageChangedPublic(onStage);
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(d.get())) {
    // `auto` drops the reference, so this is a copy: listeners may add or remove children during
    // the loop, which would invalidate iterators into the live list.
    auto snapshot = c->children();
    for (auto& child : snapshot) sendStageEvent(child, type, onStage);
  }
}
}  // namespace

void DisplayObjectContainer::onStageChanged(bool) {}

void DisplayObjectContainer::insertChildQuiet(const DisplayObjectPtr& child, int index) {
  // Out-of-range positions are pulled in rather than refused: with 3 children, 7 appends at 3 and
  // -1 inserts at 0. The child is not taken from a former parent here, so the caller must have
  // done that.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, child);
  child->parent_ = this;
  noteSubtreeChange();
}

void DisplayObjectContainer::announceAdded(const DisplayObjectPtr& child) {
  child->dispatchEvent(std::make_shared<Event>(Event::ADDED, true));
  // An ADDED listener may already have taken the child out again; it then gets no stage event from
  // here.
  if (child->parent_ == this && stageRaw()) sendStageEvent(child, Event::ADDED_TO_STAGE, true);
}

DisplayObjectPtr DisplayObjectContainer::addChild(const DisplayObjectPtr& child) {
  // A child that is already here moves to the last slot. With 3 children it gets index 2, the
  // highest setChildIndex() accepts, while a new child gets 3. Null passes through to the check in
  // addChildAt().
  return addChildAt(child, numChildren() - (child && child->parent_ == this ? 1 : 0));
}

DisplayObjectPtr DisplayObjectContainer::addChildAt(const DisplayObjectPtr& child, int index) {
  if (!child) throw TypeError("Error #2007: Parameter child must be non-null.", 2007);
  if (child.get() == this) throw ArgumentError("Error #2024: An object cannot be added as a child of itself.", 2024);
  // Adding an ancestor would close a loop of parent_ pointers, and walks like this one would never
  // end.
  for (DisplayObject* p = parent_; p; p = p->parent_)
    if (p == child.get())
      throw ArgumentError(
          "Error #2150: An object cannot be added as a child to one of it's children (or children's children, "
          "etc.).",
          2150);
  if (dynamic_cast<Stage*>(child.get())) throw IllegalOperationError("Error #2067: The Stage cannot be added.", 2067);
  // A child already here is only reordered, without added or removed events, and the highest valid
  // index is then numChildren() - 1.
  if (child->parent_ == this) {
    setChildIndex(child, index);
    return child;
  }
  if (index < 0 || index > numChildren()) throw RangeError("Error #2006: The supplied index is out of bounds.", 2006);
  DisplayObjectPtr keep = child;
  if (auto* old = child->parent_) old->removeChild(child);
  // Listeners called by the old parent may have shortened this list since the range check: an
  // index of 3 checked against 3 children becomes 2 if one has gone.
  insertChildQuiet(child, std::min(index, numChildren()));
  announceAdded(child);
  return child;
}

void DisplayObjectContainer::announceRemoving(const DisplayObjectPtr& child) {
  // Sent while parent_ is still set, so the event can bubble up through this container.
  child->dispatchEvent(std::make_shared<Event>(Event::REMOVED, true));
  if (child->parent_ == this && stageRaw()) sendStageEvent(child, Event::REMOVED_FROM_STAGE, false);
}

void DisplayObjectContainer::removeChildQuiet(const DisplayObjectPtr& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // A copy: `child` may be an element of children_, which the erase shifts.
  DisplayObjectPtr removed = child;
  children_.erase(it);
  removed->parent_ = nullptr;
  noteSubtreeChange();
}

DisplayObjectPtr DisplayObjectContainer::removeChild(const DisplayObjectPtr& child) {
  if (!child) throw TypeError("Error #2007: Parameter child must be non-null.", 2007);
  if (child->parent_ != this)
    throw ArgumentError("Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  // A copy: `child` may be an element of children_, which the removal shifts.
  DisplayObjectPtr keep = child;
  announceRemoving(keep);
  // A listener may already have removed or moved the child. Nothing is left to do then, and the
  // child is returned all the same.
  if (keep->parent_ == this) removeChildQuiet(keep);
  return keep;
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
  if (index < 0 || index >= numChildren())
    throw RangeError("Error #2006: The supplied index is out of bounds.", 2006);
  DisplayObjectPtr child = children_[index];
  return removeChild(child);
}

void DisplayObjectContainer::removeChildren(int begin, int end) {
  end = std::min(end, numChildren() - 1);
  // Runs from the back so that removals don't shift the indexes still to come: with 4 children and
  // begin 1, it removes 3, 2, 1. The count is read again each time because listeners may remove
  // others.
  for (int i = end; i >= begin; --i)
    if (i < numChildren()) removeChildAt(i);
}

DisplayObjectPtr DisplayObjectContainer::getChildAt(int index) const {
  if (index < 0 || index >= numChildren())
    throw RangeError("Error #2006: The supplied index is out of bounds.", 2006);
  return children_[index];
}

DisplayObjectPtr DisplayObjectContainer::getChildByName(const std::string& name) const {
  // With duplicate names the first in list order wins.
  for (auto& c : children_)
    if (c->name() == name) return c;
  return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObjectPtr& child) const {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end())
    throw ArgumentError("Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  return static_cast<int>(it - children_.begin());
}

void DisplayObjectContainer::setChildIndex(const DisplayObjectPtr& child, int index) {
  int from = getChildIndex(child);
  if (index < 0 || index >= numChildren())
    throw RangeError("Error #2006: The supplied index is out of bounds.", 2006);
  if (from == index) return;
  DisplayObjectPtr keep = child;
  // `index` is the position after the move. Moving A to 2 in A B C D leaves B C D, then gives B C
  // A D.
  children_.erase(children_.begin() + from);
  children_.insert(children_.begin() + index, keep);
  noteSubtreeChange();
}

void DisplayObjectContainer::swapChildren(const DisplayObjectPtr& a, const DisplayObjectPtr& b) {
  // Both lookups come before the swap, so a stranger in either place throws with the order
  // unchanged.
  int ia = getChildIndex(a), ib = getChildIndex(b);
  std::swap(children_[ia], children_[ib]);
  noteSubtreeChange();
}

bool DisplayObjectContainer::contains(const DisplayObjectPtr& child) const {
  // The walk starts at the child itself, so a container contains itself; null gives false.
  for (const DisplayObject* d = child.get(); d; d = d->parent_)
    if (d == this) return true;
  return false;
}

geom::Rectangle DisplayObjectContainer::localBounds() const {
  geom::Rectangle r;
  for (auto& c : children_) {
    // Masks must not widen the measured area.
    if (c->isMask()) continue;
    r = r.unite(c->contentMatrix().transformRect(c->getBounds(nullptr)));
  }
  return r;
}

bool DisplayObjectContainer::lookupExtra(std::string_view name, Value& out) {
  for (auto& c : children_)
    if (c->placedByTimeline() && c->name() == name) {
      out = Value(c);
      return true;
    }
  return false;
}

}  // namespace flash::display
