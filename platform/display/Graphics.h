#pragma once
// Recorded vector drawing of a Shape or Sprite. The renderer replays the
// commands; bounds and hit tests work on the flattened outlines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geom/Geom.h"

namespace flash::display {

// Art drawn by something other than vector commands (an SVG shape, a bitmap):
// what the display list needs from it to measure and hit-test it.
class Drawable {
 public:
  virtual ~Drawable() = default;
  virtual geom::Rectangle bounds() const = 0;
  virtual bool hitTest(double x, double y) const = 0;
};

struct GradientFill {
  std::string type;  // "linear" or "radial"
  std::vector<uint32_t> colors;
  std::vector<double> alphas;
  std::vector<int> ratios;
  geom::Matrix matrix;
};

struct GraphicsCommand {
  enum class Kind {
    BeginFill, BeginGradientFill, EndFill, LineStyle, MoveTo, LineTo, CurveTo, CubicCurveTo,
    DrawRect, DrawRoundRect, DrawCircle, DrawEllipse, External
  };
  Kind kind;
  double v[6] = {0, 0, 0, 0, 0, 0};
  uint32_t color = 0;
  double alpha = 1;
  std::shared_ptr<GradientFill> gradient;
  std::shared_ptr<Drawable> external;
};

class DisplayObject;

class Graphics {
 public:
  // `owner` is redrawn when the drawing changes.
  explicit Graphics(DisplayObject* owner = nullptr) : owner_(owner) {}
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  void clear();
  void beginFill(uint32_t color, double alpha = 1.0);
  void beginGradientFill(const std::string& type, std::vector<uint32_t> colors, std::vector<double> alphas,
                         std::vector<int> ratios, const geom::Matrix& matrix = {});
  void endFill();
  // thickness NaN: no line.
  void lineStyle(double thickness = std::numeric_limits<double>::quiet_NaN(), uint32_t color = 0,
                 double alpha = 1.0);
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double cx, double cy, double ax, double ay);
  void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double ax, double ay);
  void drawRect(double x, double y, double w, double h);
  void drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH = NAN);
  void drawCircle(double x, double y, double r);
  void drawEllipse(double x, double y, double w, double h);
  // Places art drawn elsewhere (the symbol library's shapes).
  void drawExternal(std::shared_ptr<Drawable> d);

  const std::vector<GraphicsCommand>& commands() const { return cmds_; }
  bool empty() const { return cmds_.empty(); }
  geom::Rectangle bounds() const;
  bool hitTest(double x, double y) const;
  // Bumped on every change; renderers cache by it.
  uint64_t version() const { return version_; }

 private:
  struct Outline {
    std::vector<std::vector<geom::Point>> polygons;  // closed, filled even-odd
  };
  void push(GraphicsCommand c);
  void changed();
  void build() const;

  DisplayObject* owner_ = nullptr;
  std::vector<GraphicsCommand> cmds_;
  uint64_t version_ = 0;
  mutable bool built_ = false;
  mutable std::vector<Outline> fills_;
  mutable geom::Rectangle bounds_;
};

}  // namespace flash::display
