/*
 * Draws the stage, or one display object, onto a cairo context by walking the display tree. Each
 * child passes from drawChild (its place) through drawNode (scroll rectangle and mask) and
 * drawLayered (filters and alpha) to drawContent, which picks the painter for its type and sends a
 * container's children round the same path. Recorded vector drawing is replayed by paintGraphics,
 * through the shape cache where that is possible. The entry points share one Impl: they place the
 * context first, then call begin(), because the filter scale is read from the matrix in force at
 * that moment. The render version noted by renderStage is what needsRedraw compares against.
 */
#include "platform/backend/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "platform/backend/Filters.h"
#include "platform/backend/ShapeCache.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/Sprite.h"
#include "platform/library/SvgShape.h"
#include "platform/text/TextField.h"
#include "platform/text/TextPainter.h"

namespace flash::backend {

using display::DisplayObject;
using display::Graphics;
using display::GraphicsCommand;
using geom::Matrix;
using geom::Rectangle;

namespace {

// Flash's gradient box: the gradient runs over -819.2 … 819.2 before its matrix.
constexpr double kGradientHalf = 819.2;

// Positional: cairo_matrix_t holds xx, yx, xy, yy, x0, y0 in that order, so b goes to yx and c to
// xy.
cairo_matrix_t toCairo(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
Matrix fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// Cairo puts a context into a lasting error state when it is given a matrix that cannot be
// inverted, and ignores all later drawing, so matrices are tested here before use. A NaN or
// infinity in a, b, c or d makes the determinant non-finite, so only tx and ty need a test of
// their own.
bool drawable(const Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  return std::isfinite(det) && det != 0 && std::isfinite(m.tx) && std::isfinite(m.ty);
}

void setColor(cairo_t* cr, uint32_t rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                        std::clamp(alpha, 0.0, 1.0));
}

// Where a rectangle of user space lands in device space; unlike
// Matrix::transformRect, a line's zero-width bounds still count.
Rectangle deviceRect(cairo_t* cr, const Rectangle& r) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  geom::BoundsBuilder bb;
  // All four corners are needed because the matrix may rotate: a 10 x 4 box turned by 90 degrees
  // covers 4 x 10.
  for (auto [x, y] : {std::pair{r.x, r.y}, {r.right(), r.y}, {r.x, r.bottom()}, {r.right(), r.bottom()}}) {
    double dx = x, dy = y;
    cairo_matrix_transform_point(&m, &dx, &dy);
    bb.add(dx, dy);
  }
  return {bb.minX, bb.minY, bb.maxX - bb.minX, bb.maxY - bb.minY};
}

// Clips to a rectangle of the context's device space, rounded out.
void clipDevice(cairo_t* cr, const Rectangle& r) {
  // Cairo keeps the path in device space, so only the matrix needs the save and restore. The clip
  // itself has to come after the restore, which would otherwise undo it; it then lasts until the
  // caller restores. A span from 1.2 to 3.5 becomes 1 to 4.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  double x0 = std::floor(r.x), y0 = std::floor(r.y);
  cairo_rectangle(cr, x0, y0, std::ceil(r.right()) - x0, std::ceil(r.bottom()) - y0);
  cairo_restore(cr);  // the path survives the restore
  cairo_clip(cr);
}

// ---- Replaying recorded vector drawing ----

struct PathOp {
  enum Kind { Move, Line, Curve, Close } kind;
  // Move and Line use the first pair, Curve uses two control points and then the end point, Close
  // uses none.
  double p[6];
};
using Path = std::vector<PathOp>;

void replay(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (const PathOp& op : path) switch (op.kind) {
      case PathOp::Move: cairo_move_to(cr, op.p[0], op.p[1]); break;
      case PathOp::Line: cairo_line_to(cr, op.p[0], op.p[1]); break;
      case PathOp::Curve: cairo_curve_to(cr, op.p[0], op.p[1], op.p[2], op.p[3], op.p[4], op.p[5]); break;
      case PathOp::Close: cairo_close_path(cr); break;
    }
}

// Moves alone leave no mark. restart() and LineStyle seed every path with one, so a plain test for
// an empty path would never skip anything.
bool drawsSomething(const Path& path) {
  return std::any_of(path.begin(), path.end(), [](const PathOp& op) { return op.kind != PathOp::Move; });
}

// A quarter ellipse from (x0, y0) to (x1, y1) around the corner (cx, cy) of their bounding box.
constexpr double kKappa = 0.5522847498;
// The control points lie kKappa of the way from each end to the corner: from (1, 0) round (1, 1)
// to (0, 1) they are (1, 0.552) and (0.552, 1).
PathOp quarter(double x0, double y0, double cx, double cy, double x1, double y1) {
  return {PathOp::Curve,
          {x0 + (cx - x0) * kKappa, y0 + (cy - y0) * kKappa, x1 + (cx - x1) * kKappa, y1 + (cy - y1) * kKappa, x1,
           y1}};
}

Path ellipsePath(double cx, double cy, double rx, double ry) {
  return {{PathOp::Move, {cx + rx, cy}},
          quarter(cx + rx, cy, cx + rx, cy + ry, cx, cy + ry),
          quarter(cx, cy + ry, cx - rx, cy + ry, cx - rx, cy),
          quarter(cx - rx, cy, cx - rx, cy - ry, cx, cy - ry),
          quarter(cx, cy - ry, cx + rx, cy - ry, cx + rx, cy),
          {PathOp::Close, {}}};
}

// `ew` and `eh` are whole corner diameters, limited to the sides: at width 100, 30 gives a radius
// of 15 and 300 gives 50. The std::abs keeps the upper limit from falling below zero for a
// negative size, which std::clamp does not allow.
Path roundRectPath(double x, double y, double w, double h, double ew, double eh) {
  double rx = std::clamp(ew / 2, 0.0, std::abs(w) / 2), ry = std::clamp(eh / 2, 0.0, std::abs(h) / 2);
  double r = x + w, b = y + h;
  if (rx <= 0 || ry <= 0)
    return {{PathOp::Move, {x, y}}, {PathOp::Line, {r, y}}, {PathOp::Line, {r, b}}, {PathOp::Line, {x, b}},
            {PathOp::Close, {}}};
  return {{PathOp::Move, {r, b - ry}},
          quarter(r, b - ry, r, b, r - rx, b),
          {PathOp::Line, {x + rx, b}},
          quarter(x + rx, b, x, b, x, b - ry),
          {PathOp::Line, {x, y + ry}},
          quarter(x, y + ry, x, y, x + rx, y),
          {PathOp::Line, {r - rx, y}},
          quarter(r - rx, y, r, y, r, y + ry),
          {PathOp::Close, {}}};
}

// Returns a new pattern the caller must destroy, or null when there are no stops. The three lists
// may differ in length; the shortest decides how many stops count.
cairo_pattern_t* gradientPattern(const display::GradientFill& g, bool opaque) {
  size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
  if (n == 0) return nullptr;
  if (!drawable(g.matrix)) {
    // A flattened gradient box shows its last colour.
    uint32_t c = g.colors[n - 1];
    return cairo_pattern_create_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                     opaque ? 1.0 : std::clamp(g.alphas[n - 1], 0.0, 1.0));
  }
  cairo_pattern_t* p = g.type == "radial" ? cairo_pattern_create_radial(0, 0, 0, 0, 0, kGradientHalf)
                                          : cairo_pattern_create_linear(-kGradientHalf, 0, kGradientHalf, 0);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = g.colors[i];
    cairo_pattern_add_color_stop_rgba(p, std::clamp(g.ratios[i], 0, 255) / 255.0, ((c >> 16) & 0xFF) / 255.0,
                                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      opaque ? 1.0 : std::clamp(g.alphas[i], 0.0, 1.0));
  }
  // Cairo's pattern matrix maps user space to pattern space, the opposite of the fill's matrix,
  // hence the inverse. The drawable() test above guarantees that there is one.
  cairo_matrix_t m = toCairo(g.matrix.inverted());
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

// Draws a Graphics' commands: each fill closes its outlines and fills them
// even-odd when it ends; the lines drawn meanwhile go on top of it. A mask
// draws its fills opaque and no lines.
void paintGraphics(cairo_t* cr, const Graphics& g, bool asMask) {
  enum class Fill { None, Solid, Gradient } fill = Fill::None;
  uint32_t fillColor = 0;
  double fillAlpha = 1;
  std::shared_ptr<display::GradientFill> gradient;
  struct Line {
    // NaN stands for no line style. Such runs are still recorded but skipped when flushed; zero is
    // a real width, the hairline.
    double width = NAN;
    uint32_t color = 0;
    double alpha = 1;
  } line;
  struct Run {
    Line line;
    Path path;
  };
  Path fillPath;
  std::vector<Run> runs;
  double penX = 0, penY = 0;

  // Both paths begin again at the current pen, so a line drawn straight after a fill starts
  // continues from where the pen stood. The line style carries over as well.
  auto restart = [&]() {
    fillPath = {{PathOp::Move, {penX, penY}}};
    runs.clear();
    runs.push_back({line, {{PathOp::Move, {penX, penY}}}});
  };
  // Paints what has gathered under the current fill, then starts afresh. It must run before the
  // fill variables change, or the gathered outline would take on the next fill's look.
  auto flush = [&]() {
    if (fill != Fill::None && drawsSomething(fillPath)) {
      replay(cr, fillPath);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      if (fill == Fill::Solid) {
        setColor(cr, fillColor, asMask ? 1.0 : fillAlpha);
        cairo_fill(cr);
      } else if (cairo_pattern_t* p = gradient ? gradientPattern(*gradient, asMask) : nullptr) {
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
      }
      // When a gradient yields no pattern nothing has used up the replayed path; dropped here, it
      // cannot join a later rectangle or clip.
      cairo_new_path(cr);
    }
    if (!asMask)
      for (const Run& run : runs) {
        if (std::isnan(run.line.width) || !drawsSomething(run.path)) continue;
        replay(cr, run.path);
        double w = std::clamp(run.line.width, 0.0, 255.0);
        if (w == 0) {  // a hairline: one pixel at any scale
          double ux = 1, uy = 0;
          // At a scale of 2 one device unit measures 0.5 in user space, so the width becomes 0.5
          // and the stroke still comes out one unit wide.
          cairo_device_to_user_distance(cr, &ux, &uy);
          w = std::hypot(ux, uy);
        }
        cairo_set_line_width(cr, w);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColor(cr, run.line.color, run.line.alpha);
        cairo_stroke(cr);
      }
    restart();
  };
  // Every step goes into both paths because they end differently: filling closes an open outline
  // by itself, while stroking shows only the segments actually drawn, split where the line style
  // changed.
  auto add = [&](const PathOp& op) {
    fillPath.push_back(op);
    runs.back().path.push_back(op);
  };
  // `shape` must start with a Move, whose point becomes the new pen position. The extra Move opens
  // a new subpath there, so a following LineTo does not extend the closed shape. After a circle
  // the pen rests at its rightmost point.
  auto addShape = [&](const Path& shape) {
    for (const PathOp& op : shape) add(op);
    penX = shape.front().p[0];
    penY = shape.front().p[1];
    add({PathOp::Move, {penX, penY}});
  };

  // Needed before the first command, since add() writes to runs.back().
  restart();
  for (const GraphicsCommand& c : g.commands()) {
    const double* v = c.v;
    switch (c.kind) {
      case GraphicsCommand::Kind::BeginFill:
        flush();
        fill = Fill::Solid;
        fillColor = c.color;
        fillAlpha = c.alpha;
        break;
      case GraphicsCommand::Kind::BeginGradientFill:
        flush();
        fill = Fill::Gradient;
        gradient = c.gradient;
        break;
      case GraphicsCommand::Kind::EndFill:
        flush();
        fill = Fill::None;
        break;
      case GraphicsCommand::Kind::LineStyle:
        // No flush here: a fill may be outlined in several styles, and all of its lines have to
        // wait until the fill beneath them is painted. Only a new run begins, at the pen.
        line = {v[0], c.color, c.alpha};
        runs.push_back({line, {{PathOp::Move, {penX, penY}}}});
        break;
      case GraphicsCommand::Kind::MoveTo:
        penX = v[0];
        penY = v[1];
        add({PathOp::Move, {penX, penY}});
        break;
      case GraphicsCommand::Kind::LineTo:
        penX = v[0];
        penY = v[1];
        add({PathOp::Line, {penX, penY}});
        break;
      case GraphicsCommand::Kind::CurveTo: {
        // The quadratic as a cubic.
        double c1x = penX + 2.0 / 3 * (v[0] - penX), c1y = penY + 2.0 / 3 * (v[1] - penY);
        // Each control point lies two thirds of the way from an end to the quadratic's own: pen
        // (0, 0), control (3, 0) and end (3, 3) give (2, 0) and (3, 1). The pen may move only
        // after this, as the first point depends on it.
        double c2x = v[2] + 2.0 / 3 * (v[0] - v[2]), c2y = v[3] + 2.0 / 3 * (v[1] - v[3]);
        add({PathOp::Curve, {c1x, c1y, c2x, c2y, v[2], v[3]}});
        penX = v[2];
        penY = v[3];
        break;
      }
      case GraphicsCommand::Kind::CubicCurveTo:
        add({PathOp::Curve, {v[0], v[1], v[2], v[3], v[4], v[5]}});
        penX = v[4];
        penY = v[5];
        break;
      case GraphicsCommand::Kind::DrawRect:
        addShape({{PathOp::Move, {v[0], v[1]}},
                  {PathOp::Line, {v[0] + v[2], v[1]}},
                  {PathOp::Line, {v[0] + v[2], v[1] + v[3]}},
                  {PathOp::Line, {v[0], v[1] + v[3]}},
                  {PathOp::Close, {}}});
        break;
      case GraphicsCommand::Kind::DrawRoundRect:
        addShape(roundRectPath(v[0], v[1], v[2], v[3], v[4], v[5]));
        break;
      case GraphicsCommand::Kind::DrawCircle:
        addShape(ellipsePath(v[0], v[1], v[2], v[2]));
        break;
      case GraphicsCommand::Kind::DrawEllipse:
        // The command holds the bounding box, the path wants centre and radii: a box at (10, 20)
        // of 40 x 20 gives centre (30, 30) and radii 20 and 10.
        addShape(ellipsePath(v[0] + v[2] / 2, v[1] + v[3] / 2, v[2] / 2, v[3] / 2));
        break;
      case GraphicsCommand::Kind::External:
        // What was recorded before the placed art must be painted first, so that the art lies over
        // it.
        flush();
        if (auto* svg = dynamic_cast<const library::SvgShape*>(c.external.get())) {
          cairo_save(cr);
          svg->paint(cr);
          cairo_restore(cr);
        }
        break;
    }
  }
  // Paints a fill that was never ended, and any lines after the last flush.
  flush();
}

// A Graphics made of one placed drawing (a library shape) is cached by that
// drawing, so every placement of the same art shares one bitmap.
const std::shared_ptr<display::Drawable>* soleDrawing(const Graphics& g) {
  // The pointer answered points into the command list of `g`, so it holds only while that list is
  // unchanged.
  const auto& cmds = g.commands();
  if (cmds.size() == 1 && cmds[0].kind == GraphicsCommand::Kind::External && cmds[0].external)
    return &cmds[0].external;
  return nullptr;
}

}  // namespace

struct Renderer::Impl {
  ShapeCache cache;
  bool caching = true;
  // The render version as it was when the last finished renderStage began, or when markDrawn was
  // called.
  uint64_t drawnVersion = 0;
  // Per drawing: pixels per filter unit, and whether bitmaps may be smoothed.
  double filterScale = 1;
  bool smoothing = true;

  void drawChild(cairo_t* cr, const DisplayObject& d, bool asMask);
  void drawNode(cairo_t* cr, const DisplayObject& d, double alpha, bool asMask);
  void drawMasked(cairo_t* cr, const DisplayObject& d, const DisplayObject& mask, double alpha);
  void drawLayered(cairo_t* cr, const DisplayObject& d, double alpha, bool asMask);
  void drawFiltered(cairo_t* cr, const DisplayObject& d, double alpha,
                    const std::vector<std::shared_ptr<filters::BitmapFilter>>& list);
  void drawContent(cairo_t* cr, const DisplayObject& d, bool asMask);
  void drawGraphics(cairo_t* cr, const Graphics& g, const DisplayObject& owner, double alpha, bool asMask);
  void drawBitmap(cairo_t* cr, const display::Bitmap& b, double alpha);
  void drawStageContent(cairo_t* cr, display::Stage& stage);
  void begin(cairo_t* cr);
};

// `cr` is in the parent's content space.
void Renderer::Impl::drawChild(cairo_t* cr, const DisplayObject& d, bool asMask) {
  // A child scaled to zero, or with a non-finite place, is skipped with everything below it;
  // passing its matrix on would break the context for its siblings too.
  Matrix m = d.contentMatrix();
  if (!drawable(m)) return;
  cairo_save(cr);
  cairo_matrix_t cm = toCairo(m);
  cairo_transform(cr, &cm);
  drawNode(cr, d, d.alpha(), asMask);
  cairo_restore(cr);
}

// `cr` is in the object's content space. Layers, outermost first: scroll
// rectangle, mask, then alpha and filters.
void Renderer::Impl::drawNode(cairo_t* cr, const DisplayObject& d, double alpha, bool asMask) {
  // A mask counts by its shape alone, so its own alpha is ignored and even a mask of alpha 0 lets
  // its target show. Anything else at alpha 0 is left out here, before any work on masks or
  // filters.
  alpha = asMask ? 1.0 : std::clamp(alpha, 0.0, 1.0);
  if (alpha <= 0) return;
  if (const auto& sr = d.scrollRect()) {
    // This clip is not undone here: each caller wraps the call in a save and restore or in a
    // group, which does the same.
    cairo_rectangle(cr, sr->x, sr->y, sr->width, sr->height);
    cairo_clip(cr);
  }
  if (!asMask) {
    auto mask = d.mask();
    // An object set as its own mask is drawn as if it had none.
    if (mask && mask.get() != &d) {
      drawMasked(cr, d, *mask, alpha);
      return;
    }
  }
  drawLayered(cr, d, alpha, asMask);
}

void Renderer::Impl::drawMasked(cairo_t* cr, const DisplayObject& d, const DisplayObject& mask, double alpha) {
  // The mask can sit anywhere in the tree, so its place is found by way of the space both
  // concatenated matrices lead to: from mask content up to there, then down into this object by
  // the inverse. That inverse needs `own` to pass drawable() first.
  Matrix own = d.concatenatedMatrix();
  if (!drawable(own)) return;
  // The mask where it stands, in this object's content space.
  Matrix rel = own.inverted().concat(mask.concatenatedMatrix());
  if (!drawable(rel)) return;
  // Nothing outside the mask's bounds can show, so clipping to them keeps both groups small. A
  // mask with empty bounds hides the object altogether.
  Rectangle area = rel.transformRect(mask.getBounds(nullptr));
  if (area.isEmpty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_clip(cr);
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  if (cx1 > cx0 && cy1 > cy0) {
    // Two groups are made: the object with its filters and alpha, then the mask painted opaque.
    // cairo_mask lets the first through by the alpha of the second.
    cairo_push_group(cr);
    drawLayered(cr, d, alpha, false);
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_push_group(cr);
    cairo_matrix_t cm = toCairo(rel);
    // Popping the group restores the matrix, so this transform does not reach the content painted
    // afterwards.
    cairo_transform(cr, &cm);
    // drawNode rather than drawChild, because `rel` already contains the mask's own place and
    // drawChild would apply it twice.
    drawNode(cr, mask, 1, true);
    cairo_pattern_t* coverage = cairo_pop_group(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_pattern_destroy(content);
  }
  cairo_restore(cr);
}

void Renderer::Impl::drawLayered(cairo_t* cr, const DisplayObject& d, double alpha, bool asMask) {
  if (!asMask) {
    auto list = d.filters();
    if (!list.empty()) {
      drawFiltered(cr, d, alpha, list);
      return;
    }
  }
  // A mask always arrives with alpha 1 from drawNode, so it leaves here and the fading below can
  // pass false for asMask.
  if (alpha >= 1) {
    drawContent(cr, d, asMask);
    return;
  }
  // Leaves that can fade themselves do; anything else fades as one group.
  if (auto* shape = dynamic_cast<const display::Shape*>(&d)) {
    drawGraphics(cr, shape->graphics(), d, alpha, false);
    return;
  }
  if (auto* bitmap = dynamic_cast<const display::Bitmap*>(&d)) {
    drawBitmap(cr, *bitmap, alpha);
    return;
  }
  // Faded one by one, overlapping children would show through each other: two at alpha 0.5 cover
  // 0.75 where they overlap. They are drawn solid into a group that fades once. The clip keeps
  // that group to the object's size, with 2 units to spare on each side for soft edges.
  Rectangle device = deviceRect(cr, d.getBounds(nullptr));
  cairo_save(cr);
  clipDevice(cr, {device.x - 2, device.y - 2, device.width + 4, device.height + 4});
  cairo_push_group(cr);
  drawContent(cr, d, false);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// Filters work on pixels, so the object is drawn into an image of its own at the target's
// resolution, filtered there and painted back.
void Renderer::Impl::drawFiltered(cairo_t* cr, const DisplayObject& d, double alpha,
                                  const std::vector<std::shared_ptr<filters::BitmapFilter>>& list) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Matrix toDevice = fromCairo(ctm);
  double dsx = 1, dsy = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &dsx, &dsy);
  const double pixelsPerUnit = filterScale * std::max(dsx, dsy);
  // Reaches add up, since each filter spreads what the one before it has already spread: 5 and 3
  // pixels need a margin of 8.
  int reach = 0;
  for (auto& f : list) reach += filterReach(*f, pixelsPerUnit);

  // The drawing's pixels, spread by the filters, within what can show.
  Rectangle dev = deviceRect(cr, d.getBounds(nullptr));
  // With a reach of 8 at device scale 1, a drawing from 10 to 30 gets the span 1 to 39: the reach
  // and one more pixel on either side.
  Rectangle px{dev.x * dsx - reach - 1, dev.y * dsy - reach - 1, dev.width * dsx + 2 * reach + 2,
               dev.height * dsy + 2 * reach + 2};
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  Rectangle clip = toDevice.transformRect({cx0, cy0, cx1 - cx0, cy1 - cy0});
  // The visible area is widened by the reach too, because pixels just outside it can be blurred
  // into view.
  clip = {clip.x * dsx - reach, clip.y * dsy - reach, clip.width * dsx + 2 * reach, clip.height * dsy + 2 * reach};
  px = px.intersection(clip);
  if (px.isEmpty()) return;
  int x0 = int(std::floor(px.x)), y0 = int(std::floor(px.y));
  int w = int(std::ceil(px.right())) - x0, h = int(std::ceil(px.bottom())) - y0;
  // An object needing more than 8192 x 8192 pixels is not drawn at all. The product is taken in 64
  // bits because two large ints could overflow.
  if (w <= 0 || h <= 0 || int64_t(w) * h > int64_t(8192) * 8192) return;

  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  cairo_surface_set_device_scale(img, dsx, dsy);
  cairo_t* c = cairo_create(img);
  cairo_matrix_t shift, m;
  // Moves pixel (x0, y0) to the image's corner. The offsets are divided by the device scale
  // because the matrix works in device units; the multiplication applies the context's matrix
  // first and the shift second.
  cairo_matrix_init_translate(&shift, -x0 / dsx, -y0 / dsy);
  cairo_matrix_multiply(&m, &ctm, &shift);
  cairo_set_matrix(c, &m);
  // drawContent, not drawLayered, which would find the same filters and come back here without
  // end.
  drawContent(c, d, false);
  cairo_destroy(c);
  for (auto& f : list) applyFilter(img, *f, pixelsPerUnit);

  cairo_save(cr);
  cairo_identity_matrix(cr);
  // The identity matrix and an offset of whole pixels put the image back one to one, without
  // resampling. Alpha comes last, so glows and shadows fade together with the object.
  cairo_set_source_surface(cr, img, x0 / dsx, y0 / dsy);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

void Renderer::Impl::drawContent(cairo_t* cr, const DisplayObject& d, bool asMask) {
  if (auto* shape = dynamic_cast<const display::Shape*>(&d)) {
    drawGraphics(cr, shape->graphics(), d, 1, asMask);
    return;
  }
  if (auto* bitmap = dynamic_cast<const display::Bitmap*>(&d)) {
    drawBitmap(cr, *bitmap, 1);
    return;
  }
  if (auto* field = dynamic_cast<const text::TextField*>(&d)) {
    cairo_save(cr);
    text::paintTextField(cr, *field);
    cairo_restore(cr);
    return;
  }
  if (auto* button = dynamic_cast<const display::SimpleButton*>(&d)) {
    if (auto state = button->currentStateObject(); state && state->visible()) drawChild(cr, *state, asMask);
    return;
  }
  // No return here: a sprite is also a container, and its own drawing lies beneath its children.
  if (auto* sprite = dynamic_cast<const display::Sprite*>(&d)) drawGraphics(cr, sprite->graphics(), d, 1, asMask);
  if (auto* container = dynamic_cast<const display::DisplayObjectContainer*>(&d)) {
    // Later children cover earlier ones. An object serving as a mask is passed over, because it is
    // painted only by drawMasked, as coverage.
    for (const auto& child : container->children())
      if (child->visible() && !child->isMask()) drawChild(cr, *child, asMask);
  }
}

void Renderer::Impl::drawGraphics(cairo_t* cr, const Graphics& g, const DisplayObject& owner, double alpha,
                                  bool asMask) {
  if (g.empty()) return;
  // Masks stay out of the cache, as their fills are painted opaque and without lines, unlike the
  // cached picture.
  if (caching && !asMask) {
    ShapeCache::Art art{&g, owner.weak_from_this(), g.version(), 0, 0, 0, 0};
    if (auto* drawing = soleDrawing(g)) {
      art.id = drawing->get();
      art.owner = *drawing;
      // `g`'s version belongs to this one placement; left in, it could keep placements of the same
      // drawing apart.
      art.version = 0;
    }
    Rectangle b = g.bounds();
    art.x = b.x;
    art.y = b.y;
    art.width = b.width;
    art.height = b.height;
    // An owner that no shared_ptr holds gives an expired weak pointer, and the cache is skipped.
    // When the cache declines, the art is painted directly below.
    if (!art.owner.expired() &&
        cache.draw(cr, art, alpha, [&g](cairo_t* c) { paintGraphics(c, g, false); }))
      return;
  }
  if (alpha >= 1) {
    paintGraphics(cr, g, asMask);
    return;
  }
  // Fill and lines overlap along the outline, so they fade as one picture; faded separately, the
  // fill would show through its border.
  cairo_push_group(cr);
  paintGraphics(cr, g, asMask);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
}

void Renderer::Impl::drawBitmap(cairo_t* cr, const display::Bitmap& b, double alpha) {
  auto data = b.bitmapData();
  if (!data || data->disposed()) return;
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  bool upright = m.yx == 0 && m.xy == 0;
  bool unscaled = std::abs(m.xx - 1) < 1e-3 && std::abs(m.yy - 1) < 1e-3;
  const std::string& snap = b.pixelSnapping();
  // ALWAYS snaps at any scale, AUTO only when the scale is within 0.001 of 1; neither does under
  // rotation or skew. An offset of 10.4 becomes 10.
  if (upright && (snap == display::PixelSnapping::ALWAYS || (snap == display::PixelSnapping::AUTO && unscaled))) {
    m.x0 = std::round(m.x0);
    m.y0 = std::round(m.y0);
    cairo_set_matrix(cr, &m);
  }
  // Cairo ties a source to the matrix in force when it is set, so this has to follow the snapping.
  cairo_set_source_surface(cr, data->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           b.smoothing() && smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, data->width(), data->height());
  if (alpha >= 1) {
    cairo_fill(cr);
  } else {
    // Cairo has no fill with an extra alpha, so the rectangle becomes a clip and the source is
    // painted through it.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

// `cr` is in stage units.
void Renderer::Impl::drawStageContent(cairo_t* cr, display::Stage& stage) {
  // The walk starts at the children: the stage itself does not pass through drawNode, so no alpha,
  // mask or filter of its own is applied.
  for (const auto& child : stage.children())
    if (child->visible() && !child->isMask()) drawChild(cr, *child, false);
  // What native extensions show lies over everything, in stage coordinates.
  if (display::Stage* layer = stage.nativeLayerRaw())
    for (const auto& child : layer->children())
      if (child->visible() && !child->isMask()) drawChild(cr, *child, false);
}

// Takes the square root of the area scale, so rotation and mirroring make no difference: scales of
// 2 and 8 give 4. The value stays fixed for the whole drawing, so an object's own scale does not
// change the size of its blurs.
void Renderer::Impl::begin(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  filterScale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
  if (!std::isfinite(filterScale) || filterScale <= 0) filterScale = 1;
}

// ---- Renderer ----

Renderer& Renderer::instance() {
  static Renderer r;
  return r;
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::renderStage(cairo_t* cr, display::Stage& stage, double pixelScale) {
  // A change made while drawing still asks for the next frame.
  const uint64_t version = DisplayObject::renderVersion();
  impl_->cache.beginFrame();
  // Written as a negated comparison so that NaN also falls back to 1.
  if (!(pixelScale > 0) || !std::isfinite(pixelScale)) pixelScale = 1;
  const double sw = stage.fullScreenWidth(), sh = stage.fullScreenHeight();
  cairo_save(cr);
  cairo_scale(cr, pixelScale, pixelScale);
  cairo_rectangle(cr, 0, 0, sw, sh);
  // The black stays visible only if the stage cannot be placed below; otherwise the stage's colour
  // covers the same rectangle.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);

  Matrix screen = stage.screenMatrix();
  // The whole screen is stage: where the movie is fitted whole (show all),
  // the bars beside it have the stage's colour and show what lies there, as
  // on the device (the shell places its keys at the screen's edges).
  Rectangle area{0, 0, sw, sh};
  if (!area.isEmpty() && drawable(screen)) {
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    setColor(cr, stage.color(), 1);
    cairo_paint(cr);
    cairo_matrix_t m = toCairo(screen);
    cairo_transform(cr, &m);
    impl_->smoothing = true;
    impl_->begin(cr);
    impl_->drawStageContent(cr, stage);
  }
  cairo_restore(cr);
  // Set last, so a drawing that throws leaves the recorded version as it was.
  impl_->drawnVersion = version;
}

// `matrix` and `alpha` take the place of the object's own position and alpha, which are not read
// here.
void Renderer::renderObject(cairo_t* cr, const DisplayObject& object, const Matrix& matrix, double alpha,
                            bool smoothing) {
  if (!drawable(matrix)) return;
  // Part of whatever frame is being drawn: no new cache frame starts here.
  cairo_save(cr);
  cairo_matrix_t m = toCairo(matrix);
  cairo_transform(cr, &m);
  // Brings the scroll rectangle's corner to the origin, so the visible part starts where `matrix`
  // places the object.
  if (const auto& sr = object.scrollRect()) cairo_translate(cr, -sr->x, -sr->y);
  // Puts the shared settings and the context back even when drawing throws, so a drawing already
  // under way can go on with its own smoothing and filter scale.
  struct Restore {
    Impl& impl;
    cairo_t* cr;
    bool smoothing;
    double filterScale;
    ~Restore() {
      impl.smoothing = smoothing;
      impl.filterScale = filterScale;
      cairo_restore(cr);
    }
  } restore{*impl_, cr, impl_->smoothing, impl_->filterScale};
  impl_->smoothing = smoothing;
  impl_->begin(cr);
  if (auto* stage = dynamic_cast<const display::Stage*>(&object)) {
    impl_->drawStageContent(cr, const_cast<display::Stage&>(*stage));
  } else {
    impl_->drawNode(cr, object, alpha, false);
  }
}

// The caller owns the surface and must destroy it; null means a bad scale or size, or that cairo
// could not make the image. Only the movie's area is drawn, without the screen matrix, and
// drawnVersion is left alone.
cairo_surface_t* Renderer::renderStageImage(display::Stage& stage, double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
  // The small subtraction keeps rounding errors from adding a pixel: 100 * 1.1 comes out slightly
  // above 110, which would round up to 111.
  double w = std::ceil(stage.movieWidth() * scale - 1e-9), h = std::ceil(stage.movieHeight() * scale - 1e-9);
  if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767)) return nullptr;
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> img(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)), cairo_surface_destroy);
  if (cairo_surface_status(img.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  impl_->cache.beginFrame();
  {
    // The inner scope ends the context before the surface is flushed and handed over.
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(img.get()), cairo_destroy);
    setColor(cr.get(), stage.color(), 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    impl_->smoothing = true;
    impl_->begin(cr.get());
    impl_->drawStageContent(cr.get(), stage);
  }
  cairo_surface_flush(img.get());
  return img.release();
}

// Answers an empty string on success and otherwise a message; exceptions from drawing become
// messages too.
std::string Renderer::writeStagePNG(display::Stage& stage, const std::string& file, double scale) {
  cairo_surface_t* img = nullptr;
  try {
    img = renderStageImage(stage, scale);
  } catch (const std::exception& e) {
    return std::string("could not draw the stage: ") + e.what();
  }
  if (!img) return "cannot make a picture of the stage at scale " + std::to_string(scale);
  cairo_status_t st = cairo_surface_write_to_png(img, file.c_str());
  cairo_surface_destroy(img);
  if (st != CAIRO_STATUS_SUCCESS) return "cannot write " + file + ": " + cairo_status_to_string(st);
  return "";
}

std::string Renderer::writeScreenPNG(display::Stage& stage, const std::string& file) {
  const int w = stage.fullScreenWidth(), h = stage.fullScreenHeight();
  if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767))
    return "cannot make a picture of a screen of " + std::to_string(w) + " x " + std::to_string(h);
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> img(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  if (cairo_surface_status(img.get()) != CAIRO_STATUS_SUCCESS) return "cannot make a picture of the screen";
  // A picture is no frame of the window: what the window has drawn stays as it was.
  const uint64_t drawn = impl_->drawnVersion;
  try {
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(img.get()), cairo_destroy);
    renderStage(cr.get(), stage, 1.0);
  } catch (const std::exception& e) {
    impl_->drawnVersion = drawn;
    return std::string("could not draw the screen: ") + e.what();
  }
  // renderStage has just recorded this picture as a drawn frame, which would make needsRedraw miss
  // changes the window has yet to show.
  impl_->drawnVersion = drawn;
  cairo_surface_flush(img.get());
  cairo_status_t st = cairo_surface_write_to_png(img.get(), file.c_str());
  if (st != CAIRO_STATUS_SUCCESS) return "cannot write " + file + ": " + cairo_status_to_string(st);
  return "";
}

void Renderer::clearCaches() { impl_->cache.clear(); }

bool Renderer::needsRedraw() const { return impl_->drawnVersion != DisplayObject::renderVersion(); }
// Counts every change so far as drawn, without drawing anything.
void Renderer::markDrawn() { impl_->drawnVersion = DisplayObject::renderVersion(); }

Renderer::CacheStats Renderer::cacheStats() const {
  ShapeCache::Stats s = impl_->cache.stats();
  return {s.entries, s.bytes, s.hits, s.misses};
}

void Renderer::setCacheLimits(size_t budgetBytes, uint64_t maxIdleFrames) {
  impl_->cache.setBudget(budgetBytes);
  impl_->cache.setMaxIdleFrames(maxIdleFrames);
}

// Only stops drawGraphics from asking the cache; pictures already held are not dropped by this
// call.
void Renderer::setCaching(bool on) { impl_->caching = on; }

}  // namespace flash::backend
