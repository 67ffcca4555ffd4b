#pragma once
// What the store window and its rows share: the row size in screen pixels
// for this screen and the pictures of the default icon and the badges.
// prepare() fills them before each opening of the window.

#include <memory>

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

  static void prepare();
  // Forgets the pictures and sizes (a fresh runtime, or a test).
  static void reset();

 private:
  static std::shared_ptr<flash::display::BitmapData> toBitmapData(const flash::display::DisplayObject* object);
};

}  // namespace quillhaven::modules::appstore
