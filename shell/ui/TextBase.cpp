/*
 * Renders a text into the bitmap that the base class shows, and measures it. Setting a text or a
 * format leads to build(), which lays out a temporary field, records its size with margins, paints
 * it and requests a layout. A null or empty text stops build() early, leaving picture and size as
 * they were.
 */
#include "shell/ui/TextBase.h"

#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "shell/ui/TextPicture.h"

namespace quillhaven::core {

using flash::display::Bitmap;
using flash::display::BitmapData;
using flash::text::TextField;
using flash::text::TextFormat;

namespace {
std::shared_ptr<Bitmap> emptyPicture() {
  return std::make_shared<Bitmap>(nullptr, flash::display::PixelSnapping::AUTO, false);
}
}  // namespace

flash::ClassInfo& TextBase::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<TextBase>("com.quillhaven.core.ui::TextBase", &UIBase::classInfo())
                                   .prop("text", &TextBase::text, &TextBase::setText)
                                   .prop("textFormat", &TextBase::textFormat, &TextBase::setTextFormat)
                                   .prop("textWidth", &TextBase::textWidth)
                                   .prop("textHeight", &TextBase::textHeight)
                                   .build();
  return ci;
}

// The picture has to exist before the base constructor runs; the cast back from _ui relies on
// emptyPicture() making a Bitmap.
TextBase::TextBase() : UIBase(emptyPicture()) { bitmap = std::static_pointer_cast<Bitmap>(_ui); }

TextBase::~TextBase() = default;

void TextBase::setText(const flash::Value& v) {
  if (v.strictEquals(_text)) return;
  _text = v;
  build();
}

void TextBase::setTextFormat(const std::shared_ptr<TextFormat>& f) {
  // No comparison here, so a format object changed in place can be set again to take effect.
  _textFormat = f;
  build();
}

void TextBase::build() {
  if (_text.isNullish()) return;
  const std::string text = _text.toString();
  if (text.empty()) return;

  auto field = std::make_shared<TextField>();
  field->setDefaultTextFormat(_textFormat ? _textFormat : std::make_shared<TextFormat>("Arial", 12, 0xDDDDDD));
  field->setAutoSize(flash::text::TextFieldAutoSize::LEFT);
  field->setText(text);
  field->setX(3);
  field->setY(0);
  auto holder = std::make_shared<flash::display::Sprite>();
  holder->addChild(field);

  // Adds 3 pixels on each side of the text: 40 by 14 is recorded as 46 by 16.
  _textWidth = field->textWidth() + 6;
  _textHeight = field->textHeight() + 2;

  paintTextPicture(*bitmap, *holder, _textWidth, _textHeight);
  invalidate();
}

}  // namespace quillhaven::core
