#pragma once
// The system pointer: shown or hidden over the window.

namespace flash::ui {

class Mouse {
 public:
  static void show() { visible_ = true; }
  static void hide() { visible_ = false; }
  static bool visible() { return visible_; }

 private:
  static inline bool visible_ = true;
};

}  // namespace flash::ui
