#include "platform/backend/ShapeCache.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace flash::backend {

namespace {
constexpr int kPad = 2;  // room for antialiased edges and hairlines
constexpr double kScaleSteps = 4096;
constexpr double kPhaseSteps = 4;
// How far (in octaves) a bitmap's scale may be from the drawing's to stand in
// for it while the art is animated.
constexpr double kStandInRange = 0.35;

bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

ShapeCache::~ShapeCache() { clear(); }

void ShapeCache::dropBitmaps(Entry& e) {
  for (Bitmap& b : e.bitmaps) {
    cairo_surface_destroy(b.surface);
    bytes_ -= b.bytes;
    --count_;
  }
  e.bitmaps.clear();
}

void ShapeCache::clear() {
  for (auto& [id, e] : entries_) dropBitmaps(e);
  entries_.clear();
}

ShapeCache::Stats ShapeCache::stats() const { return {count_, bytes_, hits_, misses_}; }

void ShapeCache::trim() {
  if (bytes_ <= budget_) return;
  std::vector<std::tuple<uint64_t, const void*, Key>> order;
  order.reserve(count_);
  for (auto& [id, e] : entries_)
    for (Bitmap& b : e.bitmaps) order.emplace_back(b.lastUsed, id, b.key);
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return std::get<0>(a) < std::get<0>(b); });
  for (auto& [used, id, key] : order) {
    // What the frame in progress drew stays, even over budget.
    if (bytes_ <= budget_ || used >= frame_) break;
    auto& list = entries_[id].bitmaps;
    const Key& wanted = key;
    auto it = std::find_if(list.begin(), list.end(), [&](const Bitmap& b) { return b.key == wanted; });
    cairo_surface_destroy(it->surface);
    bytes_ -= it->bytes;
    --count_;
    list.erase(it);
  }
}

void ShapeCache::beginFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = it->second;
    if (e.owner.expired()) {
      dropBitmaps(e);
    } else {
      auto idle = std::remove_if(e.bitmaps.begin(), e.bitmaps.end(), [&](Bitmap& b) {
        if (b.lastUsed + maxIdle_ >= frame_) return false;
        cairo_surface_destroy(b.surface);
        bytes_ -= b.bytes;
        --count_;
        return true;
      });
      e.bitmaps.erase(idle, e.bitmaps.end());
    }
    bool keep = !e.bitmaps.empty() || e.frame + maxIdle_ >= frame_;
    it = keep && !e.owner.expired() ? std::next(it) : entries_.erase(it);
  }
  trim();
}

bool ShapeCache::draw(cairo_t* cr, const Art& art, double alpha, const std::function<void(cairo_t*)>& paint) {
  // Art units to pixels of the surface underneath.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double dsx = 1, dsy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &dsx, &dsy);
  const double pa = m.xx * dsx, pb = m.yx * dsy, pc = m.xy * dsx, pd = m.yy * dsy;
  const double ptx = m.x0 * dsx, pty = m.y0 * dsy;
  const bool upright = pb == 0 && pc == 0 && pa > 0 && pd > 0;
  const double sx = upright ? pa : std::hypot(pa, pb), sy = upright ? pd : std::hypot(pc, pd);
  if (!(sx > 0 && sy > 0) || !std::isfinite(sx * sy) || !std::isfinite(ptx + pty)) return false;
  Key key{int32_t(std::lround(std::log2(sx) * kScaleSteps)), int32_t(std::lround(std::log2(sy) * kScaleSteps)), -1,
          -1};
  double fx = 0, fy = 0;
  if (upright) {
    key.fx = int8_t(std::lround((ptx - std::floor(ptx)) * kPhaseSteps)) % int(kPhaseSteps);
    key.fy = int8_t(std::lround((pty - std::floor(pty)) * kPhaseSteps)) % int(kPhaseSteps);
    fx = key.fx / kPhaseSteps;
    fy = key.fy / kPhaseSteps;
  }

  Entry& e = entries_[art.id];
  if (!sameOwner(e.owner, art.owner)) {
    // New art under this id (or the first sight of it).
    dropBitmaps(e);
    e = Entry{};
    e.owner = art.owner;
    e.version = e.pendingVersion = art.version;
  }
  if (e.version != art.version) {
    if (e.pendingVersion != art.version) {
      e.pendingVersion = art.version;
      e.pendingSince = frame_;
    }
    if (e.pendingSince == frame_) return false;
    dropBitmaps(e);
    e.version = art.version;
  }

  if (e.frame != frame_) {
    e.drawnFrameBefore = e.frame + 1 == frame_;
    e.missedBefore.clear();
    if (e.drawnFrameBefore) e.missedBefore.swap(e.missedNow);
    e.missedNow.clear();
    e.frame = frame_;
  }
  auto it = std::find_if(e.bitmaps.begin(), e.bitmaps.end(), [&](const Bitmap& b) { return b.key == key; });
  if (it == e.bitmaps.end()) {
    const bool heldStill = std::find(e.missedBefore.begin(), e.missedBefore.end(), key) != e.missedBefore.end();
    if (e.drawnFrameBefore && !heldStill) {
      // Moved or zoomed since the frame before: a bitmap per frame would be
      // wasted, so a near one stands in, resampled.
      e.missedNow.push_back(key);
      double best = kStandInRange;
      for (auto b = e.bitmaps.begin(); b != e.bitmaps.end(); ++b) {
        double d = std::max(std::abs(std::log2(sx / b->sx)), std::abs(std::log2(sy / b->sy)));
        if (d <= best) {
          best = d;
          it = b;
        }
      }
    }
  }
  if (it == e.bitmaps.end()) {
    const double x0 = std::floor(art.x * sx + fx) - kPad, y0 = std::floor(art.y * sy + fy) - kPad;
    const double x1 = std::ceil((art.x + art.width) * sx + fx) + kPad;
    const double y1 = std::ceil((art.y + art.height) * sy + fy) + kPad;
    const double w = x1 - x0, h = y1 - y0;
    if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxSide || h > kMaxSide || w * h > double(kMaxPixels))
      return false;
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    if (cairo_surface_status(surf) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surf);
      return false;
    }
    ++misses_;
    cairo_t* c = cairo_create(surf);
    cairo_translate(c, fx - x0, fy - y0);
    cairo_scale(c, sx, sy);
    paint(c);
    cairo_destroy(c);
    cairo_surface_flush(surf);
    Bitmap b{key, sx, sy, fx, fy, surf, int(x0), int(y0), size_t(cairo_image_surface_get_stride(surf)) * size_t(h), 0};
    bytes_ += b.bytes;
    ++count_;
    e.bitmaps.push_back(b);
    it = std::prev(e.bitmaps.end());
  } else {
    ++hits_;
  }

  Bitmap& b = *it;
  b.lastUsed = frame_;
  const int w = cairo_image_surface_get_width(b.surface), h = cairo_image_surface_get_height(b.surface);
  cairo_save(cr);
  if (upright && b.key == key) {
    // Pixel for pixel: the bitmap's origin falls on a whole pixel, as the
    // phase it was drawn at says.
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / dsx, 1 / dsy);
    double px = b.originX + std::round(ptx - b.fx), py = b.originY + std::round(pty - b.fy);
    cairo_set_source_surface(cr, b.surface, px, py);
    cairo_rectangle(cr, px, py, w, h);
  } else {
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(b.surface);
    cairo_matrix_t pm;
    cairo_matrix_init(&pm, b.sx, 0, 0, b.sy, b.fx - b.originX, b.fy - b.originY);
    cairo_pattern_set_matrix(pat, &pm);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    cairo_rectangle(cr, (b.originX - b.fx) / b.sx, (b.originY - b.fy) / b.sy, w / b.sx, h / b.sy);
  }
  if (alpha >= 1) {
    cairo_fill(cr);
  } else {
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
  if (bytes_ > budget_) trim();
  return true;
}

}  // namespace flash::backend
