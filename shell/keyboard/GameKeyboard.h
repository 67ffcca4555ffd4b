#pragma once
// The on-screen key overlay: a block of keys at the bottom left and one at
// the bottom right of the screen, three to a row from the bottom up in the
// order added, an incomplete top row centred on its block. Sizes follow the
// device (GameInfo's densityScale and uiScale). Touches arrive as touch
// points from the overlay's construction on, so that several keys can be
// held at once.
//
// The game manager builds it when the game is first entered; the start-up
// hook lays it out again after it re-applies the stage's scale mode.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "shell/ui/SpriteBase.h"

namespace quillhaven::core::keyboard {

class KeyItem;

class GameKeyboard : public SpriteBase {
  FLASH_CLASS()
 public:
  // The name the overlay carries in the system container.
  static constexpr const char* NAME = "gameKeyboard";

  explicit GameKeyboard(bool delayedKeyUp = true);
  ~GameKeyboard() override;

  // Adds a key (the name of a Keyboard constant) to the left or right block;
  // the keys are laid out on the next frame.
  void addLeftKey(const std::string& key);
  void addRightKey(const std::string& key);
  // Places every key; only while the overlay is on the stage.
  void layoutKeys();

  const std::vector<std::shared_ptr<KeyItem>>& leftKeys() const { return _leftKeys; }
  const std::vector<std::shared_ptr<KeyItem>>& rightKeys() const { return _rightKeys; }

 private:
  void onKeyboardAddedToStage(flash::events::Event& event);
  std::shared_ptr<KeyItem> addKey(const std::string& key);
  // layoutKeys on the next frame, once however often it is asked for.
  void layoutLater();

  bool delayedKeyUp;
  std::vector<std::shared_ptr<KeyItem>> _leftKeys;
  std::vector<std::shared_ptr<KeyItem>> _rightKeys;
  flash::Value layoutFunction_;
};

// Plugs the overlay into the game manager and the start-up hook.
void installKeyboard();

}  // namespace quillhaven::core::keyboard
