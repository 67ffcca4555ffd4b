/*
 * Exposes the nullable attributes of a text format to scripts and converts between such partly set
 * formats and the fully resolved CharFormat of a character. Script values enter through the
 * property setters and are held as optionals, where an empty one means the attribute is unset.
 * applyTo overlays the set ones on a character, while fromCharFormat goes the other way. Taking
 * fromCharFormat of one character and calling intersectWith for each further one leaves the
 * attributes they all share.
 */
#include "platform/text/TextFormat.h"

namespace flash::text {

namespace {

// A nullable attribute by name: null or undefined unsets it.
template <class T>
PropertyInfo optionalProperty(std::optional<T> (*get)(const TextFormat&),
                              void (*set)(TextFormat&, std::optional<T>)) {
  // The accessors capture plain function pointers by value, so they stay valid after this function
  // returns. Callers have to name T, because it cannot be deduced from the lambdas they pass.
  PropertyInfo p;
  // The cast is unchecked, so the getter and setter may only run on an object that really is a
  // TextFormat.
  p.get = [get](ScriptObject& o) -> Value {
    auto v = get(static_cast<TextFormat&>(o));
    return v ? ValueTraits<T>::to(*v) : Value::null();
  };
  p.set = [set](ScriptObject& o, const Value& v) {
    std::optional<T> value;
    // A nullish value skips the conversion and leaves `value` empty, which keeps null distinct
    // from 0, false or an empty string.
    if (!v.isNullish()) value = ValueTraits<T>::from(v);
    set(static_cast<TextFormat&>(o), value);
  };
  return p;
}

}  // namespace

ClassInfo& TextFormat::classInfo() {
  using F = TextFormat;
  // Built once, on the first call. The initialiser calls the base class's classInfo(), so the base
  // entry exists first whatever order other statics start in.
  static ClassInfo ci =
      ClassBuilder<TextFormat>("flash.text::TextFormat", &ScriptObject::classInfo())
          .property("font", optionalProperty<std::string>([](const F& f) { return f.font(); },
                                                          [](F& f, std::optional<std::string> v) { f.setFont(v); }))
          .property("size", optionalProperty<double>([](const F& f) { return f.size(); },
                                                     [](F& f, std::optional<double> v) { f.setSize(v); }))
          .property("color", optionalProperty<unsigned>(
                                 [](const F& f) -> std::optional<unsigned> { return f.color(); },
                                 [](F& f, std::optional<unsigned> v) { f.setColor(v); }))
          .property("bold", optionalProperty<bool>([](const F& f) { return f.bold(); },
                                                   [](F& f, std::optional<bool> v) { f.setBold(v); }))
          .property("italic", optionalProperty<bool>([](const F& f) { return f.italic(); },
                                                     [](F& f, std::optional<bool> v) { f.setItalic(v); }))
          .property("underline", optionalProperty<bool>([](const F& f) { return f.underline(); },
                                                        [](F& f, std::optional<bool> v) { f.setUnderline(v); }))
          .property("align", optionalProperty<std::string>([](const F& f) { return f.align(); },
                                                           [](F& f, std::optional<std::string> v) { f.setAlign(v); }))
          .property("leading", optionalProperty<double>([](const F& f) { return f.leading(); },
                                                        [](F& f, std::optional<double> v) { f.setLeading(v); }))
          .property("letterSpacing",
                    optionalProperty<double>([](const F& f) { return f.letterSpacing(); },
                                             [](F& f, std::optional<double> v) { f.setLetterSpacing(v); }))
          .property("kerning", optionalProperty<bool>([](const F& f) { return f.kerning(); },
                                                      [](F& f, std::optional<bool> v) { f.setKerning(v); }))
          .build();
  return ci;
}

// Align, leading, letterSpacing and kerning have no argument here and start out unset.
TextFormat::TextFormat(std::optional<std::string> font, std::optional<double> size, std::optional<uint32_t> color,
                       std::optional<bool> bold, std::optional<bool> italic, std::optional<bool> underline)
    : font_(std::move(font)), size_(size), color_(color), bold_(bold), italic_(italic), underline_(underline) {}

std::shared_ptr<TextFormat> TextFormat::fromCharFormat(const CharFormat& f) {
  auto t = std::make_shared<TextFormat>(f.font, f.size, f.color, f.bold, f.italic, f.underline);
  // The constructor covers six of the ten attributes. The other four are written straight to the
  // members, so align is copied as it stands, without the check in setAlign.
  t->align_ = f.align;
  t->leading_ = f.leading;
  t->letterSpacing_ = f.letterSpacing;
  t->kerning_ = f.kerning;
  return t;
}

void TextFormat::setAlign(std::optional<std::string> v) {
  if (v) {
    // The aliases are rewritten before the check, which does not list them, so "start" is stored
    // and read back as "left". Comparison is case-sensitive: "Left" throws.
    if (*v == TextFormatAlign::START) v = TextFormatAlign::LEFT;
    if (*v == TextFormatAlign::END) v = TextFormatAlign::RIGHT;
    if (*v != TextFormatAlign::LEFT && *v != TextFormatAlign::CENTER && *v != TextFormatAlign::RIGHT &&
        *v != TextFormatAlign::JUSTIFY)
      throw ArgumentError("Error #2008: Parameter align must be one of the accepted values.", 2008);
  }
  // Reached only with an accepted value or none, so a rejected one leaves the earlier alignment in
  // place.
  align_ = std::move(v);
}

void TextFormat::applyTo(CharFormat& f) const {
  if (font_) f.font = *font_;
  if (size_) f.size = *size_;
  // Only the low 24 bits reach the character: 0xFF3366CC becomes 0x3366CC. setColor stores the
  // value unmasked, so the format itself still reports the full number.
  if (color_) f.color = *color_ & 0xFFFFFF;
  if (bold_) f.bold = *bold_;
  if (italic_) f.italic = *italic_;
  if (underline_) f.underline = *underline_;
  if (align_) f.align = *align_;
  if (leading_) f.leading = *leading_;
  if (letterSpacing_) f.letterSpacing = *letterSpacing_;
  if (kerning_) f.kerning = *kerning_;
}

void TextFormat::intersectWith(const CharFormat& f) {
  // An attribute already unset stays so, which makes the result independent of the order in which
  // characters are compared. If the format has size 12 and bold set, a character of size 12 that
  // is not bold keeps the size and unsets bold.
  auto keep = [](auto& mine, const auto& theirs) {
    if (mine && *mine != theirs) mine.reset();
  };
  keep(font_, f.font);
  keep(size_, f.size);
  keep(color_, f.color);
  keep(bold_, f.bold);
  keep(italic_, f.italic);
  keep(underline_, f.underline);
  keep(align_, f.align);
  keep(leading_, f.leading);
  keep(letterSpacing_, f.letterSpacing);
  keep(kerning_, f.kerning);
}

}  // namespace flash::text
