/*
 * Builds the window's parts once in init(), sizes them in relayout(), and animates the whole in
 * open() and close(). games_ fixes the order and length of the list, while rows_ maps an index in
 * games_ to the row object now showing it; showRowsInView() brings rows_ in line with the scroll
 * position. From open() until onCloseComplete() the scroll panel is a child of the window and an
 * exit-frame listener repeats that work, so rows follow a drag or fling without a scroll event.
 * Tween callbacks hold alive_ weakly, because they may come due after the window is gone.
 */
#include "modules/appstore/GameList.h"

#include <algorithm>
#include <cmath>

#include "modules/appstore/DataManager.h"
#include "modules/appstore/GameItem.h"
#include "modules/appstore/PromotPanel.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/tween/TweenLite.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"
#include "shell/GameUtils.h"
#include "shell/ui/ScrollDirection.h"
#include "shell/ui/ScrollPanel.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::modules::appstore {

using core::GameInfo;
using core::GameUtils;
using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using flash::tween::TweenLite;

namespace {
// Gives null while the resources are not loaded; the part is then built around a null symbol.
flash::display::DisplayObjectPtr symbol(const char* name) {
  auto& resources = core::GameResourceManager::instance();
  return resources.isLoaded() ? resources.getResource(name) : nullptr;
}

// The 100 x 100 size is arbitrary: relayout() stretches the shape, and a flat fill shows no
// distortion.
std::shared_ptr<flash::display::Shape> rectangle(uint32_t colour) {
  auto shape = std::make_shared<flash::display::Shape>();
  shape->graphics().beginFill(colour, 1);
  shape->graphics().drawRect(0, 0, 100, 100);
  shape->graphics().endFill();
  return shape;
}
}  // namespace

flash::ClassInfo& GameList::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameList>("com.quillhaven.modules.appstore::GameList", &SpriteBase::classInfo()).build();
  return ci;
}

GameList::GameList() { init(); }

// Marks the window dead first, so that a late tween callback does not call into it, then takes off
// the exit-frame listener that points here.
GameList::~GameList() {
  *alive_ = false;
  watchScrolling(false);
}

void GameList::init() {
  title = std::make_shared<core::UIBase>(symbol(core::GameResourceName::APP_STORE2_TITLE));
  title->setMouseEnabled(false);
  title->setMouseChildren(false);
  background = std::make_shared<core::UIBase>(rectangle(0xFFFFFF));
  // Decided once: promotions that arrive later add no panel, so the other methods test promotPanel
  // before using it.
  if (DataManager::instance().promots()) promotPanel = std::make_shared<PromotPanel>();
  listBackground = rectangle(0xF881B7);
  closeButton = std::make_shared<core::UIBase>(symbol(core::GameResourceName::APP_STORE2_CLOSE));
  scrollPanel = std::make_shared<core::ScrollPanel>();
  scrollPanel->setDirection(core::ScrollDirection::VERTICAL);
  listContent = std::make_shared<flash::display::Sprite>();
  // Names that replays reach the parts by.
  setName("appStoreWindow");
  title->setName("title");
  closeButton->setName("closeButton");
  scrollPanel->setName("scrollPanel");
  listContent->setName("listContent");
  if (promotPanel) promotPanel->setName("promotPanel");

  // Later children lie over earlier ones, so the white body goes in before the promotions and the
  // pink backdrop. The scroll panel is left to open().
  addChild(title);
  addChild(background);
  if (promotPanel) addChild(promotPanel);
  addChild(listBackground);
  addChild(closeButton);

  // Null games are skipped, so a row's index counts the kept games: from A, null, B the list holds
  // A at 0 and B at 1.
  if (const auto& games = DataManager::instance().games())
    for (const auto& game : *games)
      if (game) games_.push_back(game);
  // The whole list's extent, drawn clear: what the scroll panel measures and
  // scrolls, whichever rows exist.
  if (!games_.empty()) {
    // Rounds up to whole lines: with two columns, 7 games give (7 + 1) / 2 = 4 lines.
    const size_t lines = (games_.size() + UIData::columns - 1) / UIData::columns;
    const size_t across = std::min<size_t>(games_.size(), UIData::columns);
    auto& g = listContent->graphics();
    g.beginFill(0, 0);
    // One step fewer than there are lines or columns, plus one full item, so no gap trails the
    // last row. Four lines are 3 steps and an item high.
    g.drawRect(0, 0, static_cast<double>(across - 1) * stepX() + GameUtils::screenToStageWidth(UIData::itemWidth),
               static_cast<double>(lines - 1) * stepY() + GameUtils::screenToStageHeight(UIData::itemHeight));
    g.endFill();
  }
  scrollPanel->setContent(listContent);
  showRowsInView();
}

// An item and its gap are converted together; the gap is the same 5 scaled pixels that relayout()
// puts between the parts.
double GameList::stepX() const { return GameUtils::screenToStageWidth(UIData::itemWidth + 5 * GameInfo::densityScale); }

double GameList::stepY() const {
  return GameUtils::screenToStageHeight(UIData::itemHeight + 5 * GameInfo::densityScale);
}

// An index past the end of the list gives null as well. The caller shares ownership, so a row it
// holds outlives its removal from the list.
std::shared_ptr<GameItem> GameList::rowAt(size_t index) const {
  auto it = rows_.find(index);
  return it == rows_.end() ? nullptr : it->second;
}

// Works out the range of lines in view, drops rows outside it, then makes those missing inside it.
// Rows already in range are left alone, so calling this again without scrolling changes nothing.
// The early return matters: with no games the upper bound of the clamps below would be -1, under
// their lower bound.
void GameList::showRowsInView() {
  if (games_.empty()) return;
  // The part of the list the panel shows, in the list's own units; the
  // container may stand past either end while it is dragged or flung.
  const auto& container = scrollPanel->scrollContainer();
  // Scrolling down moves the container up, hence the minus sign: a container at -250 with the
  // content at 0 puts the top of the view at 250.
  const double top = -(container->y() + listContent->y());
  const double bottom = top + scrollPanel->height();
  const double step = stepY();
  const double lines = std::ceil(static_cast<double>(games_.size()) / UIData::columns);
  // With a step of 100, a view from 250 to 550 and 20 games in two columns, the lines are 2 - 1 =
  // 1 to 5 + 1 = 6, so games 2 to 13 get rows. Dragged past an end, the clamps still leave at
  // least one valid line.
  const double firstLine = std::clamp(std::floor(top / step) - 1, 0.0, lines - 1);
  const double lastLine = std::clamp(std::floor(bottom / step) + 1, firstLine, lines - 1);
  const size_t first = static_cast<size_t>(firstLine) * UIData::columns;
  const size_t end = std::min(games_.size(), static_cast<size_t>(lastLine + 1) * UIData::columns);

  // erase() returns the next entry, so the iterator moves on by itself after a removal and is
  // advanced by hand only for a kept row.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->first < first || it->first >= end) {
      if (it->second->parentRaw() == listContent.get()) listContent->removeChild(it->second);
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  for (size_t i = first; i < end; ++i) {
    if (rows_.count(i)) continue;
    auto row = std::make_shared<GameItem>();
    row->setName("game" + std::to_string(i));
    row->setData(games_[i]);
    row->setX(static_cast<double>(i % UIData::columns) * stepX());
    row->setY(static_cast<double>(i / UIData::columns) * step);
    // Sized now, not at the end of the frame: it is drawn this frame.
    row->relayout();
    listContent->addChild(row);
    // The pointer is moved into the map last, since addChild() above still needs it.
    rows_.emplace(i, std::move(row));
  }
}

// Does nothing when the state is unchanged, so repeated calls from open(), onCloseComplete() or
// the destructor neither add the listener twice nor remove it twice.
void GameList::watchScrolling(bool on) {
  if (on == watching_) return;
  watching_ = on;
  if (on)
    addEventListener(Event::EXIT_FRAME, Listener(this, &GameList::onExitFrame));
  else
    removeEventListener(Event::EXIT_FRAME, Listener(this, &GameList::onExitFrame));
}

void GameList::onExitFrame(Event&) { showRowsInView(); }

// Sizes run from the title downwards, since the body, the backdrop and the scroll panel take their
// measures from the part before. Centring comes last because it reads the finished title and body.
void GameList::relayout() {
  const double g = 5 * GameInfo::densityScale;
  const double gh = GameUtils::screenToStageWidth(g), gv = GameUtils::screenToStageHeight(g);
  title->setScreenWidth(5 * g + 2 * UIData::itemWidth);
  // Keeps the title at 270 to 40: a width of 540 gives a height of 80.
  title->setScreenHeight(title->screenWidth() / 270 * 40);
  closeButton->setScreenWidth(50 * GameInfo::densityScale);
  closeButton->setScreenHeight(50 * GameInfo::densityScale);
  closeButton->setX(title->width());
  closeButton->setY(title->height() / 40 * 14);

  const bool landscape = core::GameConfig::instance().aspectRatio == "landscape";
  // The share of the screen's height taken by title and body together. On a landscape screen 1000
  // high with promotions that is 850, so an 80 high title leaves 770 for the body.
  const double f = landscape ? (promotPanel ? 0.85 : 0.8) : (promotPanel ? 0.7 : 0.6);
  background->setScreenWidth(title->screenWidth());
  background->setScreenHeight(GameInfo::screenHeight() * f - title->screenHeight());
  background->setY(title->height());

  double top = background->y();
  if (promotPanel) {
    promotPanel->setY(top + gv);
    promotPanel->setX(gh);
    // Moves the list's start below the promotions by their height and the gap above them.
    top += gv + GameUtils::screenToStageHeight(UIData::itemHeight);
  }
  listBackground->setX(background->x() + gh);
  listBackground->setY(top + gv);
  listBackground->setWidth(background->width() - 2 * gh);
  // The bottom edge of the body, less the backdrop's own top and one gap. A body from 80 to 850
  // with the backdrop at 240 and a gap of 5 gives 605.
  listBackground->setHeight(background->y() + background->height() - listBackground->y() - gv);

  scrollPanel->setWidth(listBackground->width() - 2 * gh);
  scrollPanel->setHeight(listBackground->height() - 2 * gv);
  scrollPanel->setX(listBackground->x() + gh);
  scrollPanel->setY(listBackground->y() + gv);
  // The panel's height has just been set, and with it the range of lines in view.
  showRowsInView();

  setX(centredX());
  setY(centredY());
}

double GameList::centredX() const { return GameInfo::designWidth * 0.5 - title->width() * 0.5; }

// The body starts at the title's lower edge, so the window's height is the sum of both.
double GameList::centredY() const {
  return GameInfo::designHeight * 0.5 - (title->height() + background->height()) * 0.5;
}

// Lays the window out at its final place, notes that place, then shrinks it to a tenth at the
// stage's centre and tweens back. The targets must be read after relayout(), which sets the sizes
// they depend on.
void GameList::open() {
  addChild(scrollPanel);
  watchScrolling(true);
  if (promotPanel) promotPanel->setFetching(true);
  relayout();
  setVisible(true);
  closeButton->setVisible(false);
  const double x = centredX(), y = centredY();
  setScaleX(0.1);
  setScaleY(0.1);
  setAlpha(0);
  setX(GameInfo::designWidth * 0.5);
  setY(GameInfo::designHeight * 0.5);
  auto self = std::static_pointer_cast<flash::ScriptObject>(shared_from_this());
  // Stops a zoom-out still running, whose completion would otherwise hide the window that is now
  // opening.
  TweenLite::killTweensOf(self);
  std::weak_ptr<bool> alive = alive_;
  TweenLite::to(self, OPEN_SECONDS,
                Value::object({{"scaleX", Value(1)},
                               {"scaleY", Value(1)},
                               {"alpha", Value(1)},
                               {"x", Value(x)},
                               {"y", Value(y)},
                               {"onComplete", Value::function("onOpenComplete", [this, alive](const flash::ValueList&) {
                                  if (auto a = alive.lock(); a && *a) onOpenComplete();
                                  return Value();
                                })}}));
}

void GameList::onOpenComplete() { closeButton->setVisible(true); }

// Starts from the present scale and position, so it can interrupt an opening; the killed tween
// then does not reach onOpenComplete(). The window stays on stage until onCloseComplete().
void GameList::close() {
  auto self = std::static_pointer_cast<flash::ScriptObject>(shared_from_this());
  TweenLite::killTweensOf(self);
  std::weak_ptr<bool> alive = alive_;
  TweenLite::to(
      self, CLOSE_SECONDS,
      Value::object({{"scaleX", Value(0.1)},
                     {"scaleY", Value(0.1)},
                     {"alpha", Value(0)},
                     {"x", Value(GameInfo::designWidth * 0.5)},
                     {"y", Value(GameInfo::designHeight * 0.5)},
                     {"onComplete", Value::function("onCloseComplete", [this, alive](const flash::ValueList&) {
                        if (auto a = alive.lock(); a && *a) onCloseComplete();
                        return Value();
                      })}}));
}

void GameList::onCloseComplete() {
  setVisible(false);
  watchScrolling(false);
  if (promotPanel) promotPanel->setFetching(false);
  // The parent is checked first, so removal is skipped when the panel is not a child of this
  // window.
  if (scrollPanel->parentRaw() == this) removeChild(scrollPanel);
}

}  // namespace quillhaven::modules::appstore
