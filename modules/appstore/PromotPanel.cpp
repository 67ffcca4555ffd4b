#include "modules/appstore/PromotPanel.h"

#include "modules/appstore/DataManager.h"
#include "modules/appstore/StoreLinks.h"
#include "modules/appstore/UIData.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Loader.h"
#include "platform/events/MouseEvent.h"
#include "platform/net/URLRequest.h"
#include "platform/tween/TweenLite.h"
#include "shell/GameInfo.h"
#include "shell/TimerUtil.h"

namespace quillhaven::modules::appstore {

using flash::Value;
using flash::display::Loader;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::tween::TweenLite;

flash::ClassInfo& PromotPanel::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<PromotPanel>("com.quillhaven.modules.appstore::PromotPanel", &SpriteBase::classInfo())
          .prop("shownIndex", &PromotPanel::shownIndex)
          .build();
  return ci;
}

PromotPanel::PromotPanel() { build(); }

PromotPanel::~PromotPanel() {
  *alive_ = false;
  for (const auto& loader : imageLoaders) {
    loader->contentLoaderInfo()->removeEventListener(Event::INIT, Listener(this, &PromotPanel::onImageLoaded));
    loader->removeEventListener(MouseEvent::CLICK, Listener(this, &PromotPanel::onImageClick));
  }
}

void PromotPanel::build() {
  setScreenWidth(2 * UIData::itemWidth + 3 * 5 * core::GameInfo::densityScale);
  setScreenHeight(UIData::itemHeight);
  const auto& promots = DataManager::instance().promots();
  if (!promots) return;
  // Pictures are stretched to the panel: decoded no larger than it shows them.
  const auto limits =
      UIData::pictureLimits(screenWidth(), screenHeight(), flash::display::ImageDecoder::Fit::Stretch);
  for (const auto& promot : *promots) {
    auto loader = std::make_shared<Loader>();
    loader->setDecodeLimits(limits);
    loader->contentLoaderInfo()->addEventListener(Event::INIT, Listener(this, &PromotPanel::onImageLoaded));
    if (promot && promot->image && !promot->image->empty()) loader->load(flash::net::URLRequest::make(*promot->image));
    loader->addEventListener(MouseEvent::CLICK, Listener(this, &PromotPanel::onImageClick));
    imageLoaders.push_back(std::move(loader));
  }
  if (imageLoaders.empty()) return;
  showNextImage();
  if (imageLoaders.size() > 1) {
    std::weak_ptr<bool> alive = alive_;
    core::TimerUtil::setTimer(
        TIMER_NAME,
        [this, alive](const flash::ValueList&) {
          if (auto a = alive.lock(); a && *a) showNextImage();
        },
        INTERVAL_MS, 0);
  }
}

void PromotPanel::showNextImage() {
  if (currentImage) {
    TweenLite::killTweensOf(currentImage);
    std::weak_ptr<bool> alive = alive_;
    TweenLite::to(
        currentImage, FADE_SECONDS,
        Value::object({{"alpha", Value(0)},
                       {"onComplete", Value::function("onFadeOutComplete", [this, alive](const flash::ValueList&) {
                          if (auto a = alive.lock(); a && *a) onFadeOutComplete();
                          return Value();
                        })}}));
  } else {
    currentImage = imageLoaders[imageIndex];
    addChild(currentImage);
    currentImage->setAlpha(0);
    TweenLite::killTweensOf(currentImage);
    TweenLite::to(currentImage, FADE_SECONDS, Value::object({{"alpha", Value(1)}}));
  }
}

void PromotPanel::onFadeOutComplete() {
  if (currentImage && currentImage->parentRaw() == this) removeChild(currentImage);
  currentImage.reset();
  imageIndex = (imageIndex + 1) % static_cast<int>(imageLoaders.size());
  showNextImage();
}

void PromotPanel::onImageLoaded(Event& e) {
  try {
    for (const auto& loader : imageLoaders) {
      if (loader->contentLoaderInfo().get() != e.currentTarget()) continue;
      if (auto bitmap = std::dynamic_pointer_cast<flash::display::Bitmap>(loader->content())) {
        bitmap->setSmoothing(true);
        bitmap->setWidth(_width);
        bitmap->setHeight(_height);
      }
    }
  } catch (...) {
    // A picture that cannot be sized stays as it came.
  }
}

void PromotPanel::onImageClick(MouseEvent& e) {
  const auto& promots = DataManager::instance().promots();
  for (size_t i = 0; i < imageLoaders.size(); ++i) {
    if (imageLoaders[i].get() != e.currentTarget()) continue;
    if (promots && i < promots->size() && (*promots)[i] && (*promots)[i]->game) openGame(*(*promots)[i]->game);
    return;
  }
}

void PromotPanel::openGame(const GameItemModel& game) { StoreLinks::openGame(game, "AppStore2_ShowApp", false); }

}  // namespace quillhaven::modules::appstore
