/*
 * Paints a field from its TextLayout in three layers: the optional background, the text clipped to
 * the box, then the optional border over both. Saves and restores keep the clip and colours from
 * leaking to the caller.
 */
#include "platform/text/TextPainter.h"

#include <cairo.h>

#include "platform/text/TextField.h"
#include "platform/text/TextLayout.h"

namespace flash::text {

namespace {
void setColor(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}
}  // namespace

void paintTextField(cairo_t* cr, const TextField& field) {
  const double w = field.boxWidth(), h = field.boxHeight();
  // Written as a negated test so that a NaN size is rejected too.
  if (!(w > 0 && h > 0)) return;
  constexpr double g = TextField::kGutter;
  cairo_save(cr);

  if (field.background()) {
    cairo_rectangle(cr, 0, 0, w, h);
    setColor(cr, field.backgroundColor());
    cairo_fill(cr);
  }

  // Text, clipped to the box; the lines carry their own colours.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  const TextLayout& layout = field.layout();
  const auto& lines = layout.lines();
  const double scrollTop = field.scrollOffset();
  // scrollV counts lines from one, the vector from zero.
  for (size_t i = static_cast<size_t>(field.scrollV() - 1); i < lines.size(); ++i) {
    const LaidLine& line = lines[i];
    double top = g + line.top - scrollTop;
    // A line that starts above the bottom edge but runs past it is still drawn, and the clip cuts
    // it.
    if (top >= h) break;
    layout.drawLine(cr, line, g + layout.lineOffset(line, w - 2 * g), top + line.ascent);
  }
  cairo_restore(cr);

  if (field.border()) {
    // A one-unit line just inside the box.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    // A stroke straddles its path, so at width 1 the left edge covers 0 to 1.
    cairo_set_line_width(cr, 1);
    setColor(cr, field.borderColor());
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace flash::text
