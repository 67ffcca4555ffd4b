/*
 * Builds a card from a library resource and cycles store game icons through it. Construction runs
 * build(), which calls onDataReady() directly; that either subscribes to the shared data manager
 * and waits, or makes the loaders and starts a repeating timer. A tick fades the current icon out,
 * and the end of that fade removes it, advances iconIndex and fades the next one in. The timer and
 * fade-out callbacks hold a weak reference to alive_, so they do nothing once the object is gone.
 */
#include "modules/appstore/AppStoreLogo.h"

#include "modules/appstore/DataEvent.h"
#include "modules/appstore/DataManager.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Loader.h"
#include "platform/net/URLRequest.h"
#include "platform/tween/TweenLite.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"
#include "shell/TimerUtil.h"

namespace quillhaven::modules::appstore {

using flash::Value;
using flash::display::Loader;
using flash::events::Event;
using flash::events::Listener;
using flash::tween::TweenLite;

flash::ClassInfo& AppStoreLogo::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AppStoreLogo>("com.quillhaven.modules.appstore::AppStoreLogo", &Sprite::classInfo())
          .prop("shownIndex", &AppStoreLogo::shownIndex)
          .build();
  return ci;
}

AppStoreLogo::AppStoreLogo() {
  setName("appStoreLogo");
  build();
}

AppStoreLogo::~AppStoreLogo() {
  *alive_ = false;
  if (auto data = data_.lock())
    data->removeEventListener(DataEvent::DATA_READY, Listener(this, &AppStoreLogo::onDataReady));
  // loaders() and shownIcon() hand out shared loaders, so one can outlive this object; unhooking
  // keeps a late INIT from reaching a destroyed listener.
  for (const auto& loader : iconLoaders)
    loader->contentLoaderInfo()->removeEventListener(Event::INIT, Listener(this, &AppStoreLogo::onIconLoaded));
}

void AppStoreLogo::build() {
  auto& resources = core::GameResourceManager::instance();
  ui = resources.isLoaded() ? resources.getResource(core::GameResourceName::APP_STORE2_MORE_APP) : nullptr;
  // A library that is not loaded yet, or has no such card, makes the constructor throw.
  if (!ui) throw flash::nullReferenceError();
  ui->setY(0);
  ui->setX(0);
  addChild(ui);
  if (auto card = std::dynamic_pointer_cast<flash::display::DisplayObjectContainer>(ui))
    iconBorder = card->getChildByName("iconBorder_mc");
  onDataReady(nullptr);
}

// Runs with null from build() and again from the event. Removing the listener first keeps it from
// being registered twice, and data_ is set just while waiting, which is what the destructor
// checks.
void AppStoreLogo::onDataReady(Event*) {
  auto data = DataManager::sharedInstance();
  data->removeEventListener(DataEvent::DATA_READY, Listener(this, &AppStoreLogo::onDataReady));
  const auto& games = data->games();
  if (!games) {
    data_ = data;
    data->addEventListener(DataEvent::DATA_READY, Listener(this, &AppStoreLogo::onDataReady));
    return;
  }
  data_.reset();
  for (size_t i = 0; i < games->size() && i < MAX_ICONS; ++i) {
    auto loader = std::make_shared<Loader>();
    loader->setDecodeLimits(UIData::iconLimits(UIData::TILE_ICON_BOX));
    loader->contentLoaderInfo()->addEventListener(Event::INIT, Listener(this, &AppStoreLogo::onIconLoaded));
    const auto& game = (*games)[i];
    // A game without an icon address still gets a loader, so it keeps its turn as a blank slot.
    if (game && game->icon && !game->icon->empty()) loader->load(flash::net::URLRequest::make(*game->icon));
    iconLoaders.push_back(std::move(loader));
  }
  // An empty list must stop here: showNextIcon() indexes iconLoaders and onFadeOutComplete() takes
  // a remainder by its size.
  if (iconLoaders.empty()) return;
  showNextIcon();
  std::weak_ptr<bool> alive = alive_;
  core::TimerUtil::setTimer(
      TIMER_NAME,
      [this, alive](const flash::ValueList&) {
        if (auto a = alive.lock(); a && *a) showNextIcon();
      },
      INTERVAL_MS, 0);
}

// Works in two phases: with an icon showing it starts the fade-out; with none it puts loader
// iconIndex on the card and fades it in. onFadeOutComplete() clears currentIcon before calling
// back, which selects the second branch.
void AppStoreLogo::showNextIcon() {
  auto card = std::dynamic_pointer_cast<flash::display::DisplayObjectContainer>(ui);
  if (!card) return;
  if (currentIcon) {
    TweenLite::killTweensOf(currentIcon);
    std::weak_ptr<bool> alive = alive_;
    TweenLite::to(
        currentIcon, FADE_SECONDS,
        Value::object({{"alpha", Value(0)},
                       {"onComplete", Value::function("onFadeOutComplete", [this, alive](const flash::ValueList&) {
                          if (auto a = alive.lock(); a && *a) onFadeOutComplete();
                          return Value();
                        })}}));
  } else {
    currentIcon = iconLoaders[iconIndex];
    // Directly above the card's first child, under its frame.
    card->addChildAt(currentIcon, std::min(1, card->numChildren()));
    currentIcon->setAlpha(0);
    TweenLite::killTweensOf(currentIcon);
    TweenLite::to(currentIcon, FADE_SECONDS, Value::object({{"alpha", Value(1)}}));
  }
}

void AppStoreLogo::onFadeOutComplete() {
  if (auto card = std::dynamic_pointer_cast<flash::display::DisplayObjectContainer>(ui);
      card && currentIcon && currentIcon->parentRaw() == card.get())
    card->removeChild(currentIcon);
  currentIcon.reset();
  // With three loaders the index runs 0, 1, 2, 0; with one, (0 + 1) % 1 is 0 and the same icon
  // returns.
  iconIndex = (iconIndex + 1) % static_cast<int>(iconLoaders.size());
  showNextIcon();
}

void AppStoreLogo::onIconLoaded(Event& e) {
  for (const auto& loader : iconLoaders) {
    if (loader->contentLoaderInfo().get() != e.currentTarget()) continue;
    auto bitmap = std::dynamic_pointer_cast<flash::display::Bitmap>(loader->content());
    if (!bitmap || !iconBorder) return;
    bitmap->setSmoothing(true);
    // Leaves a margin of 2 on each side: a border 60 wide at x 10 gives an icon 56 wide at x 12.
    loader->setWidth(iconBorder->width() - 4);
    loader->setHeight(iconBorder->height() - 4);
    loader->setX(iconBorder->x() + 2);
    loader->setY(iconBorder->y() + 2);
  }
}

}  // namespace quillhaven::modules::appstore
