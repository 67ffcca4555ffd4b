/*
 * Adds a drawing and pointer dragging to a container. One drag state is shared by all sprites, so
 * starting a drag replaces the one in progress. startDrag records the offset and limits,
 * updateDrag moves the sprite and looks for what lies under the pointer, and stopDrag updates once
 * more before ending. Movement needs a parent and a stage, since the pointer is read from the
 * stage.
 */
#include "platform/display/Sprite.h"

#include <algorithm>

#include "platform/display/Stage.h"

namespace flash::display {

namespace {
struct DragState {
  // Weak, so a drag doesn't keep its sprite alive; when the sprite is destroyed, updateDrag finds
  // nothing to move.
  std::weak_ptr<Sprite> sprite;
  bool lockCenter = false;
  double offX = 0, offY = 0;
  std::optional<geom::Rectangle> bounds;
};
DragState& drag() {
  static DragState d;
  return d;
}

// An object counts as inside itself.
bool isInside(const DisplayObject* d, const DisplayObject* ancestor) {
  for (; d; d = d->parentRaw())
    if (d == ancestor) return true;
  return false;
}

// The deepest visible object whose drawing covers a stage point, skipping one subtree.
DisplayObjectPtr deepestAt(const DisplayObjectPtr& d, geom::Point stagePt, const DisplayObject* skip) {
  if (!d->visible() || d.get() == skip || d->isMask()) return nullptr;
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(d.get())) {
    auto& kids = c->children();
    // Later children are drawn on top, so they are asked first, and the container's own drawing
    // comes last.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (auto hit = deepestAt(*it, stagePt, skip)) return hit;
  }
  geom::Point p = d->globalToLocal(stagePt);
  if (d->hitContent(p.x, p.y)) return d;
  return nullptr;
}
}  // namespace

ClassInfo& Sprite::classInfo() {
  static ClassInfo ci =
      ClassBuilder<Sprite>("flash.display::Sprite", &DisplayObjectContainer::classInfo())
          .prop("buttonMode", &Sprite::buttonMode, &Sprite::setButtonMode)
          .prop("useHandCursor", &Sprite::useHandCursor, &Sprite::setUseHandCursor)
          .prop("dropTarget", &Sprite::dropTarget)
          .rawMethod("startDrag",
                     [](Sprite& s, const ValueList& a) -> Value {
                       s.startDrag(!a.empty() && a[0].toBoolean());
                       return {};
                     })
          .method("stopDrag", &Sprite::stopDrag)
          .build();
  return ci;
}

geom::Rectangle Sprite::localBounds() const { return graphics_.bounds().unite(DisplayObjectContainer::localBounds()); }

void Sprite::startDrag(bool lockCenter, std::optional<geom::Rectangle> bounds) {
  auto& d = drag();
  d.sprite = sharedAs<Sprite>();
  d.lockCenter = lockCenter;
  d.bounds = bounds;
  d.offX = d.offY = 0;
  if (!lockCenter && parentRaw()) {
    if (Stage* s = stageRaw()) {
      geom::Point p = parentRaw()->globalToLocal({s->pointerX(), s->pointerY()});
      // Measured in the parent's units: a sprite at x 50 grabbed with the pointer at 42 gets
      // offset 8, and moves to 68 when the pointer reaches 60.
      d.offX = x() - p.x;
      d.offY = y() - p.y;
    }
  }
  updateDrag();
}

void Sprite::stopDrag() {
  auto& d = drag();
  // Ignored unless this sprite is the one being dragged. The last update brings position and drop
  // target up to the final pointer.
  if (d.sprite.lock().get() == this) {
    updateDrag();
    d.sprite.reset();
  }
}

std::shared_ptr<Sprite> Sprite::draggedSprite() { return drag().sprite.lock(); }

void Sprite::updateDrag() {
  auto& d = drag();
  auto s = d.sprite.lock();
  if (!s) return;
  Stage* stage = s->stageRaw();
  if (!stage || !s->parentRaw()) return;
  geom::Point p = s->parentRaw()->globalToLocal({stage->pointerX(), stage->pointerY()});
  double nx = p.x + d.offX, ny = p.y + d.offY;
  if (d.bounds) {
    // std::clamp needs its upper limit to be no less than its lower one. With left 10 and right 4,
    // the max makes both 10 and x is held there.
    nx = std::clamp(nx, d.bounds->left(), std::max(d.bounds->left(), d.bounds->right()));
    ny = std::clamp(ny, d.bounds->top(), std::max(d.bounds->top(), d.bounds->bottom()));
  }
  if (nx != s->x()) s->setX(nx);
  if (ny != s->y()) s->setY(ny);
  DisplayObjectPtr target;
  auto& kids = stage->children();
  for (auto it = kids.rbegin(); it != kids.rend() && !target; ++it)
    target = deepestAt(*it, {stage->pointerX(), stage->pointerY()}, s.get());
  if (target && isInside(target.get(), s.get())) target = nullptr;
  s->setDropTarget(target);
}

}  // namespace flash::display
