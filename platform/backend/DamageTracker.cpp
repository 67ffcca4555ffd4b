#include "platform/backend/DamageTracker.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/backend/Filters.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"

namespace flash::backend {

using display::DisplayObject;
using display::DisplayObjectContainer;
using geom::Matrix;
using geom::Rectangle;

namespace {

// More rectangles than this are merged further; a cover of more than this
// share of the picture is the whole picture.
constexpr size_t kMaxRects = 12;
constexpr double kWholeShare = 0.6;

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool touches(const PixelRect& a, const PixelRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Where `r` (object space) lands in device space: the box around its
// corners, grown by `pad` pixels; empty when `content` is false.
Rectangle deviceBox(const Matrix& m, const Rectangle& r, bool content, double pad) {
  if (!content || !std::isfinite(r.x + r.y + r.width + r.height)) return {};
  geom::BoundsBuilder bb;
  for (auto [x, y] : {std::pair{r.x, r.y}, {r.right(), r.y}, {r.x, r.bottom()}, {r.right(), r.bottom()}}) {
    geom::Point p = m.transform({x, y});
    bb.add(p.x, p.y);
  }
  if (bb.empty() || !std::isfinite(bb.minX + bb.maxX + bb.minY + bb.maxY)) return {};
  return {bb.minX - pad, bb.minY - pad, bb.maxX - bb.minX + 2 * pad, bb.maxY - bb.minY + 2 * pad};
}

Rectangle grow(const Rectangle& r, double by) {
  if (r.isEmpty() || by <= 0) return r;
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

}  // namespace

std::vector<PixelRect> coverRects(std::vector<PixelRect> rects, int width, int height) {
  const PixelRect whole{0, 0, width, height};
  std::vector<PixelRect> out;
  for (PixelRect r : rects) {
    r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
    if (r.empty()) continue;
    // Merge with whatever it touches, again while the merge grows.
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < out.size(); ++i)
        if (touches(out[i], r)) {
          r = bounding(out[i], r);
          out.erase(out.begin() + ptrdiff_t(i));
          merged = true;
          break;
        }
    }
    out.push_back(r);
  }
  // Too many: join the pair whose bounding box adds the least.
  while (out.size() > kMaxRects) {
    size_t bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t j = i + 1; j < out.size(); ++j) {
        int64_t extra = bounding(out[i], out[j]).area() - out[i].area() - out[j].area();
        if (extra < best) best = extra, bi = i, bj = j;
      }
    out[bi] = bounding(out[bi], out[bj]);
    out.erase(out.begin() + ptrdiff_t(bj));
  }
  int64_t total = 0;
  for (const PixelRect& r : out) total += r.area();
  if (!out.empty() && double(total) > kWholeShare * double(whole.area())) return {whole};
  return out;
}

// One update's walk over the display list.
struct DamageTracker::Walk {
  const uint64_t seen;  // changes up to this are in the records
  const double filterScale;
  std::vector<Rectangle> damage;

  // What a change inside an object shows as on the picture: spread by the
  // filters and cut by the scroll rectangles of the objects above it.
  struct Context {
    double reach = 0;
    Rectangle clip;  // empty: none
    bool clipped = false;
  };

  void damaged(const Rectangle& r, const Context& c) {
    Rectangle d = grow(r, c.reach);
    if (c.clipped) d = d.intersection(c.clip);
    if (!d.isEmpty()) damage.push_back(d);
  }

  static Rectangle ownContent(const DisplayObject& d, const Matrix& m) {
    const double pad = kPad;
    if (auto* s = dynamic_cast<const display::Shape*>(&d))
      return deviceBox(m, s->graphics().bounds(), !s->graphics().empty(), pad);
    if (auto* s = dynamic_cast<const display::Sprite*>(&d))
      return deviceBox(m, s->graphics().bounds(), !s->graphics().empty(), pad);
    if (dynamic_cast<const DisplayObjectContainer*>(&d)) return {};
    // Text fields, bitmaps, buttons (their state in view) and anything else.
    return deviceBox(m, d.getBounds(nullptr), true, pad);
  }

  double reachOf(const DisplayObject& d) const {
    double reach = 0;
    for (const auto& f : d.ownFilters()) reach += filterReach(*f, filterScale) + 2;
    return reach;
  }

  // Builds `rec` for `d` from scratch; damage is the caller's.
  void build(const DisplayObject& d, const Matrix& parent, Node& rec) {
    rec.serial = d.serial();
    rec.children.clear();
    rec.own = {};
    rec.area = {};
    if (!d.visible() || d.isMask() || !(d.alpha() > 0)) return;
    const Matrix m = parent.concat(d.contentMatrix());
    rec.own = ownContent(d, m);
    Rectangle area = rec.own;
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&d);
        c && !dynamic_cast<const display::SimpleButton*>(&d)) {
      rec.children.resize(c->children().size());
      for (size_t i = 0; i < rec.children.size(); ++i) {
        build(*c->children()[i], m, rec.children[i]);
        area = area.unite(rec.children[i].area);
      }
    }
    rec.area = finish(d, m, area);
  }

  // Filters spread an object's area, a scroll rectangle cuts it.
  Rectangle finish(const DisplayObject& d, const Matrix& m, Rectangle area) const {
    if (area.isEmpty()) return area;
    area = grow(area, reachOf(d));
    if (const auto& sr = d.scrollRect()) area = area.intersection(deviceBox(m, *sr, true, kPad));
    return area;
  }

  // Brings the records of a container's children up to date.
  void visitChildren(const DisplayObjectContainer& container, const Matrix& m, Node& rec, const Context& inner) {
    const auto& kids = container.children();
    std::vector<Node> old = std::move(rec.children);
    rec.children.assign(kids.size(), Node{});
    bool sameList = old.size() == kids.size();
    for (size_t i = 0; sameList && i < kids.size(); ++i) sameList = old[i].serial == kids[i]->serial();
    if (sameList) {
      for (size_t i = 0; i < kids.size(); ++i) {
        rec.children[i] = std::move(old[i]);
        visit(*kids[i], m, rec.children[i], inner);
      }
    } else {
      // Children came, went or changed places: those that kept their order
      // relative to each other are visited, the rest redrawn where they were
      // and where they are.
      std::unordered_map<uint64_t, size_t> where;
      for (size_t i = 0; i < old.size(); ++i) where.emplace(old[i].serial, i);
      std::vector<bool> kept(old.size(), false);
      size_t lastOld = 0;
      bool any = false;
      for (size_t i = 0; i < kids.size(); ++i) {
        auto it = where.find(kids[i]->serial());
        if (it != where.end() && !kept[it->second] && (!any || it->second > lastOld)) {
          kept[it->second] = true;
          lastOld = it->second;
          any = true;
          rec.children[i] = std::move(old[it->second]);
          visit(*kids[i], m, rec.children[i], inner);
        } else {
          build(*kids[i], m, rec.children[i]);
          damaged(rec.children[i].area, inner);
        }
      }
      for (size_t i = 0; i < old.size(); ++i)
        if (!kept[i]) damaged(old[i].area, inner);
    }
  }

  // Brings `rec` up to date with `d`, noting what changed.
  void visit(const DisplayObject& d, const Matrix& parent, Node& rec, const Context& c) {
    if (d.changeStamp() > seen) {
      const Rectangle old = rec.area;
      build(d, parent, rec);
      damaged(old, c);
      damaged(rec.area, c);
      return;
    }
    if (d.subtreeStamp() <= seen) return;
    auto* container = dynamic_cast<const DisplayObjectContainer*>(&d);
    if (!container || dynamic_cast<const display::SimpleButton*>(&d) || (rec.area.isEmpty() && rec.children.empty())) {
      // A hidden branch, or nothing that draws below it.
      if (!d.visible() || d.isMask() || !(d.alpha() > 0)) return;
      const Rectangle old = rec.area;
      build(d, parent, rec);
      damaged(old, c);
      damaged(rec.area, c);
      return;
    }
    const Matrix m = parent.concat(d.contentMatrix());
    Context inner = c;
    inner.reach += reachOf(d);
    if (const auto& sr = d.scrollRect()) {
      Rectangle clip = deviceBox(m, *sr, true, kPad);
      inner.clip = inner.clipped ? inner.clip.intersection(clip) : clip;
      inner.clipped = true;
    }
    visitChildren(*container, m, rec, inner);
    Rectangle area = rec.own;
    for (const Node& n : rec.children) area = area.unite(n.area);
    rec.area = finish(d, m, area);
  }
};

void DamageTracker::reset() { full_ = true; }

void DamageTracker::add(const std::vector<PixelRect>& rects) {
  extra_.insert(extra_.end(), rects.begin(), rects.end());
}

std::vector<PixelRect> DamageTracker::update(const display::Stage& stage, int width, int height, double pixelScale) {
  if (width <= 0 || height <= 0) return {};
  if (!(pixelScale > 0) || !std::isfinite(pixelScale)) pixelScale = 1;
  const Matrix toDevice = Matrix{pixelScale, 0, 0, pixelScale, 0, 0}.concat(stage.screenMatrix());
  const bool full = full_ || width != width_ || height != height_ || pixelScale != scale_ ||
                    !(toDevice == toDevice_) || DisplayObject::fullChangeStamp() > seen_ ||
                    stage.changeStamp() > seen_;
  const uint64_t now = DisplayObject::renderVersion();
  Walk walk{seen_, std::sqrt(std::abs(toDevice.a * toDevice.d - toDevice.b * toDevice.c)), {}};
  if (full) {
    root_ = {};
    root_.serial = stage.serial();
    root_.children.resize(stage.children().size());
    for (size_t i = 0; i < root_.children.size(); ++i) walk.build(*stage.children()[i], toDevice, root_.children[i]);
  } else if (stage.subtreeStamp() > seen_) {
    walk.visitChildren(stage, toDevice, root_, {});
  }
  // What native extensions show over the stage: a layer of its own, drawn
  // last with the same transform.
  const display::Stage* layer = stage.nativeLayerRaw();
  if (full || !layer || layer->serial() != layer_.serial || layer->changeStamp() > seen_) {
    const Rectangle old = layer_.area;
    layer_ = {};
    if (layer) {
      layer_.serial = layer->serial();
      layer_.children.resize(layer->children().size());
      for (size_t i = 0; i < layer_.children.size(); ++i) {
        walk.build(*layer->children()[i], toDevice, layer_.children[i]);
        layer_.area = layer_.area.unite(layer_.children[i].area);
      }
    }
    walk.damaged(old, {});
    walk.damaged(layer_.area, {});
  } else if (layer->subtreeStamp() > seen_) {
    walk.visitChildren(*layer, toDevice, layer_, {});
    layer_.area = {};
    for (const Node& n : layer_.children) layer_.area = layer_.area.unite(n.area);
  }
  full_ = false;
  seen_ = now;
  width_ = width;
  height_ = height;
  scale_ = pixelScale;
  toDevice_ = toDevice;

  std::vector<PixelRect> rects = std::move(extra_);
  extra_.clear();
  if (full) return {{0, 0, width, height}};
  for (const Rectangle& r : walk.damage)
    rects.push_back({int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.right())), int(std::ceil(r.bottom()))});
  return coverRects(std::move(rects), width, height);
}

}  // namespace flash::backend
