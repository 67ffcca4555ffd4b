/*
 * Keeps the placement, look and parent link of a node in the display tree, and answers questions
 * of geometry by walking the parent links. Setters compare with the stored value and, on a real
 * change, take a new stamp from a global counter and pass it up to the ancestors. Script changes
 * to the transform or alpha also set a flag that separates them from the timeline's. Bounds, hit
 * tests and mouse positions all build on contentMatrix() and concatenatedMatrix().
 */
#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <cmath>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/LoaderInfo.h"
#include "platform/display/Stage.h"

namespace flash::display {

namespace {
// Hands a name from NameForNext to the constructor, which has no parameter for it.
std::optional<std::string>& pendingName() {
  static std::optional<std::string> n;
  return n;
}

int& instanceCounter() {
  static int n = 1;
  return n;
}

// The first serial is 1, so 0 does not belong to a constructed object.
uint64_t nextSerial() {
  static uint64_t n = 0;
  return ++n;
}

// filters() returns clones, so scripts get a new array of new filters on each read; editing either
// leaves the object as it is.
Value filtersToValue(const DisplayObject& d) {
  ValueList items;
  for (auto& f : d.filters()) items.emplace_back(f);
  return Value::array(std::move(items));
}

// The list is completed before setFilters() is called, so a wrong element throws with the old
// filters still in place. Null or undefined clears them.
void filtersFromValue(DisplayObject& d, const Value& v) {
  std::vector<std::shared_ptr<filters::BitmapFilter>> list;
  if (v.isArray()) {
    for (size_t i = 0; i < v.length(); ++i) {
      auto f = v.at(i).as<filters::BitmapFilter>();
      if (!f) throw ArgumentError("Error #2005: Parameter 0 is of the incorrect type. Should be type Filter.", 2005);
      list.push_back(f);
    }
  } else if (!v.isNullish()) {
    throw TypeError("Error #1034: Type Coercion failed: cannot convert " + v.toString() + " to Array.", 1034);
  }
  d.setFilters(list);
}
}  // namespace

ClassInfo& DisplayObject::classInfo() {
  static ClassInfo ci =
      ClassBuilder<DisplayObject>("flash.display::DisplayObject", &events::EventDispatcher::classInfo())
          .prop("x", &DisplayObject::x, &DisplayObject::setX)
          .prop("y", &DisplayObject::y, &DisplayObject::setY)
          .prop("scaleX", &DisplayObject::scaleX, &DisplayObject::setScaleX)
          .prop("scaleY", &DisplayObject::scaleY, &DisplayObject::setScaleY)
          .prop("rotation", &DisplayObject::rotation, &DisplayObject::setRotation)
          .prop("alpha", &DisplayObject::alpha, &DisplayObject::setAlpha)
          .prop("visible", &DisplayObject::visible, &DisplayObject::setVisible)
          .prop("name", &DisplayObject::name, &DisplayObject::setName)
          .prop("width", &DisplayObject::width, &DisplayObject::setWidth)
          .prop("height", &DisplayObject::height, &DisplayObject::setHeight)
          .prop("cacheAsBitmap", &DisplayObject::cacheAsBitmap, &DisplayObject::setCacheAsBitmap)
          .prop("mouseX", &DisplayObject::mouseX)
          .prop("mouseY", &DisplayObject::mouseY)
          .prop("parent", &DisplayObject::parent)
          .prop("stage", &DisplayObject::stage)
          .prop("root", &DisplayObject::root)
          .prop("loaderInfo", &DisplayObject::loaderInfo)
          .prop("mask", &DisplayObject::mask, &DisplayObject::setMask)
          .property("filters", PropertyInfo{
                                   [](ScriptObject& o) { return filtersToValue(static_cast<DisplayObject&>(o)); },
                                   [](ScriptObject& o, const Value& v) {
                                     filtersFromValue(static_cast<DisplayObject&>(o), v);
                                   }})
          .rawMethod("hitTestObject",
                     [](DisplayObject& d, const ValueList& a) -> Value {
                       auto other = a.empty() ? nullptr : a[0].as<DisplayObject>();
                       if (!other) throw nullReferenceError();
                       return d.hitTestObject(*other);
                     })
          .rawMethod("hitTestPoint",
                     [](DisplayObject& d, const ValueList& a) -> Value {
                       auto arg = [&](size_t i) { return i < a.size() ? a[i] : Value(); };
                       return d.hitTestPoint(arg(0).toNumber(), arg(1).toNumber(), arg(2).toBoolean());
                     })
          .build();
  return ci;
}

DisplayObject::NameForNext::NameForNext(std::string name) {
  // With an empty name nothing is set, and the object gets an automatic one.
  if (!name.empty()) pendingName() = std::move(name);
}
// Drops a name that no object took, so that it cannot land on an unrelated object later.
DisplayObject::NameForNext::~NameForNext() { pendingName().reset(); }

// This base constructor runs before the bodies of derived ones, so the waiting name goes to the
// outer object and not to children it creates while being constructed.
DisplayObject::DisplayObject() : serial_(nextSerial()) {
  if (pendingName()) {
    name_ = std::move(*pendingName());
    // Moving the string out leaves the optional engaged; without the reset the next object would
    // take the moved-from string as its name.
    pendingName().reset();
  } else {
    name_ = "instance" + std::to_string(instanceCounter()++);
  }
}

DisplayObject::~DisplayObject() = default;

// Affects automatic names only; serials go on counting, so they stay unique.
void DisplayObject::resetInstanceCounter(int next) { instanceCounter() = next; }

// The object and its ancestors share one stamp. With the counter at 7, the object gets change
// stamp 8, and it and each ancestor get subtree stamp 8. If the object or an ancestor serves as a
// mask, the full stamp becomes 8 too.
void DisplayObject::noteChange() {
  const uint64_t stamp = ++renderVersion_;
  changeStamp_ = stamp;
  for (DisplayObject* d = this; d; d = d->parent_) {
    d->subtreeStamp_ = stamp;
    // What a mask covers is drawn elsewhere in the list.
    if (d->maskedBy_ > 0) fullChangeStamp_ = stamp;
  }
}

// Leaves changeStamp_ alone, because this object's own drawing and place are still the same.
void DisplayObject::noteSubtreeChange() {
  const uint64_t stamp = ++renderVersion_;
  for (DisplayObject* d = this; d; d = d->parent_) {
    d->subtreeStamp_ = stamp;
    if (d->maskedBy_ > 0) fullChangeStamp_ = stamp;
  }
}

void DisplayObject::touchTransform(bool changed) {
  // Set even when the value stays the same: a script that assigns x its current value still takes
  // the object over from the timeline.
  if (!applyingTimeline_) transformTouched_ = true;
  if (changed) noteChange();
}

namespace {
// Stores `v` in `field`; whether that changed it (NaN never arrives here).
bool assign(double& field, double v) {
  // == treats 0.0 and -0.0 as equal, so the sign is compared as well to let one replace the other.
  if (field == v && std::signbit(field) == std::signbit(v)) return false;
  field = v;
  return true;
}
}  // namespace

void DisplayObject::setX(double v) {
  if (std::isnan(v)) return;
  touchTransform(assign(x_, v));
}
void DisplayObject::setY(double v) {
  if (std::isnan(v)) return;
  touchTransform(assign(y_, v));
}
void DisplayObject::setScaleX(double v) {
  if (std::isnan(v)) return;
  touchTransform(assign(scaleX_, v));
}
void DisplayObject::setScaleY(double v) {
  if (std::isnan(v)) return;
  touchTransform(assign(scaleY_, v));
}
void DisplayObject::setRotation(double v) {
  // Infinity is refused along with NaN, since fmod() would turn it into NaN.
  if (!std::isfinite(v)) return;
  // fmod() keeps the sign, leaving a value between -360 and 360 that one step brings into range:
  // 270 becomes -90, -190 becomes 170 and 540 becomes 180.
  v = std::fmod(v, 360.0);
  if (v > 180) v -= 360;
  if (v < -180) v += 360;
  touchTransform(assign(rotation_, v));
}
// Alpha counts as part of the transform here, so setting it from script also stops the timeline.
// The value is stored without clamping.
void DisplayObject::setAlpha(double v) {
  if (std::isnan(v)) return;
  touchTransform(assign(alpha_, v));
}
void DisplayObject::setVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  noteChange();
}

void DisplayObject::setName(const std::string& n) {
  if (placedByTimeline())
    throw IllegalOperationError("Error #2078: The name property of a Timeline-placed object cannot be modified.",
                                2078);
  name_ = n;
}

void DisplayObject::applyTimelineTransform(const geom::Matrix& m, double alpha) {
  // While this is set, touchTransform() does not record a script change. Without it the timeline's
  // first move would look like a script's and end its control over the object.
  applyingTimeline_ = true;
  setMatrix(m);
  setAlpha(alpha);
  applyingTimeline_ = false;
}

std::vector<std::shared_ptr<filters::BitmapFilter>> DisplayObject::filters() const {
  std::vector<std::shared_ptr<filters::BitmapFilter>> out;
  for (auto& f : filters_) out.push_back(f->clone());
  return out;
}

void DisplayObject::setFilters(const std::vector<std::shared_ptr<filters::BitmapFilter>>& f) {
  // With no filters before and none after there is nothing to redraw. In other cases the settings
  // are not compared, so assigning equal filters still counts as a change.
  if (filters_.empty() && std::none_of(f.begin(), f.end(), [](auto& x) { return x != nullptr; })) return;
  filters_.clear();
  for (auto& x : f)
    if (x) filters_.push_back(x->clone());
  noteChange();
}

void DisplayObject::setMask(const std::shared_ptr<DisplayObject>& m) {
  auto old = mask_.lock();
  if (old == m && (m || mask_.expired())) return;
  // A count and not a flag, because several objects may share one mask: it remains a mask while
  // another still uses it.
  if (old) --old->maskedBy_;
  // Held weakly, so the mask is not kept alive by the object it covers.
  mask_ = m;
  if (m) ++m->maskedBy_;
  // Both masks' areas change: redrawn whole.
  markStageDirty();
  noteChange();
}

void DisplayObject::setScrollRect(std::optional<geom::Rectangle> r) {
  auto same = [](const geom::Rectangle& a, const geom::Rectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  // Equal means both absent, or both present with the same four numbers; the rectangles are read
  // only when both exist.
  if (scrollRect_.has_value() == r.has_value() && (!r || same(*scrollRect_, *r))) return;
  scrollRect_ = r;
  noteChange();
}

std::shared_ptr<DisplayObjectContainer> DisplayObject::parent() const {
  return parent_ ? parent_->sharedAs<DisplayObjectContainer>() : nullptr;
}

Stage* DisplayObject::stageRaw() const {
  const DisplayObject* top = this;
  while (top->parent_) top = top->parent_;
  // The top of a detached branch is not a Stage, so the cast gives nullptr for it.
  return dynamic_cast<Stage*>(const_cast<DisplayObject*>(top));
}

std::shared_ptr<Stage> DisplayObject::stage() const {
  Stage* s = stageRaw();
  return s ? s->sharedAs<Stage>() : nullptr;
}

std::shared_ptr<DisplayObject> DisplayObject::root() const {
  const DisplayObject* top = this;
  // The stage counts as its own root.
  if (dynamic_cast<const Stage*>(top)) return const_cast<DisplayObject*>(top)->sharedAs<DisplayObject>();
  while (top->parent_ && !dynamic_cast<const Stage*>(top->parent_)) top = top->parent_;
  if (!top->parent_) return nullptr;  // not on the stage
  return const_cast<DisplayObject*>(top)->sharedAs<DisplayObject>();
}

// The nearest object carrying a LoaderInfo wins, starting with this one, so content with its own
// is told apart from the movie around it.
std::shared_ptr<LoaderInfo> DisplayObject::loaderInfo() const {
  for (const DisplayObject* d = this; d; d = d->parent_)
    if (d->ownLoaderInfo_) return d->ownLoaderInfo_;
  return nullptr;
}

geom::Matrix DisplayObject::matrix() const { return geom::Matrix::fromParts(x_, y_, scaleX_, scaleY_, rotation_); }

// Splits the matrix into position, two scales and a rotation, the parts that matrix() builds from;
// skew has no field and is not kept.
void DisplayObject::setMatrix(const geom::Matrix& m) {
  bool changed = assign(x_, m.tx);
  // |= evaluates its right side every time, so each part is stored; || would stop at the first
  // change. The single touchTransform() then gives one stamp for the lot.
  changed |= assign(y_, m.ty);
  changed |= assign(scaleX_, m.scaleX());
  changed |= assign(scaleY_, m.scaleY());
  changed |= assign(rotation_, m.rotationDegrees());
  touchTransform(changed);
}

geom::Matrix DisplayObject::contentMatrix() const {
  geom::Matrix m = matrix();
  // The shift applies before the object's own transform. With a scroll rectangle at (10, 20), the
  // local point (10, 20) lands where (0, 0) would be without one.
  if (scrollRect_) m = m.concat(geom::Matrix::translation(-scrollRect_->x, -scrollRect_->y));
  return m;
}

// Multiplies from the object outwards and stops below the stage, whose own transform is left out.
// For a detached object the result is relative to the top of its branch.
geom::Matrix DisplayObject::concatenatedMatrix() const {
  if (dynamic_cast<const Stage*>(this)) return {};
  geom::Matrix m = contentMatrix();
  for (const DisplayObject* p = parent_; p && !dynamic_cast<const Stage*>(p); p = p->parent_)
    m = p->contentMatrix().concat(m);
  return m;
}

geom::Point DisplayObject::localToGlobal(geom::Point p) const { return concatenatedMatrix().transform(p); }
geom::Point DisplayObject::globalToLocal(geom::Point p) const {
  return concatenatedMatrix().inverted().transform(p);
}

double DisplayObject::mouseX() const {
  Stage* s = stageRaw();
  return s ? globalToLocal({s->pointerX(), s->pointerY()}).x : 0;
}
double DisplayObject::mouseY() const {
  Stage* s = stageRaw();
  return s ? globalToLocal({s->pointerX(), s->pointerY()}).y : 0;
}

geom::Rectangle DisplayObject::localBounds() const { return {}; }

geom::Rectangle DisplayObject::getBounds(const DisplayObject* target) const {
  geom::Rectangle local = localBounds();
  // The scroll rectangle replaces the content's bounds, even where the content is smaller.
  if (scrollRect_) local = {scrollRect_->x, scrollRect_->y, scrollRect_->width, scrollRect_->height};
  if (!target || target == this) return local;
  // Goes up to stage space and down into the target's. For unscaled siblings at x = 130 and x =
  // 100, a local left edge of 0 becomes 130 - 100 = 30.
  geom::Matrix m = target->concatenatedMatrix().inverted().concat(concatenatedMatrix());
  return m.transformRect(local);
}

// Measures the box after the object's own transform: content of 100 by 50 turned by 90 degrees has
// width 50.
double DisplayObject::width() const {
  geom::Rectangle r = getBounds(nullptr);
  return contentMatrix().transformRect(r).width;
}

double DisplayObject::height() const {
  geom::Rectangle r = getBounds(nullptr);
  return contentMatrix().transformRect(r).height;
}

void DisplayObject::setWidth(double w) {
  if (std::isnan(w)) return;
  double local = getBounds(nullptr).width;
  // Empty content has no scale that would give it a width, and dividing by 0 is avoided.
  if (local <= 0) return;
  // The local width is measured before scaling, so this replaces the old scale: 50 over a local
  // 200 gives 0.25, whatever scaleX was.
  setScaleX(w / local);
}

void DisplayObject::setHeight(double h) {
  if (std::isnan(h)) return;
  double local = getBounds(nullptr).height;
  if (local <= 0) return;
  setScaleY(h / local);
}

// Compares upright boxes in stage space. A rotated object counts with the box around it, so two
// can hit without their drawings touching.
bool DisplayObject::hitTestObject(const DisplayObject& other) const {
  geom::Rectangle a = concatenatedMatrix().transformRect(getBounds(nullptr));
  geom::Rectangle b = other.concatenatedMatrix().transformRect(other.getBounds(nullptr));
  return a.intersects(b);
}

bool DisplayObject::hitShapeLocal(geom::Point p) const {
  if (scrollRect_ && !geom::Rectangle{scrollRect_->x, scrollRect_->y, scrollRect_->width, scrollRect_->height}
                          .contains(p.x, p.y))
    return false;
  // Own drawing is tested before the children. These get the point moved into their own space by
  // the inverse of their contentMatrix(), and those acting as masks are skipped.
  if (hitContent(p.x, p.y)) return true;
  if (auto* c = dynamic_cast<const DisplayObjectContainer*>(this))
    for (auto& child : c->children())
      if (!child->isMask() && child->hitShapeLocal(child->contentMatrix().inverted().transform(p))) return true;
  return false;
}

bool DisplayObject::hitTestPoint(double sx, double sy, bool shapeFlag) const {
  // The box test works in stage space and the shape test in local space, hence the conversion in
  // the second case.
  if (!shapeFlag) return concatenatedMatrix().transformRect(getBounds(nullptr)).contains(sx, sy);
  return hitShapeLocal(globalToLocal({sx, sy}));
}

// Gives the dispatcher the next object up the display tree; nullptr at the top ends the chain.
events::EventDispatcher* DisplayObject::eventParent() const { return parent_; }

std::string DisplayObject::toString() { return "[object " + getClassInfo().shortName() + "]"; }

}  // namespace flash::display
