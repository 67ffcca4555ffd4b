/*
 * Adds three input switches to a display object, which start with mouse input on and double click
 * and tab off; a setter only stores its value and tells nobody.
 */
#pragma once

#include "platform/display/DisplayObject.h"

namespace flash::display {

class InteractiveObject : public DisplayObject {
  FLASH_CLASS()
 public:
  bool mouseEnabled() const { return mouseEnabled_; }
  void setMouseEnabled(bool v) { mouseEnabled_ = v; }
  bool doubleClickEnabled() const { return doubleClickEnabled_; }
  void setDoubleClickEnabled(bool v) { doubleClickEnabled_ = v; }
  bool tabEnabled() const { return tabEnabled_; }
  void setTabEnabled(bool v) { tabEnabled_ = v; }

 private:
  bool mouseEnabled_ = true;
  bool doubleClickEnabled_ = false;
  bool tabEnabled_ = false;
};

}  // namespace flash::display
