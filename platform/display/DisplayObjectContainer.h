#pragma once

#include <vector>

#include "platform/display/InteractiveObject.h"

namespace flash::display {

class DisplayObjectContainer : public InteractiveObject {
  FLASH_CLASS()
 public:
  ~DisplayObjectContainer() override;

  // Adding a child that has a parent moves it. ADDED bubbles from the child,
  // then ADDED_TO_STAGE goes down its subtree when the container is on stage.
  DisplayObjectPtr addChild(const DisplayObjectPtr& child);
  DisplayObjectPtr addChildAt(const DisplayObjectPtr& child, int index);
  // REMOVED (bubbling) and REMOVED_FROM_STAGE go out before the child leaves.
  DisplayObjectPtr removeChild(const DisplayObjectPtr& child);
  DisplayObjectPtr removeChildAt(int index);
  void removeChildren(int begin = 0, int end = 0x7fffffff);
  DisplayObjectPtr getChildAt(int index) const;
  DisplayObjectPtr getChildByName(const std::string& name) const;
  int getChildIndex(const DisplayObjectPtr& child) const;
  void setChildIndex(const DisplayObjectPtr& child, int index);
  void swapChildren(const DisplayObjectPtr& a, const DisplayObjectPtr& b);
  bool contains(const DisplayObjectPtr& child) const;
  int numChildren() const { return static_cast<int>(children_.size()); }
  const std::vector<DisplayObjectPtr>& children() const { return children_; }

  bool mouseChildren() const { return mouseChildren_; }
  void setMouseChildren(bool v) { mouseChildren_ = v; }

  geom::Rectangle localBounds() const override;

  // The named child, as type T; throws the runtime's null-reference error
  // when there is none (script code that relies on a child being there).
  template <class T = DisplayObject>
  std::shared_ptr<T> child(const std::string& name) const {
    auto c = std::dynamic_pointer_cast<T>(getChildByName(name));
    if (!c) throw nullReferenceError();
    return c;
  }

 protected:
  bool lookupExtra(std::string_view name, Value& out) override;
  void onStageChanged(bool onStage) override;
  // Inserts without events (the timeline builds frames this way, then sends them).
  void insertChildQuiet(const DisplayObjectPtr& child, int index);
  void announceAdded(const DisplayObjectPtr& child);
  void removeChildQuiet(const DisplayObjectPtr& child);
  void announceRemoving(const DisplayObjectPtr& child);

 private:
  std::vector<DisplayObjectPtr> children_;
  bool mouseChildren_ = true;
};

}  // namespace flash::display
