#pragma once
// The store window: the title bar with its close button, the white body,
// the promotion panel (when the store data has promotions) and the pink
// backdrop of the scrolling list of games in two columns. open() and close()
// zoom it in from and out to the stage's centre; the close button shows only
// once the window is fully open. The list is built once, from the games the
// data manager had then.

#include <memory>
#include <string>

#include "shell/ui/SpriteBase.h"

namespace flash::display {
class Shape;
class Sprite;
}  // namespace flash::display

namespace quillhaven::core {
class ScrollPanel;
class UIBase;
}  // namespace quillhaven::core

namespace quillhaven::modules::appstore {

class PromotPanel;

class GameList : public core::SpriteBase {
  FLASH_CLASS()
 public:
  static constexpr double OPEN_SECONDS = 0.6;
  static constexpr double CLOSE_SECONDS = 0.4;

  GameList();
  ~GameList() override;

  void relayout() override;
  void open();
  void close();

  std::shared_ptr<core::UIBase> closeButton;

  // The parts, for tests and tools.
  const std::shared_ptr<core::UIBase>& titleView() const { return title; }
  const std::shared_ptr<PromotPanel>& promotions() const { return promotPanel; }
  const std::shared_ptr<flash::display::Shape>& listBackdrop() const { return listBackground; }
  const std::shared_ptr<core::ScrollPanel>& scroller() const { return scrollPanel; }
  const std::shared_ptr<flash::display::Sprite>& list() const { return listContent; }

 private:
  void init();
  void onOpenComplete();
  void onCloseComplete();
  double centredX() const;
  double centredY() const;

  std::shared_ptr<core::UIBase> title;
  std::shared_ptr<core::UIBase> background;
  std::shared_ptr<PromotPanel> promotPanel;
  std::shared_ptr<flash::display::Shape> listBackground;
  std::shared_ptr<core::ScrollPanel> scrollPanel;
  std::shared_ptr<flash::display::Sprite> listContent;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillhaven::modules::appstore
