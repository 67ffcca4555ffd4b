/*
 * Builds, places and removes the parts of a loading display. show() creates whichever of the
 * dimming layer, panel and label are missing and lays out the label against the panel;
 * hideLoading() removes and forgets them, so the next show() starts afresh with the current screen
 * values. Both reach the display tree only through the replaceable container().
 */
#include "shell/ui/Loading.h"

#include "platform/display/Stage.h"
#include "platform/text/TextFormat.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"
#include "shell/ui/TextBase.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::core {

Loading& Loading::instance() {
  static Loading loading;
  return loading;
}

LoadingContainer Loading::stageContainer() {
  return {[](const flash::display::DisplayObjectPtr& child) {
            // The stage is looked up at each call, so this container may be made before there is a
            // stage.
            if (GameInfo::stage) GameInfo::stage->addChild(child);
          },
          [](const flash::display::DisplayObjectPtr& child) {
            // The null test matters for a child without a parent: with no stage either, the two
            // null pointers would compare equal.
            if (child->parentRaw() == GameInfo::stage.get() && GameInfo::stage) GameInfo::stage->removeChild(child);
          }};
}

LoadingContainer& Loading::container() {
  static LoadingContainer c = stageContainer();
  return c;
}

void Loading::setContainer(LoadingContainer c) { container() = std::move(c); }

void Loading::show(const flash::Value& text, bool modal) {
  auto& ui = container();
  if (modal && !modalLayer) {
    modalLayer = std::make_shared<flash::display::Sprite>();
    modalLayer->graphics().beginFill(0x000000, 0.3);
    // Drawn before it is sized, because setting width and height scales what is drawn; an empty
    // sprite has nothing to scale.
    modalLayer->graphics().drawRect(0, 0, 100, 100);
    modalLayer->graphics().endFill();
    modalLayer->setWidth(GameInfo::designWidth);
    modalLayer->setHeight(GameInfo::designHeight);
    ui.addChild(modalLayer);
  }

  if (!panel) {
    panel = std::make_shared<UIBase>(GameResourceManager::instance().getResource(GameResourceName::LOADING_PANEL));
    panel->setScreenWidth(GameInfo::densityScale * 250 * GameInfo::uiScale);
    panel->setScreenHeight(GameInfo::densityScale * 200 * GameInfo::uiScale);
    panel->setScreenX(GameInfo::screenWidth() * 0.5 - panel->screenWidth() * 0.5);
    // Two thirds of the panel lie above the middle of the screen: with a screen height of 900 and
    // a panel height of 300, y is 450 - 200 = 250.
    panel->setScreenY(GameInfo::screenHeight() * 0.5 - panel->screenHeight() * 2 / 3);
  }
  // Added again at each call, as is the label, so that on the stage both come to lie above a
  // dimming layer created by a later modal call.
  ui.addChild(panel);

  if (!label) {
    label = std::make_shared<TextBase>();
    label->setTextFormat(std::make_shared<flash::text::TextFormat>("Arial", 16, 0x333333));
  }
  label->setText(text);
  label->setScreenHeight(20);
  // Keeps the text's proportions at the fixed height: a text measuring 160 by 16 becomes 200 wide
  // at height 20.
  label->setScreenWidth(label->screenHeight() * label->textWidth() / label->textHeight());
  label->setScreenX(panel->screenX() + panel->screenWidth() * 0.5 - label->screenWidth() * 0.5);
  label->setScreenY(panel->screenY() + panel->screenHeight() * 0.5 - label->screenHeight() * 0.5 - 10);
  ui.addChild(label);
}

void Loading::hideLoading() {
  auto& ui = container();
  if (modalLayer) {
    ui.removeChild(modalLayer);
    modalLayer = nullptr;
  }
  if (panel) {
    ui.removeChild(panel);
    panel = nullptr;
  }
  if (label) {
    ui.removeChild(label);
    label = nullptr;
  }
}

}  // namespace quillhaven::core
