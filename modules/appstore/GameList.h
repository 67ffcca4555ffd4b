#pragma once
// The store window: the title bar with its close button, the white body,
// the promotion panel (when the store data has promotions) and the pink
// backdrop of the scrolling list of games in two columns. open() and close()
// zoom it in from and out to the stage's centre; the close button shows only
// once the window is fully open. The list is laid out once, from the games
// the data manager had then.
//
// Only the rows in view, and a line above and below, exist: a row is made
// (named "game" and its index) as it scrolls into view and dropped once it
// has left it, so a list of thousands of games holds a screenful of rows.
// The list keeps its whole length for the scroll panel all the same.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/appstore/GameItemModel.h"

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

class GameItem;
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
  // The row of game `index` when it exists (in view), else null.
  std::shared_ptr<GameItem> rowAt(size_t index) const;
  // Games in the list, rows made or not.
  size_t gameCount() const { return games_.size(); }
  // Makes the rows now in view and drops the others (also done every frame
  // while the window is open).
  void showRowsInView();

 private:
  void init();
  void onOpenComplete();
  void onCloseComplete();
  double centredX() const;
  double centredY() const;
  void onExitFrame(flash::events::Event& e);
  void watchScrolling(bool on);
  // One step between rows, in stage units.
  double stepX() const;
  double stepY() const;

  std::shared_ptr<core::UIBase> title;
  std::shared_ptr<core::UIBase> background;
  std::shared_ptr<PromotPanel> promotPanel;
  std::shared_ptr<flash::display::Shape> listBackground;
  std::shared_ptr<core::ScrollPanel> scrollPanel;
  std::shared_ptr<flash::display::Sprite> listContent;
  std::vector<GameItemPtr> games_;
  std::map<size_t, std::shared_ptr<GameItem>> rows_;
  bool watching_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillhaven::modules::appstore
