/*
 * Plain 2D geometry values. Matrix maps a point to (a*x + c*y + tx, b*x + d*y + ty), and maps a
 * rectangle by feeding its transformed corners to BoundsBuilder, which hands back an upright
 * Rectangle. A Rectangle without positive width and height counts as empty, whatever its position.
 */
#pragma once
// Points, rectangles and affine matrices of the display list.

#include <algorithm>
#include <cmath>
#include <limits>

namespace flash::geom {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rectangle {
  double x = 0, y = 0, width = 0, height = 0;
  double left() const { return x; }
  double top() const { return y; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // Half-open: {0, 0, 10, 10} contains (0, 0) but not (10, 10), so of two rectangles sharing an
  // edge only one claims a point on it.
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool intersects(const Rectangle& o) const {
    return !isEmpty() && !o.isEmpty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
  // The smallest rectangle holding both; an empty one contributes nothing.
  Rectangle unite(const Rectangle& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    double l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
  Rectangle intersection(const Rectangle& o) const {
    double l = std::max(x, o.x), t = std::max(y, o.y);
    double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  bool operator==(const Rectangle&) const = default;
};

// Growing bounds from points; empty until the first point.
struct BoundsBuilder {
  // The inverted infinities let the first add() set both ends. A single point makes empty() false,
  // though its rect() has zero size.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
  void add(double x, double y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  bool empty() const { return minX > maxX; }
  Rectangle rect() const { return empty() ? Rectangle{} : Rectangle{minX, minY, maxX - minX, maxY - minY}; }
};

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // scale, then rotate (degrees), then translate.
  static Matrix fromParts(double x, double y, double scaleX, double scaleY, double rotationDeg) {
    double r = rotationDeg * M_PI / 180.0;
    double cs = std::cos(r), sn = std::sin(r);
    return {scaleX * cs, scaleX * sn, -scaleY * sn, scaleY * cs, x, y};
  }
  Point transform(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // this applied after `inner`: result(p) = this(inner(p)).
  Matrix concat(const Matrix& inner) const {
    return {a * inner.a + c * inner.b,       b * inner.a + d * inner.b,       a * inner.c + c * inner.d,
            b * inner.c + d * inner.d,       a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  Matrix inverted() const {
    double det = a * d - b * c;
    // A matrix that flattens the plane has no inverse; rather than divide by zero, the result
    // sends every point to (-tx, -ty).
    if (det == 0) return {0, 0, 0, 0, -tx, -ty};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  Rectangle transformRect(const Rectangle& r) const {
    if (r.isEmpty()) return {};
    BoundsBuilder bb;
    // Rotation or skew can make any corner the extreme one, so all four are mapped.
    for (Point p : {Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.x, r.bottom()}, Point{r.right(), r.bottom()}}) {
      Point q = transform(p);
      bb.add(q.x, q.y);
    }
    return bb.rect();
  }
  double scaleX() const { return std::sqrt(a * a + b * b); }
  double scaleY() const {
    double s = std::sqrt(c * c + d * d);
    // A mirror shows up here alone, since scaleX() is never negative: fromParts() with scaleX -1,
    // scaleY 1 and no rotation reads back as scaleX 1, scaleY -1 and half a turn.
    return (a * d - b * c) < 0 ? -s : s;
  }
  double rotationDegrees() const { return std::atan2(b, a) * 180.0 / M_PI; }
  bool operator==(const Matrix&) const = default;
};

}  // namespace flash::geom
