#pragma once
// A UIBase showing one line of text. The text is rendered once into a
// bitmap at three times its natural size and scaled as a bitmap after that;
// the owner sizes it, usually screen height first, then screen width as
// screen height x textWidth / textHeight to keep the proportions.

#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/text/TextFormat.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::core {

class TextBase : public UIBase {
  FLASH_CLASS()
 public:
  TextBase();
  ~TextBase() override;

  // Setting a different text renders it; an empty text keeps the last picture.
  const flash::Value& text() const { return _text; }
  void setText(const flash::Value& v);
  // Setting a format always re-renders (when there is a text). Null: grey
  // 0xDDDDDD Arial 12.
  std::shared_ptr<flash::text::TextFormat> textFormat() const { return _textFormat; }
  void setTextFormat(const std::shared_ptr<flash::text::TextFormat>& f);

  // Natural size of the last rendered text in pixels, margins included;
  // NaN until a non-empty text has been rendered.
  double textWidth() const { return _textWidth; }
  double textHeight() const { return _textHeight; }

 protected:
  std::shared_ptr<flash::display::Bitmap> bitmap;

 private:
  void build();

  flash::Value _text = flash::Value::null();
  std::shared_ptr<flash::text::TextFormat> _textFormat;
  double _textWidth = NaN;
  double _textHeight = NaN;
};

}  // namespace quillhaven::core
