/*
 * Records drawing calls as a list of commands and flattens that list into polygons when something
 * asks for bounds or a hit test. Recording goes through push(), which raises the version and marks
 * the flattened form stale; build() then replays the whole list once and caches the result until
 * the next change. The order of commands matters, because the pen, the open fill and the line
 * width carry over from one to the next. External art is not flattened but asked for its own
 * bounds and hits.
 */
#include "platform/display/Graphics.h"

#include <cmath>

#include "platform/display/DisplayObject.h"

namespace flash::display {

using geom::Point;

namespace {
GraphicsCommand command(GraphicsCommand::Kind kind, std::initializer_list<double> args = {}) {
  GraphicsCommand c{};
  c.kind = kind;
  int i = 0;
  // There is no bounds check, so callers may pass at most the six values `v` holds; cubicCurveTo()
  // uses all of them. Slots not given stay 0.
  for (double a : args) c.v[i++] = a;
  return c;
}
}  // namespace

void Graphics::changed() {
  ++version_;
  built_ = false;
  if (owner_)
    owner_->noteChange();
  else
    DisplayObject::markStageDirty();
}

void Graphics::push(GraphicsCommand c) {
  cmds_.push_back(std::move(c));
  changed();
}

void Graphics::clear() {
  // Clearing an empty drawing leaves the version alone, so renderers keep what they cached.
  if (cmds_.empty()) return;
  cmds_.clear();
  changed();
}

void Graphics::beginFill(uint32_t color, double alpha) {
  GraphicsCommand c = command(GraphicsCommand::Kind::BeginFill);
  c.color = color;
  c.alpha = alpha;
  push(std::move(c));
}

void Graphics::beginGradientFill(const std::string& type, std::vector<uint32_t> colors, std::vector<double> alphas,
                                 std::vector<int> ratios, const geom::Matrix& matrix) {
  GraphicsCommand c = command(GraphicsCommand::Kind::BeginGradientFill);
  c.gradient = std::make_shared<GradientFill>(GradientFill{type, std::move(colors), std::move(alphas),
                                                           std::move(ratios), matrix});
  push(std::move(c));
}

void Graphics::endFill() { push(command(GraphicsCommand::Kind::EndFill)); }

void Graphics::lineStyle(double thickness, uint32_t color, double alpha) {
  GraphicsCommand c = command(GraphicsCommand::Kind::LineStyle, {thickness});
  c.color = color;
  c.alpha = alpha;
  push(std::move(c));
}

void Graphics::moveTo(double x, double y) { push(command(GraphicsCommand::Kind::MoveTo, {x, y})); }
void Graphics::lineTo(double x, double y) { push(command(GraphicsCommand::Kind::LineTo, {x, y})); }
void Graphics::curveTo(double cx, double cy, double ax, double ay) {
  push(command(GraphicsCommand::Kind::CurveTo, {cx, cy, ax, ay}));
}
void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double ax, double ay) {
  push(command(GraphicsCommand::Kind::CubicCurveTo, {c1x, c1y, c2x, c2y, ax, ay}));
}
void Graphics::drawRect(double x, double y, double w, double h) {
  push(command(GraphicsCommand::Kind::DrawRect, {x, y, w, h}));
}
void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
  // NaN is the default height and means "same as the width".
  if (std::isnan(eh)) eh = ew;
  push(command(GraphicsCommand::Kind::DrawRoundRect, {x, y, w, h, ew, eh}));
}
void Graphics::drawCircle(double x, double y, double r) { push(command(GraphicsCommand::Kind::DrawCircle, {x, y, r})); }
void Graphics::drawEllipse(double x, double y, double w, double h) {
  push(command(GraphicsCommand::Kind::DrawEllipse, {x, y, w, h}));
}
void Graphics::drawExternal(std::shared_ptr<Drawable> d) {
  GraphicsCommand c = command(GraphicsCommand::Kind::External);
  c.external = std::move(d);
  push(std::move(c));
}

namespace {
constexpr int kCurveSteps = 12;

void ellipsePoints(std::vector<Point>& out, double cx, double cy, double rx, double ry) {
  constexpr int n = 48;
  for (int i = 0; i < n; ++i) {
    // Steps of 7.5 degrees. The first point isn't repeated at the end, because pointInPolygons()
    // joins the last point to the first.
    double t = 2 * M_PI * i / n;
    out.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
}

bool pointInPolygons(const std::vector<std::vector<Point>>& polys, double x, double y) {
  bool inside = false;  // even-odd over all outlines of one fill
  for (auto& poly : polys) {
    size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const Point& a = poly[i];
      const Point& b = poly[j];
      // Counts the edges crossed by a ray towards larger x. For a rectangle from 0 to 10 and the
      // point (5, 5), only the right edge counts, so the point is inside; a second outline around
      // the same point flips it back and makes a hole. The first test also skips horizontal edges,
      // which would divide by zero.
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}
}  // namespace

void Graphics::build() const {
  if (built_) return;
  // The cached fields are mutable, which lets the const queries fill them.
  built_ = true;
  fills_.clear();
  geom::BoundsBuilder bb;
  geom::Rectangle extra;
  double lineWidth = NAN;
  bool filling = false;
  Outline current;
  std::vector<Point> path;
  Point pen{0, 0};

  auto closePath = [&]() {
    // Fewer than three points enclose nothing, and a path without a fill can't be hit. Their
    // points have still counted towards the bounds.
    if (path.size() >= 3 && filling) current.polygons.push_back(path);
    path.clear();
  };
  auto addPoint = [&](Point p) {
    // Half the line lies on each side: at width 4, the point (10, 10) covers 8 to 12. The width in
    // force when the point is added applies, so a later lineStyle doesn't widen earlier points.
    double half = std::isnan(lineWidth) ? 0 : lineWidth / 2;
    bb.add(p.x - half, p.y - half);
    bb.add(p.x + half, p.y + half);
  };
  auto endFill = [&]() {
    closePath();
    if (filling && !current.polygons.empty()) fills_.push_back(std::move(current));
    // `current` may have been moved from, so it is reset before the next fill uses it.
    current = {};
    filling = false;
  };
  auto shape = [&](std::vector<Point> pts) {
    // A ready-made shape ends the open path but leaves the pen where it was.
    closePath();
    for (auto& p : pts) addPoint(p);
    if (filling) current.polygons.push_back(std::move(pts));
    path.clear();
  };

  for (const auto& c : cmds_) {
    const double* v = c.v;
    switch (c.kind) {
      case GraphicsCommand::Kind::BeginFill:
      case GraphicsCommand::Kind::BeginGradientFill:
        // A new fill finishes the one before, even without an endFill.
        endFill();
        filling = true;
        path = {pen};
        break;
      case GraphicsCommand::Kind::EndFill:
        endFill();
        break;
      case GraphicsCommand::Kind::LineStyle:
        lineWidth = v[0];
        break;
      case GraphicsCommand::Kind::MoveTo:
        // The finished outline stays in the same fill, so an inner one cuts a hole. Moving alone
        // adds nothing to the bounds.
        closePath();
        pen = {v[0], v[1]};
        path = {pen};
        break;
      case GraphicsCommand::Kind::LineTo:
        // The path is empty after an endFill or a ready-made shape; drawing resumes from the pen.
        if (path.empty()) path.push_back(pen);
        addPoint(pen);
        pen = {v[0], v[1]};
        path.push_back(pen);
        addPoint(pen);
        break;
      case GraphicsCommand::Kind::CurveTo: {
        if (path.empty()) path.push_back(pen);
        Point p0 = pen;
        addPoint(p0);
        for (int i = 1; i <= kCurveSteps; ++i) {
          double t = double(i) / kCurveSteps, u = 1 - t;
          // Points on the curve are measured, not the control point. From (0, 0) by control (10,
          // 20) to (20, 0), step 6 has t = 0.5 and gives (10, 10), so y reaches 10, not 20.
          Point p{u * u * p0.x + 2 * u * t * v[0] + t * t * v[2], u * u * p0.y + 2 * u * t * v[1] + t * t * v[3]};
          path.push_back(p);
          addPoint(p);
        }
        pen = {v[2], v[3]};
        break;
      }
      case GraphicsCommand::Kind::CubicCurveTo: {
        if (path.empty()) path.push_back(pen);
        Point p0 = pen;
        addPoint(p0);
        for (int i = 1; i <= kCurveSteps; ++i) {
          double t = double(i) / kCurveSteps, u = 1 - t;
          // The same with two control points; at t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
          Point p{u * u * u * p0.x + 3 * u * u * t * v[0] + 3 * u * t * t * v[2] + t * t * t * v[4],
                  u * u * u * p0.y + 3 * u * u * t * v[1] + 3 * u * t * t * v[3] + t * t * t * v[5]};
          path.push_back(p);
          addPoint(p);
        }
        pen = {v[4], v[5]};
        break;
      }
      case GraphicsCommand::Kind::DrawRect:
        shape({{v[0], v[1]}, {v[0] + v[2], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[0], v[1] + v[3]}});
        break;
      case GraphicsCommand::Kind::DrawRoundRect: {
        // Measured and hit as the rectangle with its corners cut along the ellipse.
        std::vector<Point> pts;
        // Radii stop at half the side: a 100 by 20 rectangle with a 30 by 30 ellipse gets rx 15
        // and ry 10.
        double rx = std::min(v[4] / 2, v[2] / 2), ry = std::min(v[5] / 2, v[3] / 2);
        // The centres follow the angle `q * 90` with y pointing down: bottom right, bottom left,
        // top left, top right. Another order would make the outline cross itself.
        double cx[4] = {v[0] + v[2] - rx, v[0] + rx, v[0] + rx, v[0] + v[2] - rx};
        double cy[4] = {v[1] + v[3] - ry, v[1] + v[3] - ry, v[1] + ry, v[1] + ry};
        for (int q = 0; q < 4; ++q)
          for (int i = 0; i <= 6; ++i) {
            double t = (q * 90 + i * 15) * M_PI / 180;
            pts.push_back({cx[q] + rx * std::cos(t), cy[q] + ry * std::sin(t)});
          }
        shape(std::move(pts));
        break;
      }
      case GraphicsCommand::Kind::DrawCircle: {
        std::vector<Point> pts;
        ellipsePoints(pts, v[0], v[1], v[2], v[2]);
        shape(std::move(pts));
        break;
      }
      case GraphicsCommand::Kind::DrawEllipse: {
        std::vector<Point> pts;
        // The command holds the corner and size of the box, while ellipsePoints() wants centre and
        // radii.
        ellipsePoints(pts, v[0] + v[2] / 2, v[1] + v[3] / 2, v[2] / 2, v[3] / 2);
        shape(std::move(pts));
        break;
      }
      case GraphicsCommand::Kind::External:
        if (c.external) extra = extra.unite(c.external->bounds());
        break;
    }
  }
  // Finishes a fill left open at the end of the list, which would otherwise never be hit.
  endFill();
  bounds_ = bb.rect().unite(extra);
}

geom::Rectangle Graphics::bounds() const {
  build();
  return bounds_;
}

bool Graphics::hitTest(double x, double y) const {
  build();
  // Fills are tested one by one, so overlapping fills don't cancel each other as outlines within
  // one fill do. A line without a fill gives no hit.
  for (auto& f : fills_)
    if (pointInPolygons(f.polygons, x, y)) return true;
  for (const auto& c : cmds_)
    if (c.kind == GraphicsCommand::Kind::External && c.external && c.external->hitTest(x, y)) return true;
  return false;
}

}  // namespace flash::display
