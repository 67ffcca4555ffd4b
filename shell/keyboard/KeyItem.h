#pragma once
// One on-screen key: the library symbol named after the key, stretched to
// the key's size, that sends the key's KEY_DOWN when a finger touches it and
// its KEY_UP when that finger lifts or slides off (for the steering keys with
// the delayed release, possibly later; see KeyUpDelayManager). The events
// are dispatched on the key and bubble up to the stage.
//
// A key stays down while any finger that touched it is still on it; a
// finger that came onto the key from elsewhere does not release it.

#include <memory>
#include <set>
#include <string>

#include "platform/events/TouchEvent.h"
#include "shell/ui/SpriteBase.h"

namespace quillhaven::core {
class UIBase;
}

namespace quillhaven::core::keyboard {

class KeyItem : public SpriteBase {
  FLASH_CLASS()
 public:
  // `key` names a Keyboard constant (whose value is the key code) and the
  // library symbol that draws the key. A name that is no constant gives code
  // 0; a key that cannot be set up is made invisible, with code 0.
  explicit KeyItem(const std::string& key, bool delayedKeyUp = true);
  ~KeyItem() override;

  // Stretches the picture over the key's box.
  void relayout() override;
  int code() const { return _code; }
  std::string key() const { return _key; }
  // Whether lifting this key may be reported late.
  bool hasDelayedKeyUp() const { return delayedKeyUp; }

 private:
  void init();
  void onTouchBegin(flash::events::TouchEvent& event);
  void onTouchEnd(flash::events::TouchEvent& event);

  int _code = 0;
  bool delayedKeyUp = false;
  int pressTime = 0;  // getTimer() of the last touch
  std::shared_ptr<UIBase> ui;
  std::string _key;
  std::set<int> touches_;  // the touch points holding the key down
};

}  // namespace quillhaven::core::keyboard
