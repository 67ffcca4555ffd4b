#pragma once
// Vector art kept as bitmaps so that a scene that did not change redraws by
// copying pixels. A piece of art has one bitmap per way it is drawn: its
// scale along each axis (to 1/4096 of an octave) and, when drawn upright,
// its position within a pixel (to 1/4 pixel), so a cached drawing lands on
// the same pixels a direct one would.
//
// Art whose drawing changed is drawn directly until it held still for a
// frame. Art drawn at a scale or pixel phase other than the frame before
// (being moved or zoomed) gets no bitmap per frame: one of a near scale
// stands in, resampled, and the exact one is made once the art holds still.
// Bitmaps unused for a while, or whose owner is gone, are dropped, and the
// least recently used ones while the total is over budget.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace flash::backend {

class ShapeCache {
 public:
  // Art larger than this in pixels is drawn directly. What counts is the
  // number of pixels: long, thin art (a scrolling strip at a retina scale)
  // is kept whole as long as it has no more than a mid-sized bitmap's.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t(4096) * 2048;

  struct Stats {
    size_t entries = 0;  // bitmaps
    size_t bytes = 0;
    uint64_t hits = 0, misses = 0;
  };

  ShapeCache();
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // A piece of art: `id` names it, `owner` keeps the name from being taken
  // for other art once the first is gone, `version` changes with its drawing,
  // (x, y, width, height) is where it draws in its own units.
  struct Art {
    const void* id;
    std::weak_ptr<const void> owner;
    uint64_t version;
    double x, y, width, height;
    // Draws the art safely on another thread (holding what it needs), or
    // empty when it cannot.
    std::function<void(cairo_t*)> detached = {};
  };

  // What draw() did.
  enum class Drawn {
    Direct,       // nothing: the caller draws the art from its vectors
    DirectForNow, // the same, and the next frame that draws it takes it from a bitmap
    StandIn,      // from a bitmap of a near scale: the next frame that draws it makes the exact one
    Cached,       // from the bitmap made for exactly this drawing
  };
  // Draws `art` onto `cr` (user space: the art's own units) with `alpha`,
  // from a bitmap when it can; `paint` draws the art into a context set up
  // for its own units.
  Drawn draw(cairo_t* cr, const Art& art, double alpha, const std::function<void(cairo_t*)>& paint);
  // Does all that draw() does but paint, for art on the picture outside
  // what is being redrawn: the cache then holds what it would hold had the
  // whole picture been drawn.
  void touch(cairo_t* cr, const Art& art, const std::function<void(cairo_t*)>& paint);

  // Where (device pixels of `cr`'s target, x0 y0 x1 y1) the bitmap that
  // draw() would use for `art` now is wholly opaque; empty (x1 <= x0) when
  // it has no such bitmap yet or is not drawn upright and unscaled.
  struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Area opaqueArea(cairo_t* cr, const Art& art) const;
  // draw() with the bitmap copied over what is beneath instead of blended
  // (the caller knows that it is opaque wherever it lands).
  Drawn drawOpaque(cairo_t* cr, const Art& art, const std::function<void(cairo_t*)>& paint);

  // Art that draw() would rasterise in this frame, made ahead, several at
  // once on worker threads: wouldMake() says whether draw() would make a
  // bitmap for `art` where `cr` draws it (and fills in `job`, whose `paint`
  // the caller sets: it runs on a worker thread); make() makes them and
  // keeps them, so that draw() finds them as it would have made them.
  struct Prefetch;
  // With `firstSight`, only art of which the cache holds no bitmap at all.
  bool wouldMake(cairo_t* cr, const Art& art, Prefetch& job, bool firstSight = false) const;
  void make(std::vector<Prefetch>& jobs);
  // The same in the background: start() hands the jobs (but those already
  // being made) to worker threads and returns at once; collect() keeps what
  // they finished. Whether some are still being made.
  void start(std::vector<Prefetch> jobs);
  void collect();
  bool busy() const;
  // On: a bitmap draw() would make for art that held still after moving is
  // made in the background while a near one stands in (when the art has a
  // detached painter).
  void setMakeInBackground(bool on) { makeInBackground_ = on; }
  bool makesInBackground() const { return makeInBackground_; }

  // Starts a frame: drops dead and idle entries and trims to the budget.
  void beginFrame();
  void clear();
  void setBudget(size_t bytes) { budget_ = bytes; }
  // Frames an entry may go unused before it is dropped.
  void setMaxIdleFrames(uint64_t frames) { maxIdle_ = frames; }
  Stats stats() const;

 private:
  struct Key {
    int32_t sx, sy;  // log2 of the scales, in 1/4096 octaves
    int8_t fx, fy;   // pixel phase in 1/4 pixels; -1 when drawn rotated or flipped
    bool operator==(const Key&) const = default;
  };
  struct Bitmap {
    Key key;
    double sx, sy, fx, fy;  // what it was drawn at
    cairo_surface_t* surface = nullptr;
    int originX = 0, originY = 0;  // bitmap pixel (0, 0) in scaled art units
    size_t bytes = 0;
    uint64_t lastUsed = 0;
    // Bitmap pixels where it is wholly opaque (x1 <= x0: nowhere to speak of).
    int opaqueX0 = 0, opaqueY0 = 0, opaqueX1 = 0, opaqueY1 = 0;
  };
  struct Entry {
    std::weak_ptr<const void> owner;
    uint64_t version = 0;
    std::vector<Bitmap> bitmaps;
    // A version seen but not cached yet, and the frame it was first seen in.
    uint64_t pendingVersion = 0, pendingSince = 0;
    // The last frame the art was drawn in, whether it was drawn in the frame
    // before that, and the drawings with no bitmap of both frames.
    uint64_t frame = 0;
    bool drawnFrameBefore = false;
    std::vector<Key> missedNow, missedBefore;
  };
  void dropBitmaps(Entry& e);
  // Keeps the bitmaps of finished jobs.
  void adopt(std::vector<Prefetch>& jobs);
  Drawn use(cairo_t* cr, const Art& art, double alpha, const std::function<void(cairo_t*)>& paint, bool composite,
            bool copy = false);
  // How `cr` draws art: the key, and what it is worked out from.
  struct Placing {
    Key key;
    double sx, sy, fx, fy, ptx, pty, dsx, dsy;
    bool upright;
  };
  static bool place(cairo_t* cr, Placing& p);
  static bool rasterise(const Art& art, const Placing& pl, const std::function<void(cairo_t*)>& paint, Bitmap& out);

 public:
  struct Prefetch {
    Art art;
    std::function<void(cairo_t*)> paint;
    Placing placing;
    Bitmap bitmap;
    bool made = false;
  };

 private:
  void trim();

  std::unordered_map<const void*, Entry> entries_;
  size_t bytes_ = 0, count_ = 0;
  size_t budget_ = size_t(192) << 20;
  uint64_t frame_ = 1;
  uint64_t maxIdle_ = 300;
  uint64_t hits_ = 0, misses_ = 0;
  // Background work: the art and scale of each job not yet collected, the
  // finished jobs, and the threads (joined when collected or at the end).
  struct Background;
  std::unique_ptr<Background> background_;
  bool makeInBackground_ = false;
};

}  // namespace flash::backend
