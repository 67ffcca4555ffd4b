/*
 * Renders a display object into an oversized bitmap and swaps it into the target, whose own scale
 * is left for the caller to set.
 */
#include "shell/ui/TextPicture.h"

#include "platform/display/BitmapData.h"

namespace quillhaven::core {

void paintTextPicture(flash::display::Bitmap& target, const flash::display::DisplayObject& source, double width,
                      double height) {
  // The casts drop fractions: a width of 33.5 gives 100 pixels, not 100.5.
  auto data = std::make_shared<flash::display::BitmapData>(static_cast<int>(width * kTextRenderScale),
                                                           static_cast<int>(height * kTextRenderScale), true,
                                                           0x00000000);
  data->draw(source, flash::geom::Matrix{kTextRenderScale, 0, 0, kTextRenderScale, 0, 0}, true);
  // Frees the old pixels, so no other Bitmap may still share them.
  if (auto old = target.bitmapData()) old->dispose();
  target.setBitmapData(data);
  target.setSmoothing(true);
}

}  // namespace quillhaven::core
