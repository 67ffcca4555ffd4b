#pragma once
// Line layout for text fields, on Pango. All measuring happens on one shared
// context with unhinted metrics and sizes in stage units, so a layout is the
// same at any drawing scale; the painter draws the very lines measured here.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/TextFormat.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace flash::text {

using FormatRef = std::shared_ptr<const CharFormat>;

// UTF-8 <-> code points. Broken sequences decode to U+FFFD.
std::u32string utf8ToU32(std::string_view s);
std::string u32ToUtf8(std::u32string_view s);

// Text from outside as a field shows it: `text` itself when it holds at most
// `maxChars` characters, else its first maxChars - 1 and "\u2026". What no
// field can show is thus never laid out.
std::string shortened(std::string_view text, size_t maxChars);

// The installed family a format's font name draws with: known families as
// named, the device names "_sans", "_serif", "_typewriter" and the generic
// fontconfig names as their DejaVu faces, anything else "DejaVu Sans".
std::string resolveFontFamily(const std::string& name);

struct LaidLine {
  size_t start = 0;         // first character
  size_t end = 0;           // one past the last character, without the paragraph break
  bool endsParagraph = false;  // a break character follows at `end`
  double top = 0;           // relative to the first line's top
  double ascent = 0;
  double height = 0;        // ascent + descent
  double leading = 0;       // extra space below the line
  double width = 0;         // advance width of the ink-free logical box
  std::string align;        // the paragraph's alignment
  size_t paragraph = 0;
  int lineInParagraph = 0;
};

class TextLayout {
 public:
  // Lays out `text` (breaks are '\r') with one format per character.
  // `wrapWidth` > 0 wraps lines at that width; otherwise lines only break at
  // paragraph breaks. `fallback` formats the single empty line of an empty text.
  TextLayout(const std::u32string& text, const std::vector<FormatRef>& formats, const CharFormat& fallback,
             double wrapWidth);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const std::vector<LaidLine>& lines() const { return lines_; }
  // The widest line and the height from the first line's top to the last
  // line's bottom (the last line's leading not counted).
  double textWidth() const { return textWidth_; }
  double textHeight() const { return textHeight_; }
  // Horizontal offset of a line inside an area `areaWidth` wide.
  double lineOffset(const LaidLine& line, double areaWidth) const;
  // Glyphs no installed font could supply, over all paragraphs.
  int unknownGlyphs() const;
  // Draws one line with its baseline's left end at (x, baseline).
  void drawLine(cairo_t* cr, const LaidLine& line, double x, double baseline) const;

 private:
  struct LayoutUnref {
    void operator()(PangoLayout* l) const;
  };
  std::vector<std::unique_ptr<PangoLayout, LayoutUnref>> paragraphs_;
  std::vector<LaidLine> lines_;
  double textWidth_ = 0, textHeight_ = 0;
};

// Parses the markup subset fields accept as htmlText, starting from `base`:
// <font face size color letterSpacing>, <b>, <i>, <u>, <p align>, <br>,
// <textformat leading>, and the entities &amp; &lt; &gt; &quot; &apos; &nbsp;
// &#N; &#xN;. Unknown tags are skipped with their content kept; broken markup
// is read as text where it cannot be a tag. Line breaks in the source count
// as breaks.
void parseHtml(std::string_view html, const CharFormat& base, std::u32string& text, std::vector<FormatRef>& formats);
// The markup for a text, one <P> per paragraph with <FONT> runs.
std::string toHtml(const std::u32string& text, const std::vector<FormatRef>& formats, const CharFormat& fallback);

}  // namespace flash::text
