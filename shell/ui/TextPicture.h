#pragma once
// Shell texts are drawn once into a bitmap at three times their size and
// then scaled as bitmaps.

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObject.h"

namespace quillhaven::core {

inline constexpr double kTextRenderScale = 3;

// Draws `source` (width x height in its own units) into a new transparent
// bitmap at three times that size and shows it in `target`, releasing the
// picture it showed before.
void paintTextPicture(flash::display::Bitmap& target, const flash::display::DisplayObject& source, double width,
                      double height);

}  // namespace quillhaven::core
