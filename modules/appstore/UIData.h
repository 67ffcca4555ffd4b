#pragma once
// What the store window and its rows share: the row size in screen pixels
// for this screen and the pictures of the default icon and the badges.
// prepare() fills them before each opening of the window.

#include <cstdint>
#include <memory>

#include "modules/appstore/IconCache.h"
#include "platform/display/ImageDecoder.h"

namespace flash::display {
class BitmapData;
class DisplayObject;
}  // namespace flash::display

namespace quillhaven::modules::appstore {

struct UIData {
  // One row, in screen pixels; rows keep the 120 : 54 proportion of their drawing.
  static inline int itemWidth = 0;
  static inline int itemHeight = 0;
  // Rows side by side on one line of the list.
  static constexpr int columns = 2;
  static inline std::shared_ptr<flash::display::BitmapData> defaultIcon;
  static inline std::shared_ptr<flash::display::BitmapData> freeBadge;
  static inline std::shared_ptr<flash::display::BitmapData> saleBadge;

  // Game icons are decoded no larger than they are drawn, and a picture
  // whose header declares more than MAX_ICON_PIXELS is refused unread (the
  // default icon stays). Rows decode theirs to the card's icon; the store
  // logo and the start-page tiles within TILE_ICON_BOX pixels, enough for
  // the largest tile of the supported screens.
  // Every other picture from the store's server (the promotions, the
  // button's icon) is decoded the same way, within the box it is drawn in.
  static constexpr int64_t MAX_ICON_PIXELS = int64_t(2048) * 2048;
  static constexpr int TILE_ICON_BOX = 512;
  static flash::display::ImageDecoder::Limits iconLimits(int box) { return pictureLimits(box, box); }
  // For a box of width x height screen pixels (a side that is not a
  // positive number sets no box on that side).
  static flash::display::ImageDecoder::Limits pictureLimits(
      double width, double height, flash::display::ImageDecoder::Fit fit = flash::display::ImageDecoder::Fit::Cover);

  // The rows' decoded icons by address (rows come and go as the list scrolls).
  static inline IconCache icons;
  // The promotion panel's decoded pictures by address: the panel holds only
  // the picture on show and the next one, and finds a picture kept here when
  // its turn comes again.
  static inline IconCache promotions;

  static void prepare();
  // Forgets the pictures, the icons and the sizes (a fresh runtime, or a test).
  static void reset();

 private:
  static std::shared_ptr<flash::display::BitmapData> toBitmapData(const flash::display::DisplayObject* object);
};

}  // namespace quillhaven::modules::appstore
