#include "platform/text/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace flash::text {

namespace {

// A length in stage units as Pango's int units, held to what Pango can add
// up without overflowing (about a million units either way; NaN is 0).
int pangoUnits(double length) {
  constexpr double kMax = double(1 << 30);
  const double units = length * PANGO_SCALE;
  if (!(units == units)) return 0;
  return static_cast<int>(std::clamp(units, -kMax, kMax));
}

std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The one context every field measures on. Metrics are unhinted and glyph
// positions unrounded so that layouts do not depend on the drawing scale.
struct Measurer {
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  std::set<std::string> families;  // lower case
  std::map<std::string, std::string> resolved;

  Measurer() {
    fontMap = pango_cairo_font_map_new();
    context = pango_font_map_create_context(fontMap);
    pango_cairo_context_set_resolution(context, 72.0);
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);

    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(fontMap, &list, &n);
    for (int i = 0; i < n; ++i) families.insert(lowerAscii(pango_font_family_get_name(list[i])));
    g_free(list);
  }
  ~Measurer() {
    g_object_unref(context);
    g_object_unref(fontMap);
  }
};

Measurer& measurer() {
  static Measurer m;
  return m;
}

constexpr const char* kDefaultFamily = "DejaVu Sans";

// Pango shapes a run of text as one piece, and when a line has to break
// inside the piece it shapes the rest again for the next line: a word
// longer than a line costs the square of its length. Attribute runs end
// every kLongWordPiece characters inside such a word, so that no piece is
// longer and the word lays out in time linear in its length. Words up to
// that length are shaped whole, as before. A line of such a word ends where
// the next character does not fit, without a hyphen: Pango leaves the
// hyphen out where a line ends between two pieces, and so the word takes
// none anywhere.
constexpr size_t kLongWordPiece = 64;

// Where a line may break between words (what a long word ends at).
bool isWordGap(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == 0x3000 || c == 0x200B || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A && c != 0x2007);
}

PangoFontDescription* describe(const CharFormat& f) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, resolveFontFamily(f.font).c_str());
  pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  double size = std::clamp(f.size, 0.5, 2000.0);
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  return d;
}

void addRunAttributes(PangoAttrList* attrs, const CharFormat& f, guint begin, guint end) {
  auto add = [&](PangoAttribute* a) {
    a->start_index = begin;
    a->end_index = end;
    pango_attr_list_insert(attrs, a);
  };
  PangoFontDescription* d = describe(f);
  add(pango_attr_font_desc_new(d));
  pango_font_description_free(d);
  auto channel = [](uint32_t c, int shift) { return static_cast<guint16>(((c >> shift) & 0xFF) * 257); };
  add(pango_attr_foreground_new(channel(f.color, 16), channel(f.color, 8), channel(f.color, 0)));
  if (f.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (f.letterSpacing != 0)
    add(pango_attr_letter_spacing_new(pangoUnits(f.letterSpacing)));
}

}  // namespace

// ---- UTF-8 ----

namespace {
// The character at byte `i` of `s` (U+FFFD for a broken sequence) and the
// number of bytes it takes (one for a broken sequence: the next byte starts
// the next character).
size_t decodeAt(std::string_view s, size_t i, char32_t& out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((c >> 5) == 0x6) extra = 1, cp = c & 0x1F;
  else if ((c >> 4) == 0xE) extra = 2, cp = c & 0x0F;
  else if ((c >> 3) == 0x1E) extra = 3, cp = c & 0x07;
  bool ok = extra > 0 && i + extra < s.size();
  for (int k = 1; ok && k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) ok = false;
    else cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out = 0xFFFD;  // skip one byte and resynchronise
    return 1;
  }
  out = cp;
  return static_cast<size_t>(extra) + 1;
}
}  // namespace

std::u32string utf8ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    i += decodeAt(s, i, c);
    out.push_back(c);
  }
  return out;
}

std::string u32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string shortened(std::string_view text, size_t maxChars) {
  if (maxChars == 0) return {};
  // Characters counted as utf8ToU32 reads them.
  size_t chars = 0, cut = 0;
  for (size_t i = 0; i < text.size(); ++chars) {
    if (chars == maxChars - 1) cut = i;
    if (chars == maxChars) return std::string(text.substr(0, cut)) + "\u2026";
    char32_t c = 0;
    i += decodeAt(text, i, c);
  }
  return std::string(text);
}

// ---- Fonts ----

std::string resolveFontFamily(const std::string& name) {
  Measurer& m = measurer();
  auto cached = m.resolved.find(name);
  if (cached != m.resolved.end()) return cached->second;
  std::string key = lowerAscii(name);
  key.erase(0, key.find_first_not_of(' '));
  key.erase(key.find_last_not_of(' ') + 1);
  static const std::map<std::string, std::string> kAliases = {
      {"_sans", "DejaVu Sans"},      {"_serif", "DejaVu Serif"}, {"_typewriter", "DejaVu Sans Mono"},
      {"sans", "DejaVu Sans"},       {"sans-serif", "DejaVu Sans"}, {"serif", "DejaVu Serif"},
      {"monospace", "DejaVu Sans Mono"}};
  std::string family = kDefaultFamily;
  if (auto a = kAliases.find(key); a != kAliases.end()) family = a->second;
  else if (!key.empty() && m.families.count(key)) family = name;
  m.resolved.emplace(name, family);
  return family;
}

// ---- Layout ----

void TextLayout::LayoutUnref::operator()(PangoLayout* l) const { g_object_unref(l); }

TextLayout::TextLayout(const std::u32string& text, const std::vector<FormatRef>& formats,
                       const CharFormat& fallback, double wrapWidth) {
  Measurer& m = measurer();
  double top = 0;
  double lastLeading = 0;
  size_t s = 0;
  for (size_t para = 0;; ++para) {
    size_t e = text.find(U'\r', s);
    if (e == std::u32string::npos) e = text.size();

    // The paragraph's own format: its first character's, or for an empty
    // paragraph the break that ends (or, at the end, precedes) it.
    const CharFormat* pf = &fallback;
    if (s < e) pf = formats[s].get();
    else if (e < text.size()) pf = formats[e].get();
    else if (s > 0) pf = formats[s - 1].get();

    std::string utf8;
    std::vector<size_t> byteAt;  // byte offset of each character, plus the end
    for (size_t i = s; i < e; ++i) {
      byteAt.push_back(utf8.size());
      char32_t c = text[i] == 0 ? char32_t(0xFFFD) : text[i];
      utf8 += u32ToUtf8(std::u32string_view(&c, 1));
    }
    byteAt.push_back(utf8.size());

    PangoLayout* layout = pango_layout_new(m.context);
    paragraphs_.emplace_back(layout);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    PangoFontDescription* d = describe(*pf);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    // Runs of one format; a run also ends every kLongWordPiece characters
    // inside a word longer than that, and such a word breaks without
    // hyphens (see kLongWordPiece).
    std::vector<bool> pieceStart(e - s, false);
    PangoAttrList* attrs = pango_attr_list_new();
    for (size_t i = s; i < e;) {
      size_t end = i;
      while (end < e && !isWordGap(text[end])) ++end;
      if (end - i > kLongWordPiece) {
        for (size_t k = i + kLongWordPiece; k < end; k += kLongWordPiece) pieceStart[k - s] = true;
        PangoAttribute* a = pango_attr_insert_hyphens_new(FALSE);
        a->start_index = static_cast<guint>(byteAt[i - s]);
        a->end_index = static_cast<guint>(byteAt[end - s]);
        pango_attr_list_insert(attrs, a);
      }
      i = end + 1;
    }
    for (size_t i = s; i < e;) {
      size_t j = i + 1;
      while (j < e && !pieceStart[j - s] && (formats[j] == formats[i] || *formats[j] == *formats[i])) ++j;
      addRunAttributes(attrs, *formats[i], static_cast<guint>(byteAt[i - s]), static_cast<guint>(byteAt[j - s]));
      i = j;
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    if (wrapWidth > 0) {
      pango_layout_set_width(layout, std::max(1, pangoUnits(wrapWidth)));
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_justify(layout, pf->align == TextFormatAlign::JUSTIFY);
    }

    int index = 0;
    for (GSList* it = pango_layout_get_lines_readonly(layout); it; it = it->next, ++index) {
      auto* pl = static_cast<PangoLayoutLine*>(it->data);
      PangoRectangle logical;
      pango_layout_line_get_extents(pl, nullptr, &logical);
      LaidLine line;
      auto charAt = [&](size_t byte) {
        return s + static_cast<size_t>(std::lower_bound(byteAt.begin(), byteAt.end(), byte) - byteAt.begin());
      };
      line.start = charAt(static_cast<size_t>(pl->start_index));
      line.end = charAt(static_cast<size_t>(pl->start_index + pl->length));
      line.endsParagraph = it->next == nullptr && e < text.size();
      line.ascent = -static_cast<double>(logical.y) / PANGO_SCALE;
      line.height = static_cast<double>(logical.height) / PANGO_SCALE;
      line.width = static_cast<double>(logical.width) / PANGO_SCALE;
      line.leading = pf->leading;
      line.align = pf->align;
      line.paragraph = para;
      line.lineInParagraph = index;
      line.top = top;
      top += line.height + line.leading;
      lastLeading = line.leading;
      textWidth_ = std::max(textWidth_, line.width);
      lines_.push_back(std::move(line));
    }
    if (e >= text.size()) break;
    s = e + 1;
  }
  textHeight_ = std::max(0.0, top - lastLeading);
}

TextLayout::~TextLayout() = default;

double TextLayout::lineOffset(const LaidLine& line, double areaWidth) const {
  if (line.align == TextFormatAlign::CENTER) return (areaWidth - line.width) / 2;
  if (line.align == TextFormatAlign::RIGHT) return areaWidth - line.width;
  return 0;
}

int TextLayout::unknownGlyphs() const {
  int n = 0;
  for (auto& p : paragraphs_) n += pango_layout_get_unknown_glyphs_count(p.get());
  return n;
}

void TextLayout::drawLine(cairo_t* cr, const LaidLine& line, double x, double baseline) const {
  PangoLayoutLine* pl = pango_layout_get_line_readonly(paragraphs_[line.paragraph].get(), line.lineInParagraph);
  if (!pl) return;
  cairo_move_to(cr, x, baseline);
  pango_cairo_show_layout_line(cr, pl);
}

}  // namespace flash::text
