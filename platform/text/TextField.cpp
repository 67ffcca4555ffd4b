/*
 * Keeps a field's characters, one format pointer per character and the box, and lays the text out
 * again when a change can affect the lines. text_ and formats_ must stay equally long, because one
 * index serves both. Content, format and box setters end in relayout(), which rebuilds the layout,
 * fits an auto-sized box, clamps the scroll position and notes the change; setters that leave the
 * layout alone call noteChange() directly. Formats are immutable and shared, so an edit makes new
 * ones and swaps pointers.
 */
#include "platform/text/TextField.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace flash::text {

namespace {

constexpr double kFitSlack = 0.01;  // rounding room when deciding whether lines fit

// Breaks are stored as a single '\r', the only one the paragraph code looks for: "a\r\nb\nc"
// becomes "a\rb\rc". In a pair the '\r' is skipped and the '\n' after it converted, while a lone
// '\r' passes through.
std::u32string normalizeBreaks(const std::string& s) {
  std::u32string in = utf8ToU32(s), out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') continue;  // "\r\n" is one break
    out.push_back(in[i] == U'\n' ? U'\r' : in[i]);
  }
  return out;
}

TypeError nullParameter(const char* name) {
  return TypeError(std::string("Error #2007: Parameter ") + name + " must be non-null.", 2007);
}

ArgumentError badValue(const char* name) {
  return ArgumentError(std::string("Error #2008: Parameter ") + name + " must be one of the accepted values.", 2008);
}

// A text property that refuses null, as the runtime does.
PropertyInfo nonNullText(std::string (TextField::*get)() const, void (TextField::*set)(const std::string&),
                         const char* name) {
  return PropertyInfo{[get](ScriptObject& o) -> Value { return (static_cast<TextField&>(o).*get)(); },
                      [set, name](ScriptObject& o, const Value& v) {
                        if (v.isNullish()) throw nullParameter(name);
                        (static_cast<TextField&>(o).*set)(v.toString());
                      }};
}

// An omitted argument and an explicit undefined both give the default. The callers here pass -1,
// which normalizeRange() reads as no index.
int intArg(const ValueList& a, size_t i, int dflt) {
  return i < a.size() && !a[i].isUndefined() ? a[i].toInt() : dflt;
}

}  // namespace

ClassInfo& TextField::classInfo() {
  using T = TextField;
  static ClassInfo ci =
      ClassBuilder<TextField>("flash.text::TextField", &display::InteractiveObject::classInfo())
          .property("text", nonNullText(&T::text, &T::setText, "text"))
          .property("htmlText", nonNullText(&T::htmlText, &T::setHtmlText, "htmlText"))
          .prop("length", &T::length)
          .prop("textColor", &T::textColor, &T::setTextColor)
          .prop("defaultTextFormat", &T::defaultTextFormat, &T::setDefaultTextFormat)
          .prop("width", &T::width, &T::setWidth)
          .prop("height", &T::height, &T::setHeight)
          .prop("autoSize", &T::autoSize, &T::setAutoSize)
          .prop("wordWrap", &T::wordWrap, &T::setWordWrap)
          .prop("multiline", &T::multiline, &T::setMultiline)
          .prop("background", &T::background, &T::setBackground)
          .prop("backgroundColor", &T::backgroundColor, &T::setBackgroundColor)
          .prop("border", &T::border, &T::setBorder)
          .prop("borderColor", &T::borderColor, &T::setBorderColor)
          .prop("textWidth", &T::textWidth)
          .prop("textHeight", &T::textHeight)
          .prop("numLines", &T::numLines)
          .prop("scrollV", &T::scrollV, &T::setScrollV)
          .prop("maxScrollV", &T::maxScrollV)
          .prop("bottomScrollV", &T::bottomScrollV)
          .prop("selectable", &T::selectable, &T::setSelectable)
          .prop("type", &T::type, &T::setType)
          .prop("embedFonts", &T::embedFonts, &T::setEmbedFonts)
          .prop("antiAliasType", &T::antiAliasType, &T::setAntiAliasType)
          .method("appendText", &T::appendText)
          .method("getLineText", &T::getLineText)
          .rawMethod("setTextFormat",
                     [](T& t, const ValueList& a) -> Value {
                       auto fmt = ValueTraits<std::shared_ptr<TextFormat>>::from(a.empty() ? Value() : a[0]);
                       t.setTextFormat(fmt, intArg(a, 1, -1), intArg(a, 2, -1));
                       return Value();
                     })
          .rawMethod("getTextFormat",
                     [](T& t, const ValueList& a) -> Value {
                       return Value(t.getTextFormat(intArg(a, 0, -1), intArg(a, 1, -1)));
                     })
          .build();
  return ci;
}

// The getters dereference layout_ unchecked, so even an empty field needs a layout from the start.
TextField::TextField() { relayout(); }

TextField::~TextField() = default;

// A snapshot of the default: characters given it keep their look when default_ changes later.
FormatRef TextField::defaultRef() const { return std::make_shared<const CharFormat>(default_); }

// ---- Layout ----

void TextField::relayout() {
  // A wrap width of 0 means no wrapping. A box narrower than its gutters is therefore held just
  // above 0, or it would stop wrapping altogether.
  double wrap = wordWrap_ ? std::max(boxW_ - 2 * kGutter, 1e-3) : 0;
  layout_ = std::make_unique<TextLayout>(text_, formats_, default_, wrap);
  if (autoSize_ != TextFieldAutoSize::NONE) {
    // Without word wrap the box takes the text's width; with it the width stays and only the
    // height follows. The shift must be worked out before boxW_ is overwritten: going from 100 to
    // 60 moves the left edge by 20 for center and by 40 for right.
    double newW = wordWrap_ ? boxW_ : layout_->textWidth() + 2 * kGutter;
    double shift = 0;  // how far the left edge moves, in the field's space
    if (autoSize_ == TextFieldAutoSize::CENTER) shift = (boxW_ - newW) / 2;
    else if (autoSize_ == TextFieldAutoSize::RIGHT) shift = boxW_ - newW;
    boxW_ = newW;
    boxH_ = layout_->textHeight() + 2 * kGutter;
    if (shift != 0) {
      // Position is in the parent's space, so the shift goes through the field's matrix. In a
      // field turned by 90 degrees (a = 0, b = 1) it moves y instead of x.
      geom::Matrix m = matrix();
      setX(x() + m.a * shift);
      if (m.b * shift != 0) setY(y() + m.b * shift);
    }
  }
  // Comes after the box is resized, since maxScrollV() depends on both the new lines and the new
  // height.
  scrollV_ = std::clamp(scrollV_, 1, maxScrollV());
  noteChange();
}

double TextField::textWidth() const { return layout_->textWidth(); }
double TextField::textHeight() const { return layout_->textHeight(); }
int TextField::numLines() const { return static_cast<int>(layout_->lines().size()); }

int TextField::maxScrollV() const {
  const auto& lines = layout_->lines();
  const double area = boxH_ - 2 * kGutter;
  const double bottom = lines.back().top + lines.back().height;
  for (size_t k = 0; k < lines.size(); ++k)
    if (bottom - lines[k].top <= area + kFitSlack) return static_cast<int>(k) + 1;
  return static_cast<int>(lines.size());
}

int TextField::bottomScrollV() const {
  const auto& lines = layout_->lines();
  const double area = boxH_ - 2 * kGutter;
  size_t k = static_cast<size_t>(scrollV_ - 1), last = k;
  for (size_t j = k; j < lines.size(); ++j)
    if (lines[j].top + lines[j].height - lines[k].top <= area + kFitSlack) last = j;
  return static_cast<int>(last) + 1;
}

void TextField::setScrollV(int v) {
  scrollV_ = std::clamp(v, 1, maxScrollV());
  noteChange();
}

// scrollV_ counts from 1; the clamps in relayout() and setScrollV() keep this index inside the
// lines.
double TextField::scrollOffset() const { return layout_->lines()[static_cast<size_t>(scrollV_ - 1)].top; }

// ---- Content ----

std::string TextField::text() const { return u32ToUtf8(text_); }

void TextField::setText(const std::string& s) {
  std::u32string text = normalizeBreaks(s);
  // The same text in the default format: nothing to lay out or redraw.
  if (text == text_ && std::all_of(formats_.begin(), formats_.end(), [this](const FormatRef& f) { return *f == default_; }))
    return;
  text_ = std::move(text);
  // New text drops the formatting of single characters: they share one copy of the default.
  formats_.assign(text_.size(), defaultRef());
  relayout();
}

void TextField::appendText(const std::string& s) {
  std::u32string more = normalizeBreaks(s);
  text_ += more;
  // Characters already there keep their formats; the added ones get the default. The count is
  // taken after breaks are normalized, which keeps formats_ as long as text_.
  formats_.insert(formats_.end(), more.size(), defaultRef());
  relayout();
}

// Built from the characters and formats on each call; the string given to setHtmlText() is not
// kept.
std::string TextField::htmlText() const { return toHtml(text_, formats_, default_); }

void TextField::setHtmlText(const std::string& html) {
  parseHtml(html, default_, text_, formats_);
  relayout();
}

// Lines count from 0 here but from 1 in scrollV, so the top visible line is getLineText(scrollV()
// - 1). The paragraph break lies outside the line's range and is added back.
std::string TextField::getLineText(int lineIndex) const {
  const auto& lines = layout_->lines();
  if (lineIndex < 0 || lineIndex >= static_cast<int>(lines.size()))
    throw RangeError("Error #2006: The supplied index is out of bounds.", 2006);
  const LaidLine& line = lines[static_cast<size_t>(lineIndex)];
  std::u32string s = text_.substr(line.start, line.end - line.start);
  if (line.endsParagraph) s += U'\r';
  return u32ToUtf8(s);
}

// ---- Formats ----

std::shared_ptr<TextFormat> TextField::defaultTextFormat() const { return TextFormat::fromCharFormat(default_); }

void TextField::setDefaultTextFormat(const std::shared_ptr<TextFormat>& fmt) {
  if (!fmt) throw nullParameter("format");
  // Only the default changes; characters already in the field keep the formats they have.
  fmt->applyTo(default_);
  relayout();  // an empty field's line takes the default's height
}

// Turns script indices into a half-open range clipped to the text, and returns false when it is
// empty. A negative begin means the whole text, whatever the end; a negative end means one
// character. With 5 characters, (-1, -1) gives 0 to 5, (2, -1) gives 2 to 3, and (3, 1) is empty.
bool TextField::normalizeRange(int beginIndex, int endIndex, size_t& begin, size_t& end) const {
  const long n = static_cast<long>(text_.size());
  long b = 0, e = n;
  if (beginIndex >= 0) {
    b = std::min<long>(beginIndex, n);
    e = std::clamp<long>(endIndex < 0 ? b + 1 : endIndex, b, n);
  }
  begin = static_cast<size_t>(b);
  end = static_cast<size_t>(e);
  return begin < end;
}

// Widens a range to whole paragraphs, breaks included. In "ab\rcd\ref" the range 4 to 5, the "d",
// becomes 3 to 6: "cd" and its break.
void TextField::expandToParagraphs(size_t& begin, size_t& end) const {
  while (begin > 0 && text_[begin - 1] != U'\r') --begin;
  // A range ending just after a break does not reach into the next paragraph.
  if (end > begin && text_[end - 1] == U'\r') return;
  while (end < text_.size() && text_[end] != U'\r') ++end;
  if (end < text_.size()) ++end;  // the break belongs to its paragraph
}

void TextField::setTextFormat(const std::shared_ptr<TextFormat>& fmt, int beginIndex, int endIndex) {
  if (!fmt) throw nullParameter("format");
  size_t begin, end;
  if (!normalizeRange(beginIndex, endIndex, begin, end)) return;
  size_t pBegin = begin, pEnd = end;
  TextFormat paragraphOnly;
  // Alignment and leading belong to whole paragraphs, so they also go to the characters around the
  // range. Those get paragraphOnly, which carries just these two and leaves their font and color
  // alone.
  if (fmt->hasParagraphAttributes()) {
    expandToParagraphs(pBegin, pEnd);
    paragraphOnly.setAlign(fmt->align());
    paragraphOnly.setLeading(fmt->leading());
  }
  // Characters that shared a format keep sharing the new one.
  std::map<std::pair<const CharFormat*, bool>, FormatRef> made;
  for (size_t i = pBegin; i < pEnd; ++i) {
    bool inRange = i >= begin && i < end;
    // The key includes inRange because one old format can turn into two new ones, the full change
    // inside the range and the paragraph part outside.
    auto& slot = made[{formats_[i].get(), inRange}];
    if (!slot) {
      CharFormat f = *formats_[i];
      (inRange ? *fmt : paragraphOnly).applyTo(f);
      slot = std::make_shared<const CharFormat>(f);
    }
    formats_[i] = slot;
  }
  relayout();
}

std::shared_ptr<TextFormat> TextField::getTextFormat(int beginIndex, int endIndex) const {
  size_t begin, end;
  if (!normalizeRange(beginIndex, endIndex, begin, end)) return defaultTextFormat();
  // Starts from the first character's format and intersects it with the next one wherever the
  // pointer changes. Neighbors sharing a format are skipped, which is why the setters take care to
  // keep formats shared.
  auto result = TextFormat::fromCharFormat(*formats_[begin]);
  for (size_t i = begin + 1; i < end; ++i)
    if (formats_[i] != formats_[i - 1]) result->intersectWith(*formats_[i]);
  return result;
}

// Reports the first character's color, even when later ones differ.
uint32_t TextField::textColor() const { return text_.empty() ? default_.color : formats_[0]->color; }

void TextField::setTextColor(uint32_t c) {
  // Only the low 24 bits count: 0xFF112233 is stored as 0x112233.
  c &= 0xFFFFFF;
  // The default changes along with the characters, so text appended later has the same color.
  default_.color = c;
  std::map<const CharFormat*, FormatRef> made;
  for (auto& f : formats_) {
    // Each old format is copied once and its users share the copy. The pointer alone is the key
    // here, as the whole text changes alike.
    auto& slot = made[f.get()];
    if (!slot) {
      CharFormat copy = *f;
      copy.color = c;
      slot = std::make_shared<const CharFormat>(copy);
    }
    f = slot;
  }
  relayout();
}

// ---- Box ----

void TextField::setWidth(double w) {
  // Otherwise std::max below would turn the NaN into 0 and collapse the box.
  if (std::isnan(w)) return;
  double s = std::fabs(scaleX());
  // The width given is the one on display, while boxW_ is the width before scaling: 200 at a
  // scaleX of 2 or -2 stores 100. A scale of 0 cannot be divided by, so the value is taken as it
  // is.
  boxW_ = std::max(0.0, s > 0 ? w / s : w);
  relayout();
}

void TextField::setHeight(double h) {
  if (std::isnan(h)) return;
  double s = std::fabs(scaleY());
  // In an auto-size mode this does not last: relayout() sets the height from the text again.
  boxH_ = std::max(0.0, s > 0 ? h / s : h);
  relayout();
}

void TextField::setAutoSize(const std::string& v) {
  if (v != TextFieldAutoSize::NONE && v != TextFieldAutoSize::LEFT && v != TextFieldAutoSize::CENTER &&
      v != TextFieldAutoSize::RIGHT)
    throw badValue("autoSize");
  // Going back to "none" keeps the box at the size it was last fitted to, since relayout() then
  // leaves it alone.
  autoSize_ = v;
  relayout();
}

void TextField::setWordWrap(bool v) {
  wordWrap_ = v;
  relayout();
}

void TextField::setMultiline(bool v) {
  // The layout is not given this flag, so there is nothing to lay out again.
  multiline_ = v;
  noteChange();
}

void TextField::setBackground(bool v) {
  background_ = v;
  noteChange();
}

void TextField::setBackgroundColor(uint32_t c) {
  backgroundColor_ = c & 0xFFFFFF;
  noteChange();
}

void TextField::setBorder(bool v) {
  border_ = v;
  noteChange();
}

void TextField::setBorderColor(uint32_t c) {
  borderColor_ = c & 0xFFFFFF;
  noteChange();
}

// ---- Stored for scripts ----

void TextField::setSelectable(bool v) {
  selectable_ = v;
  noteChange();
}

void TextField::setType(const std::string& v) {
  // Checked before storing, so a rejected value leaves the old type in place.
  if (v != TextFieldType::DYNAMIC && v != TextFieldType::INPUT) throw badValue("type");
  type_ = v;
  noteChange();
}

void TextField::setEmbedFonts(bool v) {
  // TextLayout does not receive this setting, so the lines stay and only the change is noted.
  embedFonts_ = v;
  noteChange();
}

void TextField::setAntiAliasType(const std::string& v) {
  if (v != AntiAliasType::NORMAL && v != AntiAliasType::ADVANCED) throw badValue("antiAliasType");
  antiAliasType_ = v;
  noteChange();
}

}  // namespace flash::text
