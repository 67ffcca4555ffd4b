#include "platform/backend/Filters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace flash::backend {

int blurRadius(double blur, double scale) {
  if (!std::isfinite(blur) || !std::isfinite(scale)) return 0;
  double px = std::clamp(blur, 0.0, 255.0) * std::abs(scale);
  return std::max(0, int(std::lround(px / 2)));
}

int blurPasses(int quality) { return std::clamp(quality, 1, 3); }

namespace {
// Division by the window as a multiply (sums of bytes stay exact in a float).
inline float reciprocal(int window) { return 1.0f / float(window); }
inline uint8_t average(uint32_t sum, int /*window*/, float inv) { return uint8_t(float(sum) * inv + 0.5f); }

// The hot loops below are plain enough to vectorise; GCC's -O2 cost model
// would leave them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#define MOSSGATE_VECTORIZE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define MOSSGATE_VECTORIZE
#endif

// One horizontal pass over a row of `w` pixels of C byte channels, reading
// from `src` (a copy of the row).
template <int C>
MOSSGATE_VECTORIZE void boxRow(uint8_t* row, const uint8_t* src, int w, int r, uint8_t edge) {
  const int window = 2 * r + 1;
  const float inv = reciprocal(window);
  uint32_t sum[C];
  for (int c = 0; c < C; ++c) {
    sum[c] = 0;
    for (int i = -r; i <= r; ++i) sum[c] += (i < 0 || i >= w) ? edge : src[size_t(i) * C + c];
  }
  auto step = [&](int i, uint32_t in, uint32_t out, int c) {
    row[size_t(i) * C + c] = average(sum[c], window, inv);
    sum[c] += in - out;
  };
  // Edges checked only where the window reaches past them.
  int i = 0;
  for (; i < w && (i - r < 0 || i + r + 1 >= w); ++i)
    for (int c = 0; c < C; ++c)
      step(i, i + r + 1 < w ? src[size_t(i + r + 1) * C + c] : edge, i - r >= 0 ? src[size_t(i - r) * C + c] : edge,
           c);
  for (; i + r + 1 < w; ++i)
    for (int c = 0; c < C; ++c) step(i, src[size_t(i + r + 1) * C + c], src[size_t(i - r) * C + c], c);
  for (; i < w; ++i)
    for (int c = 0; c < C; ++c) step(i, edge, i - r >= 0 ? src[size_t(i - r) * C + c] : edge, c);
}

MOSSGATE_VECTORIZE void addRow(uint32_t* sums, const uint8_t* in, const uint8_t* out, size_t n) {
  for (size_t x = 0; x < n; ++x) sums[x] += uint32_t(in[x]) - uint32_t(out[x]);
}

MOSSGATE_VECTORIZE void averageRow(uint8_t* out, const uint32_t* sums, size_t n, float inv) {
  for (size_t x = 0; x < n; ++x) out[x] = uint8_t(float(sums[x]) * inv + 0.5f);
}

// Box passes over rows of `w` pixels of C interleaved byte channels.
template <int C>
void boxBlurBytes(uint8_t* data, int w, int h, int stride, int rx, int ry, int passes, uint8_t edge) {
  const size_t n = size_t(w) * C;
  std::vector<uint8_t> copy, edgeRow(n, edge), zeroRow(n, 0);
  std::vector<uint32_t> sums;
  for (int pass = 0; pass < passes; ++pass) {
    if (rx > 0) {
      copy.resize(n);
      for (int y = 0; y < h; ++y) {
        uint8_t* row = data + size_t(y) * stride;
        std::copy_n(row, n, copy.data());
        boxRow<C>(row, copy.data(), w, rx, edge);
      }
    }
    if (ry > 0) {
      // A running sum per column, moved down a row at a time.
      copy.resize(n * h);
      for (int y = 0; y < h; ++y) std::copy_n(data + size_t(y) * stride, n, copy.data() + n * y);
      auto source = [&](int y) { return y < 0 || y >= h ? edgeRow.data() : copy.data() + n * y; };
      sums.assign(n, 0);
      for (int k = -ry; k <= ry; ++k) addRow(sums.data(), source(k), zeroRow.data(), n);
      const float inv = reciprocal(2 * ry + 1);
      for (int y = 0; y < h; ++y) {
        averageRow(data + size_t(y) * stride, sums.data(), n, inv);
        addRow(sums.data(), source(y + ry + 1), source(y - ry), n);
      }
    }
  }
}
}  // namespace

void boxBlurA8(uint8_t* data, int w, int h, int stride, int rx, int ry, int passes, uint8_t edge) {
  if (w <= 0 || h <= 0) return;
  boxBlurBytes<1>(data, w, h, stride, rx, ry, passes, edge);
}

void boxBlurARGB(uint32_t* data, int w, int h, int stride, int rx, int ry, int passes) {
  if ((rx <= 0 && ry <= 0) || w <= 0 || h <= 0) return;
  // Byte order does not matter: every channel is blurred alike.
  boxBlurBytes<4>(reinterpret_cast<uint8_t*>(data), w, h, stride * 4, rx, ry, passes, 0);
  // Rounding can leave a colour a little above its alpha; premultiplied data must not.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = data[size_t(y) * stride + x];
      uint32_t a = p >> 24;
      uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a), b = std::min(p & 0xFF, a);
      p = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

int filterReach(const filters::BitmapFilter& f, double scale) {
  if (auto* g = dynamic_cast<const filters::GlowFilter*>(&f)) {
    if (g->inner) return 0;
    int passes = blurPasses(g->quality);
    return std::max(blurRadius(g->blurX, scale), blurRadius(g->blurY, scale)) * passes + 1;
  }
  if (auto* d = dynamic_cast<const filters::DropShadowFilter*>(&f)) {
    if (d->inner) return 0;
    int passes = blurPasses(d->quality);
    const double offset = std::isfinite(d->distance) ? std::abs(d->distance * scale) : 0;
    return std::max(blurRadius(d->blurX, scale), blurRadius(d->blurY, scale)) * passes + 1 +
           int(std::ceil(std::min(offset, 4096.0)));
  }
  if (auto* b = dynamic_cast<const filters::BlurFilter*>(&f)) {
    int passes = blurPasses(b->quality);
    return std::max(blurRadius(b->blurX, scale), blurRadius(b->blurY, scale)) * passes + 1;
  }
  return 0;
}

namespace {
inline uint32_t mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// A glow, or a shadow (a glow moved by dx, dy pixels).
struct Shade {
  uint32_t color;
  double alpha, blurX, blurY, strength;
  int quality;
  bool inner, knockout, hideObject;
  int dx = 0, dy = 0;
};

void applyShade(uint32_t* px, int w, int h, int stride, const Shade& g, double scale) {
  const size_t n = size_t(w) * h;
  // Outside the image is empty: transparent for an outer glow, fully "outside" for an inner one.
  const uint8_t edge = g.inner ? 255 : 0;
  std::vector<uint8_t> a(n, edge);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = x - g.dx, sy = y - g.dy;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      uint8_t srcA = px[size_t(sy) * stride + sx] >> 24;
      a[size_t(y) * w + x] = g.inner ? 255 - srcA : srcA;
    }
  boxBlurA8(a.data(), w, h, w, blurRadius(g.blurX, scale), blurRadius(g.blurY, scale), blurPasses(g.quality), edge);
  // Blurred coverage to glow alpha: times the strength, capped, times the filter's alpha.
  uint8_t glowAlpha[256];
  const double strength = std::max(0.0, g.strength), alpha = std::clamp(g.alpha, 0.0, 1.0);
  for (int i = 0; i < 256; ++i) glowAlpha[i] = uint8_t(std::lround(std::min(1.0, i / 255.0 * strength) * alpha * 255));
  const uint32_t cr = (g.color >> 16) & 0xFF, cg = (g.color >> 8) & 0xFF, cb = g.color & 0xFF;
  const uint32_t keep = g.knockout || g.hideObject ? 0 : 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t& p = px[size_t(y) * stride + x];
      const uint32_t ga = glowAlpha[a[size_t(y) * w + x]];
      const uint32_t sa = p >> 24;
      const uint32_t s[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
      const uint32_t gc[3] = {cr, cg, cb};
      uint32_t out[3], oa;
      if (!g.inner) {
        // Under the object; knocked out, only what lies outside it; with the object hidden, all of it.
        const uint32_t under = g.hideObject && !g.knockout ? ga : mul255(ga, 255 - sa);
        oa = mul255(keep, sa) + under;
        for (int c = 0; c < 3; ++c) out[c] = mul255(keep, s[c]) + mul255(gc[c], under);
      } else {
        // Over the object, within its alpha.
        const uint32_t over = mul255(ga, sa), rest = mul255(keep, 255 - ga);
        oa = over + mul255(rest, sa);
        for (int c = 0; c < 3; ++c) out[c] = mul255(gc[c], over) + mul255(rest, s[c]);
      }
      oa = std::min<uint32_t>(oa, 255);
      p = (oa << 24) | (std::min(oa, out[0]) << 16) | (std::min(oa, out[1]) << 8) | std::min(oa, out[2]);
    }
}
}  // namespace

void applyFilter(cairo_surface_t* image, const filters::BitmapFilter& f, double scale) {
  if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return;
  cairo_surface_flush(image);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
  int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  int stride = cairo_image_surface_get_stride(image) / 4;
  if (!px || w <= 0 || h <= 0) return;
  if (auto* g = dynamic_cast<const filters::GlowFilter*>(&f)) {
    applyShade(px, w, h, stride,
               {g->color, g->alpha, g->blurX, g->blurY, g->strength, g->quality, g->inner, g->knockout, false}, scale);
  } else if (auto* d = dynamic_cast<const filters::DropShadowFilter*>(&f)) {
    const double rad = d->angle * M_PI / 180, dist = std::isfinite(d->distance) ? d->distance * scale : 0;
    Shade shade{d->color, d->alpha, d->blurX, d->blurY, d->strength, d->quality, d->inner, d->knockout, d->hideObject};
    if (std::isfinite(rad)) {
      shade.dx = int(std::lround(std::clamp(dist * std::cos(rad), -4096.0, 4096.0)));
      shade.dy = int(std::lround(std::clamp(dist * std::sin(rad), -4096.0, 4096.0)));
    }
    applyShade(px, w, h, stride, shade, scale);
  } else if (auto* b = dynamic_cast<const filters::BlurFilter*>(&f)) {
    boxBlurARGB(px, w, h, stride, blurRadius(b->blurX, scale), blurRadius(b->blurY, scale), blurPasses(b->quality));
  }
  cairo_surface_mark_dirty(image);
}

}  // namespace flash::backend
