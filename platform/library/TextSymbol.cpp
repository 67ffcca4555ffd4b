/*
 * Builds a text field from a plain description of its look.
 */
#include "platform/library/TextSymbol.h"

#include "platform/text/TextField.h"

namespace flash::library {

display::DisplayObjectPtr createTextField(const TextFieldLook& look) {
  auto field = std::make_shared<text::TextField>();
  // Made anew on each call, so fields built from one look do not share a format.
  auto format = std::make_shared<text::TextFormat>(look.font, look.size, look.color, look.bold, look.italic);
  format->setAlign(look.align);
  field->setDefaultTextFormat(format);
  field->setWidth(look.width);
  field->setHeight(look.height);
  field->setMultiline(look.multiline);
  field->setWordWrap(look.wordWrap);
  field->setSelectable(look.selectable);
  field->setMouseEnabled(look.mouseEnabled);
  // Set last, once the default format and layout settings are in place.
  field->setText(look.text);
  return field;
}

}  // namespace flash::library
