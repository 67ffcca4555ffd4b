#pragma once
// The text fields that library timelines place.

#include <cstdint>
#include <string>

#include "platform/display/DisplayObject.h"

namespace flash::library {

struct TextFieldLook {
  double width = 100, height = 20;
  std::string font = "DejaVu Sans";
  double size = 12;
  uint32_t color = 0x000000;
  bool bold = false;
  bool italic = false;
  std::string align = "left";  // left, center or right
  bool multiline = false;
  bool wordWrap = false;
  bool selectable = false;
  // Off for static text (no instance name, not selectable): the pointer goes through it.
  bool mouseEnabled = false;
  std::string text;
};

// A new text field of that look and text.
display::DisplayObjectPtr createTextField(const TextFieldLook& look);

}  // namespace flash::library
