/*
 * Builds the on-screen keys and places them in two blocks at the lower corners of the screen.
 * Adding a key or reaching the stage only asks for a layout through CallLater; layoutKeys() then
 * sizes and places both blocks in screen pixels and applies those values to the stage as it is
 * shown now. installKeyboard() supplies the two hooks: one builds an overlay and remembers it, the
 * other lays out the remembered one.
 */
#include "shell/keyboard/GameKeyboard.h"

#include "platform/display/Stage.h"
#include "platform/system/Multitouch.h"
#include "shell/CallLater.h"
#include "shell/GameInfo.h"
#include "shell/GameSystemManager.h"
#include "shell/ShellStart.h"
#include "shell/ShellWiring.h"
#include "shell/keyboard/KeyItem.h"
#include "shell/keyboard/KeyUpDelayManager.h"

namespace quillhaven::core::keyboard {

using flash::events::Event;
using flash::events::Listener;

namespace {
constexpr int kColumns = 3;
constexpr double kKeySize = 75;
constexpr double kSpacing = 5;  // margins and gaps, before the density

// Held weakly, so the layout hook does nothing once the overlay is gone.
std::weak_ptr<GameKeyboard>& current() {
  static std::weak_ptr<GameKeyboard> keyboard;
  return keyboard;
}

struct Block {
  double keyWidth, keyHeight, step;  // step: key width and one gap
};

// Rows of three from the bottom up; an incomplete top row is moved by half
// the missing keys' room so that it sits centred on the block.
void placeBlock(const std::vector<std::shared_ptr<KeyItem>>& keys, double keySize, bool fromRight) {
  const size_t n = keys.size();
  const double margin = GameInfo::densityScale * kSpacing, gap = margin;
  for (size_t i = 0; i < n; ++i) {
    auto& key = keys[i];
    key->setScreenWidth(keySize);
    key->setScreenHeight(keySize);
    const size_t column = i % kColumns, row = i / kColumns + 1;
    const double step = gap + key->screenWidth();
    // With 5 keys, n / kColumns is 1, so the two keys of row 2 move by (3 - 2) * step * 0.5, half
    // a step; with 6 it is 2 and no row moves.
    const double shift = row > n / kColumns ? (kColumns - n % kColumns) * step * 0.5 : 0;
    // From the right, column 0 lies at the screen's edge, so the first key added is the rightmost
    // and the shift goes left.
    if (fromRight)
      key->setScreenX(GameInfo::screenWidth() - margin - column * step - key->screenWidth() - shift);
    else
      key->setScreenX(margin + column * step + shift);
    key->setScreenY(GameInfo::screenHeight() - margin - row * (gap + key->screenHeight()));
  }
}
}  // namespace

flash::ClassInfo& GameKeyboard::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameKeyboard>("com.quillhaven.core.keyboard::GameKeyboard", &SpriteBase::classInfo())
          .method("layoutKeys", &GameKeyboard::layoutKeys)
          .build();
  return ci;
}

GameKeyboard::GameKeyboard(bool delayedKeyUp) : delayedKeyUp(delayedKeyUp) {
  setName(NAME);
  flash::ui::Multitouch::setInputMode(flash::ui::MultitouchInputMode::TOUCH_POINT);
  addEventListener(Event::ADDED_TO_STAGE, Listener(this, &GameKeyboard::onKeyboardAddedToStage));
}

GameKeyboard::~GameKeyboard() = default;

std::shared_ptr<KeyItem> GameKeyboard::addKey(const std::string& key) {
  auto item = std::make_shared<KeyItem>(key, delayedKeyUp);
  addChild(item);
  layoutLater();
  return item;
}

void GameKeyboard::addLeftKey(const std::string& key) { _leftKeys.push_back(addKey(key)); }

void GameKeyboard::addRightKey(const std::string& key) { _rightKeys.push_back(addKey(key)); }

void GameKeyboard::layoutLater() {
  if (layoutFunction_.isUndefined()) {
    // A strong pointer here would make the overlay own itself through layoutFunction_. The
    // function is made once and kept, so that repeated requests hand callOnce the same value.
    std::weak_ptr<GameKeyboard> self = sharedAs<GameKeyboard>();
    layoutFunction_ = flash::Value::function("layoutKeys", [self](const flash::ValueList&) {
      if (auto keyboard = self.lock()) keyboard->layoutKeys();
      return flash::Value();
    });
  }
  CallLater::instance().callOnce(layoutFunction_);
}

void GameKeyboard::onKeyboardAddedToStage(Event&) {
  removeEventListener(Event::ADDED_TO_STAGE, Listener(this, &GameKeyboard::onKeyboardAddedToStage));
  layoutLater();
}

void GameKeyboard::layoutKeys() {
  // Keys added before the overlay is on the stage ask for a layout too; if it comes too early it
  // ends here, and onKeyboardAddedToStage() asks again.
  if (!stage()) return;
  setScreenY(0);
  setScreenX(0);
  // Cut to a whole number before the density is applied: a uiScale of 1.25 gives 93.75, so 93, and
  // 186 at density 2.
  const double size = flash::doubleToInt32(GameInfo::uiScale * kKeySize);
  const double density = GameInfo::densityScale;
  placeBlock(_leftKeys, size * density, false);
  // One or two right keys are drawn a tenth larger; from three on they match the left block.
  placeBlock(_rightKeys, _rightKeys.size() < kColumns ? size * 1.1 * density : size * density, true);
  // Laid out again after the stage's scale mode or alignment changed, the
  // same screen values land elsewhere on the stage: apply them anew.
  reapplyScreenValues();
  for (auto* block : {&_leftKeys, &_rightKeys})
    for (auto& key : *block) key->reapplyScreenValues();
}

void installKeyboard() {
  ShellHooks::createKeyboard = [](const std::vector<std::string>& left, const std::vector<std::string>& right,
                                  bool delayedKeyUp) -> std::shared_ptr<flash::display::DisplayObject> {
    KeyUpDelayManager::reset();
    auto keyboard = std::make_shared<GameKeyboard>(delayedKeyUp);
    for (auto& key : left) keyboard->addLeftKey(key);
    for (auto& key : right) keyboard->addRightKey(key);
    // Without a system container the overlay is still returned, but layoutKeys() has no effect
    // until it is put on a stage.
    if (auto system = GameSystemManager::instance()) system->addChild(keyboard);
    current() = keyboard;
    return keyboard;
  };
  ShellStart::layoutKeys = [] {
    if (auto keyboard = current().lock()) keyboard->layoutKeys();
  };
}

}  // namespace quillhaven::core::keyboard
