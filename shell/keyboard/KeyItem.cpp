/*
 * Turns touches on one key's picture into synthetic keyboard events. The constructor looks up the
 * key code and builds the picture, and the touch handlers keep the set of fingers on the key: each
 * new finger sends KEY_DOWN, and the last one to go releases the key. The release is sent at once
 * or, for a steering key held long enough, handed to KeyUpDelayManager.
 */
#include "shell/keyboard/KeyItem.h"

#include <algorithm>
#include <iterator>

#include "platform/display/MovieClip.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameResourceManager.h"
#include "shell/keyboard/KeyUpDelayManager.h"
#include "shell/keyboard/SyntheticKey.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::core::keyboard {

using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::TouchEvent;

namespace {
constexpr int kTouchPriority = 100;

bool steers(int code) {
  const auto* end = std::end(KeyUpDelayManager::oppositeKeys);
  return std::find(std::begin(KeyUpDelayManager::oppositeKeys), end, static_cast<unsigned>(code)) != end;
}

// The library's picture of a key. The library hands out one object per
// name; a second key of the same name gets a copy of it.
flash::display::DisplayObjectPtr pictureOf(const std::string& key) {
  auto picture = GameResourceManager::instance().getResource(key);
  if (!picture) return nullptr;
  auto holder = picture->parentRaw();
  // A picture in use sits in a UIBase inside a KeyItem, so its grandparent tells whether another
  // key has it.
  const bool taken = holder && dynamic_cast<KeyItem*>(holder->parentRaw());
  if (!taken) return picture;
  auto clip = std::dynamic_pointer_cast<flash::display::MovieClip>(picture);
  // Only a clip with a timeline can be copied; otherwise the second key gets no picture.
  if (!clip || !clip->timeline()) return nullptr;
  return std::make_shared<flash::display::MovieClip>(clip->timeline());
}
}  // namespace

flash::ClassInfo& KeyItem::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<KeyItem>("com.quillhaven.core.keyboard::KeyItem", &SpriteBase::classInfo())
          .prop("code", &KeyItem::code)
          .prop("key", &KeyItem::key)
          .build();
  return ci;
}

KeyItem::KeyItem(const std::string& key, bool delayedKeyUp) : _key(key) {
  setName(key);
  // An exception while building leaves a hidden key with code 0 instead of escaping the
  // constructor.
  try {
    _code = static_cast<int>(flash::ui::Keyboard::codeOf(key).value_or(0));
    // The delay needs both the caller's wish and a code listed in oppositeKeys.
    this->delayedKeyUp = delayedKeyUp && steers(_code);
    init();
  } catch (...) {
    _code = 0;
    setVisible(false);
  }
}

KeyItem::~KeyItem() = default;

void KeyItem::init() {
  ui = std::make_shared<UIBase>(pictureOf(_key));
  addChild(ui);
  addEventListener(TouchEvent::TOUCH_BEGIN, Listener(this, &KeyItem::onTouchBegin), false, kTouchPriority);
  addEventListener(TouchEvent::TOUCH_END, Listener(this, &KeyItem::onTouchEnd), false, kTouchPriority);
  addEventListener(TouchEvent::TOUCH_OUT, Listener(this, &KeyItem::onTouchEnd), false, kTouchPriority);
}

void KeyItem::relayout() {
  // The size may be set on a key whose init() failed before ui was made.
  if (!ui) return;
  ui->setWidth(_width);
  ui->setHeight(_height);
  ui->setX(_width * 0.5);
  ui->setY(_height * 0.5);
}

void KeyItem::onTouchBegin(TouchEvent& event) {
  touches_.insert(event.touchPointID);
  auto self = sharedAs<KeyItem>();
  if (delayedKeyUp) KeyUpDelayManager::notifyKeyDown(self);
  sendSyntheticKey(*this, KeyboardEvent::KEY_DOWN, static_cast<unsigned>(_code));
  // Each further finger restarts this time, so the hold is measured from the latest touch.
  pressTime = flash::utils::getTimer();
}

void KeyItem::onTouchEnd(TouchEvent& event) {
  // Only the lifting of the last finger that touched the key releases it.
  if (touches_.erase(event.touchPointID) == 0 || !touches_.empty()) return;
  if (delayedKeyUp && flash::utils::getTimer() - pressTime > KeyUpDelayManager::SHORT_KEY_DELAY) {
    KeyUpDelayManager::delayKeyUp(sharedAs<KeyItem>());
    return;
  }
  sendSyntheticKey(*this, KeyboardEvent::KEY_UP, static_cast<unsigned>(_code));
}

}  // namespace quillhaven::core::keyboard
