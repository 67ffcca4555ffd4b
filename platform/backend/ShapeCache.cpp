/*
 * Keeps vector art as ready-made bitmaps, so that drawing it again is a composite instead of a
 * rasterisation. A drawing passes through place(), which turns the context's matrix into a key of
 * quantised scale and sub-pixel phase, then use(), which finds, substitutes or makes a bitmap
 * under the art's id and paints it. Bitmaps can also be made ahead: wouldMake() fills in a job,
 * threads rasterise it, and adopt() files the result. Workers hand results over through Background
 * and leave entries and counters to the calling thread. beginFrame() advances frame_, on which
 * motion detection, idle expiry and eviction all depend.
 */
#include "platform/backend/ShapeCache.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <tuple>

namespace flash::backend {

namespace {
constexpr int kPad = 2;  // room for antialiased edges and hairlines
// Steps per octave of scale: log2(scale) is rounded to 1/4096, so scale 1 gives key 0, scale 2
// gives 4096, and scales within about 0.02% of each other can share a bitmap.
constexpr double kScaleSteps = 4096;
// Quarter-pixel phases, so upright art at one scale needs at most 4 x 4 bitmaps however it is
// positioned.
constexpr double kPhaseSteps = 4;
// How far (in octaves) a bitmap's scale may be from the drawing's to stand in
// for it while the art is animated.
constexpr double kStandInRange = 0.35;

// Compares control blocks, not addresses, so new art allocated at a freed id is not mistaken for
// the old. An expired `a` matches nothing, which also makes a freshly created Entry count as a
// stranger.
bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

// The rectangle inside the padding where a bitmap is wholly opaque, when it
// is (art that fills its box: backgrounds, panels).
// (x0, y0, x1, y1): the bitmap pixels wholly inside the art's box.
template <class B>
void findOpaque(B& b, int x0, int y0, int x1, int y1) {
  const int w = cairo_image_surface_get_width(b.surface), h = cairo_image_surface_get_height(b.surface);
  const int stride = cairo_image_surface_get_stride(b.surface);
  const unsigned char* data = cairo_image_surface_get_data(b.surface);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w);
  y1 = std::min(y1, h);
  // Under 16 pixels a side the scan is not done and the bitmap keeps its default opaque fields.
  if (x1 - x0 < 16 || y1 - y0 < 16) return;
  for (int y = y0; y < y1; ++y) {
    // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte, so the shift reads
    // alpha on either byte order.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = x0; x < x1; ++x)
      if ((row[x] >> 24) != 0xFF) return;
  }
  b.opaqueX0 = x0;
  b.opaqueY0 = y0;
  b.opaqueX1 = x1;
  b.opaqueY1 = y1;
}
}  // namespace

// State shared with the workers. `mutex` guards inFlight, finished and running; `threads` is
// handled outside it, by start(), collect() and the destructor. An inFlight pair stays from
// start() until collect() takes the result, not just until the rasterising ends.
struct ShapeCache::Background {
  std::mutex mutex;
  std::vector<std::pair<const void*, Key>> inFlight;
  std::vector<Prefetch> finished;
  std::vector<std::thread> threads;
  size_t running = 0;
};

ShapeCache::ShapeCache() : background_(std::make_unique<Background>()) {}

ShapeCache::~ShapeCache() {
  // Joining comes first: the workers write into *background_, and after the join `finished` can be
  // read without the lock. Results that were never collected still own their surfaces and are not
  // in entries_, so clear() would miss them.
  for (auto& t : background_->threads) t.join();
  for (Prefetch& job : background_->finished)
    if (job.made) cairo_surface_destroy(job.bitmap.surface);
  clear();
}

// Each place that destroys a kept surface must lower bytes_ and count_ with it, or the budget test
// drifts.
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

// Evicts the least recently used bitmaps across all art until the cache fits its budget. Keys are
// gathered instead of iterators because erasing from a bitmap list shifts the ones after it.
// Emptied entries stay in the map, keeping their motion history; beginFrame() removes them later.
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
        // With maxIdle_ at 10, a bitmap last used in frame 5 survives frame 15 and goes in frame
        // 16.
        if (b.lastUsed + maxIdle_ >= frame_) return false;
        cairo_surface_destroy(b.surface);
        bytes_ -= b.bytes;
        --count_;
        return true;
      });
      e.bitmaps.erase(idle, e.bitmaps.end());
    }
    // An entry without bitmaps is kept for the idle period too, since its version and missed keys
    // decide how the next drawing is handled.
    bool keep = !e.bitmaps.empty() || e.frame + maxIdle_ >= frame_;
    it = keep && !e.owner.expired() ? std::next(it) : entries_.erase(it);
  }
  trim();
}

// Splits the current matrix into scales, translation and cache key, in real pixels of the target
// including its device scale. Returns false for scales that are zero or not finite, which have no
// usable logarithm or bitmap size.
bool ShapeCache::place(cairo_t* cr, Placing& p) {
  // Art units to pixels of the surface underneath.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  p.dsx = 1;
  p.dsy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &p.dsx, &p.dsy);
  const double pa = m.xx * p.dsx, pb = m.yx * p.dsy, pc = m.xy * p.dsx, pd = m.yy * p.dsy;
  p.ptx = m.x0 * p.dsx;
  p.pty = m.y0 * p.dsy;
  // Upright means no rotation, skew or mirroring. Other art is rasterised unrotated at its axis
  // lengths and turned while compositing, so phase has no meaning there and the key keeps -1 for
  // it.
  p.upright = pb == 0 && pc == 0 && pa > 0 && pd > 0;
  p.sx = p.upright ? pa : std::hypot(pa, pb);
  p.sy = p.upright ? pd : std::hypot(pc, pd);
  if (!(p.sx > 0 && p.sy > 0) || !std::isfinite(p.sx * p.sy) || !std::isfinite(p.ptx + p.pty)) return false;
  p.key = {int32_t(std::lround(std::log2(p.sx) * kScaleSteps)), int32_t(std::lround(std::log2(p.sy) * kScaleSteps)),
           -1, -1};
  p.fx = p.fy = 0;
  if (p.upright) {
    // An offset of 10.3 gives 0.3 * 4 = 1.2, so phase 1 and fx 0.25. An offset of 10.9 gives 3.6,
    // which rounds to 4 and wraps to 0; the later rounding of the position then moves it on to
    // pixel 11.
    p.key.fx = int8_t(std::lround((p.ptx - std::floor(p.ptx)) * kPhaseSteps)) % int(kPhaseSteps);
    p.key.fy = int8_t(std::lround((p.pty - std::floor(p.pty)) * kPhaseSteps)) % int(kPhaseSteps);
    p.fx = p.key.fx / kPhaseSteps;
    p.fy = p.key.fy / kPhaseSteps;
  }
  return true;
}

// Paints the art into a new surface, owned by `out` on success; on failure `out` is untouched. It
// uses no cache state, which lets workers call it, and leaves the accounting and lastUsed to the
// caller.
bool ShapeCache::rasterise(const Art& art, const Placing& pl, const std::function<void(cairo_t*)>& paint, Bitmap& out) {
  const double sx = pl.sx, sy = pl.sy, fx = pl.fx, fy = pl.fy;
  // The box is relative to the art's origin pixel. With x 0, width 10, scale 1.5 and phase 0.25 it
  // runs from 0 - 2 = -2 to ceil(15.25) + 2 = 18, so the bitmap is 20 wide and art x 0 lands at
  // 2.25 in it.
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
  cairo_t* c = cairo_create(surf);
  cairo_translate(c, fx - x0, fy - y0);
  cairo_scale(c, sx, sy);
  paint(c);
  cairo_destroy(c);
  cairo_surface_flush(surf);
  out = Bitmap{pl.key, sx, sy, fx, fy, surf, int(x0), int(y0), size_t(cairo_image_surface_get_stride(surf)) * size_t(h), 0};
  // Edges round inwards here, so partly covered border pixels don't spoil the test: in the example
  // above, columns 3 up to but not including 17.
  findOpaque(out, int(std::ceil(art.x * sx + fx) - x0), int(std::ceil(art.y * sy + fy) - y0),
             int(std::floor((art.x + art.width) * sx + fx) - x0), int(std::floor((art.y + art.height) * sy + fy) - y0));
  return true;
}

// Forecasts whether use() would need a new bitmap, without changing the entry, and fills in the
// job's art and placing; the caller supplies paint. Its tests must stay in step with use(), or
// work is done for bitmaps that drawing would not ask for. With `firstSight`, art that already has
// a bitmap is refused.
bool ShapeCache::wouldMake(cairo_t* cr, const Art& art, Prefetch& job, bool firstSight) const {
  Placing pl;
  if (!place(cr, pl)) return false;
  auto found = entries_.find(art.id);
  if (found != entries_.end() && sameOwner(found->second.owner, art.owner)) {
    const Entry& e = found->second;
    if (firstSight && !e.bitmaps.empty()) return false;
    if (e.version != art.version) return false;  // drawn directly first
    if (std::any_of(e.bitmaps.begin(), e.bitmaps.end(), [&](const Bitmap& b) { return b.key == pl.key; }))
      return false;
    // As draw() will see it: a near bitmap stands in for art on the move.
    const bool before = e.frame == frame_ ? e.drawnFrameBefore : e.frame + 1 == frame_;
    // use() shifts this history at an entry's first drawing in a frame. If that has happened, the
    // shifted fields are read; if not, the shift is worked out here.
    const std::vector<Key>& missed = e.frame == frame_ ? e.missedBefore : (before ? e.missedNow : std::vector<Key>{});
    const bool heldStill = std::find(missed.begin(), missed.end(), pl.key) != missed.end();
    if (before && !heldStill)
      for (const Bitmap& b : e.bitmaps)
        if (std::max(std::abs(std::log2(pl.sx / b.sx)), std::abs(std::log2(pl.sy / b.sy))) <= kStandInRange)
          return false;
  }
  // Only what fits the cache (larger art is drawn from its vectors).
  const double w = std::ceil((art.x + art.width) * pl.sx + pl.fx) - std::floor(art.x * pl.sx + pl.fx) + 2 * kPad;
  const double h = std::ceil((art.y + art.height) * pl.sy + pl.fy) - std::floor(art.y * pl.sy + pl.fy) + 2 * kPad;
  if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxSide || h > kMaxSide || w * h > double(kMaxPixels))
    return false;
  job.art = art;
  job.placing = pl;
  return true;
}

namespace {
// Makes the jobs on up to one thread a core, no art on two threads at once.
template <class Job, class Make>
void makeAll(std::vector<Job>& jobs, const Make& rasterise) {
  // The pieces of one art go to the same worker.
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.art.id < b.art.id; });
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < jobs.size();) {
    size_t j = i + 1;
    while (j < jobs.size() && jobs[j].art.id == jobs[i].art.id) ++j;
    runs.emplace_back(i, j);
    i = j;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic counter gives each run to one worker, so the jobs themselves need no lock.
    for (size_t r; (r = next++) < runs.size();)
      for (size_t i = runs[r].first; i < runs[r].second; ++i) rasterise(jobs[i]);
  };
  const size_t threads = std::min<size_t>(runs.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  // The calling thread takes a share as well, hence one thread fewer in the pool; with no jobs
  // nothing is spawned.
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}
}  // namespace

// Blocks until all jobs are rasterised, so the bitmaps are in the cache on return.
void ShapeCache::make(std::vector<Prefetch>& jobs) {
  makeAll(jobs, [](Prefetch& job) { job.made = rasterise(job.art, job.placing, job.paint, job.bitmap); });
  adopt(jobs);
}

// Returns at once; the bitmaps reach the cache at a later collect().
void ShapeCache::start(std::vector<Prefetch> jobs) {
  Background& bg = *background_;
  {
    std::lock_guard<std::mutex> lock(bg.mutex);
    // One bitmap of an art at a time: art that moves on meanwhile finds it
    // as a stand-in.
    std::erase_if(jobs, [&](const Prefetch& job) {
      if (std::any_of(bg.inFlight.begin(), bg.inFlight.end(), [&](const auto& f) { return f.first == job.art.id; }))
        return true;
      // Registering inside the predicate also drops a second job for the same art within this
      // batch.
      bg.inFlight.emplace_back(job.art.id, job.placing.key);
      return false;
    });
    if (jobs.empty()) return;
    // Counted before the thread exists, so that collect() can't see an idle state while work is
    // about to begin.
    ++bg.running;
  }
  // `bg` is captured by reference, which holds because the destructor joins these threads before
  // Background goes. The lock is taken after rasterising, so collect() and busy() don't wait for
  // the painting.
  bg.threads.emplace_back([&bg, jobs = std::move(jobs)]() mutable {
    makeAll(jobs, [](Prefetch& job) { job.made = rasterise(job.art, job.placing, job.paint, job.bitmap); });
    std::lock_guard<std::mutex> lock(bg.mutex);
    for (Prefetch& job : jobs) bg.finished.push_back(std::move(job));
    --bg.running;
  });
}

void ShapeCache::collect() {
  Background& bg = *background_;
  std::vector<Prefetch> done;
  bool idle = false;
  {
    std::lock_guard<std::mutex> lock(bg.mutex);
    done.swap(bg.finished);
    // Failed jobs are released too, otherwise their art could not be started again and busy()
    // would stay true.
    for (const Prefetch& job : done)
      std::erase(bg.inFlight, std::make_pair(job.art.id, job.placing.key));
    idle = bg.running == 0;
  }
  // With running at 0 each thread has passed on its results, so the joins are brief. While work
  // remains, finished threads stay in the list.
  if (idle) {
    for (auto& t : bg.threads) t.join();
    bg.threads.clear();
  }
  adopt(done);
}

bool ShapeCache::busy() const {
  std::lock_guard<std::mutex> lock(background_->mutex);
  return !background_->inFlight.empty();
}

// Takes ownership of the surfaces of jobs that succeeded. Each one counts as a miss and as used in
// this frame, which keeps the trim() below from evicting it straight away.
void ShapeCache::adopt(std::vector<Prefetch>& jobs) {
  for (Prefetch& job : jobs) {
    if (!job.made) continue;
    Entry& e = entries_[job.art.id];
    if (!sameOwner(e.owner, job.art.owner)) {
      dropBitmaps(e);
      e = Entry{};
      e.owner = job.art.owner;
      e.version = e.pendingVersion = job.art.version;
    }
    // Drawing may have made the same bitmap in the meantime; the kept one wins and the duplicate
    // is freed.
    if (std::any_of(e.bitmaps.begin(), e.bitmaps.end(), [&](const Bitmap& b) { return b.key == job.bitmap.key; })) {
      cairo_surface_destroy(job.bitmap.surface);
      continue;
    }
    ++misses_;
    job.bitmap.lastUsed = frame_;
    bytes_ += job.bitmap.bytes;
    ++count_;
    e.bitmaps.push_back(job.bitmap);
  }
  if (bytes_ > budget_) trim();
}

ShapeCache::Area ShapeCache::opaqueArea(cairo_t* cr, const Art& art) const {
  Placing pl;
  if (!place(cr, pl) || !pl.upright || pl.dsx != 1 || pl.dsy != 1) return {};
  auto found = entries_.find(art.id);
  if (found == entries_.end() || !sameOwner(found->second.owner, art.owner) || found->second.version != art.version)
    return {};
  for (const Bitmap& b : found->second.bitmaps) {
    if (!(b.key == pl.key) || b.opaqueX1 <= b.opaqueX0) continue;
    const int px = b.originX + int(std::lround(pl.ptx - b.fx)), py = b.originY + int(std::lround(pl.pty - b.fy));
    return {px + b.opaqueX0, py + b.opaqueY0, px + b.opaqueX1, py + b.opaqueY1};
  }
  return {};
}

// The final flag asks for plain copying instead of blending, which gives the same pixels only
// where the art is opaque.
ShapeCache::Drawn ShapeCache::drawOpaque(cairo_t* cr, const Art& art, const std::function<void(cairo_t*)>& paint) {
  return use(cr, art, 1, paint, true, true);
}

ShapeCache::Drawn ShapeCache::draw(cairo_t* cr, const Art& art, double alpha,
                                   const std::function<void(cairo_t*)>& paint) {
  return use(cr, art, alpha, paint, true);
}

// Makes or refreshes the bitmap without painting; `cr` serves for its matrix and target scale.
void ShapeCache::touch(cairo_t* cr, const Art& art, const std::function<void(cairo_t*)>& paint) {
  use(cr, art, 1, paint, false);
}

// Shared path of draw(), drawOpaque() and touch(). Direct and DirectForNow mean that nothing was
// painted and the caller has to draw the vectors itself.
ShapeCache::Drawn ShapeCache::use(cairo_t* cr, const Art& art, double alpha,
                                  const std::function<void(cairo_t*)>& paint, bool composite, bool copy) {
  Placing pl;
  if (!place(cr, pl)) return Drawn::Direct;
  const Key key = pl.key;
  const double sx = pl.sx, sy = pl.sy, ptx = pl.ptx, pty = pl.pty, dsx = pl.dsx, dsy = pl.dsy;
  const bool upright = pl.upright;

  Entry& e = entries_[art.id];
  if (!sameOwner(e.owner, art.owner)) {
    // New art under this id (or the first sight of it).
    dropBitmaps(e);
    e = Entry{};
    e.owner = art.owner;
    e.version = e.pendingVersion = art.version;
  }
  // A changed version must last into another frame before it is cached. If version 3 first appears
  // in frame 7, that frame draws directly; if frame 8 still has it, the old bitmaps go and a new
  // one is made. Art that changes every frame thus costs no bitmaps.
  if (e.version != art.version) {
    if (e.pendingVersion != art.version) {
      e.pendingVersion = art.version;
      e.pendingSince = frame_;
    }
    if (e.pendingSince == frame_) return Drawn::DirectForNow;
    dropBitmaps(e);
    e.version = art.version;
  }

  // Runs at the entry's first use in a frame, so several drawings of one art in a frame share the
  // same history. Misses carry over only from the directly preceding frame.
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
  if (it == e.bitmaps.end() && makeInBackground_ && art.detached && !e.bitmaps.empty()) {
    // Made elsewhere; the nearest bitmap stands in until it is kept.
    Prefetch job;
    job.art = art;
    job.paint = art.detached;
    job.placing = pl;
    start({std::move(job)});
    e.missedNow.push_back(key);
    double best = INFINITY;
    for (auto b = e.bitmaps.begin(); b != e.bitmaps.end(); ++b) {
      double d = std::max(std::abs(std::log2(sx / b->sx)), std::abs(std::log2(sy / b->sy)));
      if (d < best) {
        best = d;
        it = b;
      }
    }
  }
  if (it == e.bitmaps.end()) {
    Bitmap b;
    if (!rasterise(art, pl, paint, b)) return Drawn::Direct;
    ++misses_;
    bytes_ += b.bytes;
    ++count_;
    e.bitmaps.push_back(b);
    it = std::prev(e.bitmaps.end());
  } else {
    ++hits_;
  }

  Bitmap& b = *it;
  // Marking it with the current frame protects it from trim() until the next beginFrame().
  b.lastUsed = frame_;
  if (!composite) return b.key == key ? Drawn::Cached : Drawn::StandIn;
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
    if (copy && alpha >= 1) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  } else {
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(b.surface);
    cairo_matrix_t pm;
    // A pattern matrix maps user space to bitmap pixels, so this repeats the transform used in
    // rasterise(), with the bitmap's own scale and phase instead of the wanted ones. At scale 1.5,
    // phase 0.25 and origin -2, art x 4 reads pixel 6 + 0.25 + 2 = 8.25.
    cairo_matrix_init(&pm, b.sx, 0, 0, b.sy, b.fx - b.originX, b.fy - b.originY);
    cairo_pattern_set_matrix(pat, &pm);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pat);
    // The context holds its own reference to the pattern, so this releases just the local one.
    cairo_pattern_destroy(pat);
    // The inverse of that mapping: the bitmap's left edge in the example is (-2 - 0.25) / 1.5 =
    // -1.5 art units.
    cairo_rectangle(cr, (b.originX - b.fx) / b.sx, (b.originY - b.fy) / b.sy, w / b.sx, h / b.sy);
  }
  if (alpha >= 1) {
    cairo_fill(cr);
  } else {
    // A fill takes no alpha, so the rectangle becomes the clip for a translucent paint;
    // cairo_restore() removes the clip again.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
  if (bytes_ > budget_) trim();
  return b.key == key ? Drawn::Cached : Drawn::StandIn;
}

}  // namespace flash::backend
