#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/BitmapFilter.h"
#include "platform/events/EventDispatcher.h"
#include "platform/geom/Geom.h"

namespace flash::display {

class DisplayObjectContainer;
class Stage;
class LoaderInfo;

class DisplayObject : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  DisplayObject();
  ~DisplayObject() override;

  double x() const { return x_; }
  void setX(double v);
  double y() const { return y_; }
  void setY(double v);
  double scaleX() const { return scaleX_; }
  void setScaleX(double v);
  double scaleY() const { return scaleY_; }
  void setScaleY(double v);
  // Degrees in -180 … 180.
  double rotation() const { return rotation_; }
  void setRotation(double v);
  double alpha() const { return alpha_; }
  void setAlpha(double v);
  bool visible() const { return visible_; }
  void setVisible(bool v);
  const std::string& name() const { return name_; }
  void setName(const std::string& n);
  // Size of the bounds in the parent's space; setting rescales to it (NaN is ignored).
  virtual double width() const;
  virtual void setWidth(double w);
  virtual double height() const;
  virtual void setHeight(double h);
  bool cacheAsBitmap() const { return cacheAsBitmap_; }
  void setCacheAsBitmap(bool v) { cacheAsBitmap_ = v; }

  std::vector<std::shared_ptr<filters::BitmapFilter>> filters() const;
  void setFilters(const std::vector<std::shared_ptr<filters::BitmapFilter>>& f);
  // The filters themselves, not copies (drawing).
  const std::vector<std::shared_ptr<filters::BitmapFilter>>& ownFilters() const { return filters_; }
  std::shared_ptr<DisplayObject> mask() const { return mask_.lock(); }
  void setMask(const std::shared_ptr<DisplayObject>& m);
  bool isMask() const { return maskedBy_ > 0; }
  const std::optional<geom::Rectangle>& scrollRect() const { return scrollRect_; }
  void setScrollRect(std::optional<geom::Rectangle> r);

  std::shared_ptr<DisplayObjectContainer> parent() const;
  DisplayObjectContainer* parentRaw() const { return parent_; }
  std::shared_ptr<Stage> stage() const;
  Stage* stageRaw() const;
  // The top of this object's branch below the stage (the main timeline for the game's objects).
  std::shared_ptr<DisplayObject> root() const;
  std::shared_ptr<LoaderInfo> loaderInfo() const;
  // A movie's root (and the stage) carries the movie's LoaderInfo.
  void setOwnLoaderInfo(std::shared_ptr<LoaderInfo> li) { ownLoaderInfo_ = std::move(li); }

  // This object's own transform: scale, rotate, then translate (and the
  // scroll rectangle's offset).
  geom::Matrix matrix() const;
  void setMatrix(const geom::Matrix& m);
  // Local to stage coordinates.
  geom::Matrix concatenatedMatrix() const;
  geom::Point localToGlobal(geom::Point p) const;
  geom::Point globalToLocal(geom::Point p) const;
  double mouseX() const;
  double mouseY() const;

  // Bounds of the content and children in this object's own space.
  virtual geom::Rectangle localBounds() const;
  // Bounds in the space of `target` (nullptr: this object's own space).
  geom::Rectangle getBounds(const DisplayObject* target) const;
  geom::Rectangle getRect(const DisplayObject* target) const { return getBounds(target); }
  bool hitTestObject(const DisplayObject& other) const;
  // Stage coordinates; with shapeFlag the drawn shape must be under the point,
  // otherwise the bounding box is enough. Invisible children count as in the original.
  bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;

  // Whether this object's own drawing (not its children) covers a local point.
  virtual bool hitContent(double localX, double localY) const { return false; }
  // Whether the drawing of this object or of any descendant covers a point
  // given in this object's own space (visibility is not considered).
  bool hitShapeLocal(geom::Point p) const;
  // The transform into the parent's space, with the scroll rectangle's offset.
  geom::Matrix contentMatrix() const;

  events::EventDispatcher* eventParent() const override;

  // Set when the timeline placed this object; the timeline then owns its name.
  bool placedByTimeline() const { return placementId_ != 0; }
  uint32_t placementId() const { return placementId_; }
  int placementDepth() const { return placementDepth_; }
  void setPlacement(uint32_t id, int depth) {
    placementId_ = id;
    placementDepth_ = depth;
  }
  // True once script code changed the transform; the timeline stops moving it then.
  bool transformTouched() const { return transformTouched_; }
  void applyTimelineTransform(const geom::Matrix& m, double alpha);
  // Names an object without the timeline check (the timeline and the stage use it).
  void forceName(std::string n) { name_ = std::move(n); }

  // Redraw bookkeeping. Every visible change takes the next value of one
  // global counter (renderVersion): an object whose own look or place
  // changed keeps it as its change stamp, and it and its ancestors as their
  // subtree stamp, so that a renderer can tell which parts of the display
  // list changed since it last looked. A property set to the value it has
  // changes nothing.
  static uint64_t renderVersion() { return renderVersion_; }
  // A change that cannot be placed on one object: everything is redrawn.
  static void markStageDirty() { fullChangeStamp_ = ++renderVersion_; }
  static uint64_t fullChangeStamp() { return fullChangeStamp_; }
  // This object's own drawing, transform, alpha, visibility, filters, mask
  // or scroll rectangle changed.
  void noteChange();
  // Something below this object changed (children added, removed or reordered).
  void noteSubtreeChange();
  uint64_t changeStamp() const { return changeStamp_; }
  uint64_t subtreeStamp() const { return subtreeStamp_; }
  // Never reused while the program runs: tells objects apart where an
  // address might be taken again.
  uint64_t serial() const { return serial_; }
  // While one of these lives, the next display object constructed takes this
  // name instead of an automatic one (timeline children are named before
  // their constructor runs).
  class NameForNext {
   public:
    explicit NameForNext(std::string name);
    ~NameForNext();
    NameForNext(const NameForNext&) = delete;
    NameForNext& operator=(const NameForNext&) = delete;
  };
  // Resets the automatic "instanceN" numbering (a fresh runtime).
  static void resetInstanceCounter(int next = 1);

  std::string toString() override;

 protected:
  friend class DisplayObjectContainer;
  friend class Stage;
  virtual void onStageChanged(bool /*onStage*/) {}

 public:
  void onStageChangedPublic(bool onStage) { onStageChanged(onStage); }

 protected:
  // Script set the transform; `changed`: to something else than it was.
  void touchTransform(bool changed = true);

 private:
  double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
  bool visible_ = true;
  bool cacheAsBitmap_ = false;
  bool transformTouched_ = false;
  bool applyingTimeline_ = false;
  std::string name_;
  DisplayObjectContainer* parent_ = nullptr;
  std::vector<std::shared_ptr<filters::BitmapFilter>> filters_;
  std::weak_ptr<DisplayObject> mask_;
  int maskedBy_ = 0;
  std::optional<geom::Rectangle> scrollRect_;
  uint32_t placementId_ = 0;
  int placementDepth_ = 0;
  std::shared_ptr<LoaderInfo> ownLoaderInfo_;
  uint64_t changeStamp_ = 0, subtreeStamp_ = 0;
  uint64_t serial_ = 0;
  static inline uint64_t renderVersion_ = 1;
  static inline uint64_t fullChangeStamp_ = 1;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

}  // namespace flash::display
