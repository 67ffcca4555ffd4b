/*
 * Turns through the promotion pictures with a timer and two fades. A tick calls showNextImage(),
 * which fades the current picture out; onFadeOutComplete() then clears currentImage, advances
 * imageIndex and calls showNextImage() again, which now fades the new picture in. imageLoaders has
 * a slot for each promotion, and held_ lists the filled ones; holdOnly() and dropLoader() keep the
 * two in step.
 */
#include "modules/appstore/PromotPanel.h"

#include <utility>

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
  // Walks a copy, since dropLoader() erases from held_.
  for (size_t index : std::vector(held_)) dropLoader(index);
}

void PromotPanel::build() {
  // Two items and three gaps wide, the gaps being 5 scaled pixels: at a density of 2 they add 30.
  setScreenWidth(2 * UIData::itemWidth + 3 * 5 * core::GameInfo::densityScale);
  setScreenHeight(UIData::itemHeight);
  const auto& promots = DataManager::instance().promots();
  if (!promots) return;
  // Pictures are stretched to the panel: decoded no larger than it shows them.
  limits_ = UIData::pictureLimits(screenWidth(), screenHeight(), flash::display::ImageDecoder::Fit::Stretch);
  imageLoaders.resize(promots->size());
  // With no promotions the modulo in showNextImage() would divide by zero.
  if (imageLoaders.empty()) return;
  showNextImage();
  // A single picture has nothing to change to, so no timer is set.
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

// Moving on from picture 3 to the last of five calls this with 4 and 0: loader 3 is dropped, 4 is
// kept and 0 is made. With one promotion both arguments are 0, and the second pass finds the slot
// filled.
void PromotPanel::holdOnly(size_t shown, size_t next) {
  for (size_t index : std::vector(held_))
    if (index != shown && index != next) dropLoader(index);
  for (size_t index : {shown, next}) {
    if (imageLoaders[index]) continue;
    auto loader = std::make_shared<Loader>();
    loader->setDecodeLimits(limits_);
    loader->contentLoaderInfo()->addEventListener(Event::INIT, Listener(this, &PromotPanel::onImageLoaded));
    loader->addEventListener(MouseEvent::CLICK, Listener(this, &PromotPanel::onImageClick));
    imageLoaders[index] = std::move(loader);
    held_.push_back(index);
    // While fetching is off the loader is made but left idle; setFetching(true) starts it later.
    if (fetching_) startLoader(index);
  }
}

void PromotPanel::startLoader(size_t index) {
  const auto& loader = imageLoaders[index];
  // A load sets the address: one started before has it.
  if (!loader || !loader->contentLoaderInfo()->url().empty()) return;
  const auto& promots = DataManager::instance().promots();
  const auto& promot = promots && index < promots->size() ? (*promots)[index] : nullptr;
  // Without an address the loader stays empty, and its turn shows nothing.
  if (!promot || !promot->image || promot->image->empty()) return;
  if (auto kept = UIData::promotions.find(*promot->image))
    loader->loadPicture(kept, *promot->image);
  else
    loader->load(flash::net::URLRequest::make(*promot->image));
}

// Switching off prevents new loads but does not stop one already running.
void PromotPanel::setFetching(bool on) {
  fetching_ = on;
  if (on)
    for (size_t index : held_) startLoader(index);
}

// Empties the slot but keeps the loader in a local until its listeners are off. An index without a
// loader is harmless.
void PromotPanel::dropLoader(size_t index) {
  std::erase(held_, index);
  auto loader = std::exchange(imageLoaders[index], nullptr);
  if (!loader) return;
  loader->contentLoaderInfo()->removeEventListener(Event::INIT, Listener(this, &PromotPanel::onImageLoaded));
  loader->removeEventListener(MouseEvent::CLICK, Listener(this, &PromotPanel::onImageClick));
  // Its download or decode, if any, goes with it.
}

// Has two uses, told apart by currentImage: with a picture on show it starts the fade out, without
// one it brings in the picture at imageIndex.
void PromotPanel::showNextImage() {
  if (currentImage) {
    // Ends a fade in that may still be running, so that two tweens do not pull alpha both ways.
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
    // The next picture is fetched while this one shows.
    holdOnly(imageIndex, (imageIndex + 1) % imageLoaders.size());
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
  // Wraps at the end: after index 2 of three, (2 + 1) % 3 is 0. currentImage is already cleared,
  // so the call below fades in.
  imageIndex = (imageIndex + 1) % static_cast<int>(imageLoaders.size());
  showNextImage();
}

// Finds the loader by its info object, as the listener serves both held loaders. Content other
// than a bitmap is left as it is.
void PromotPanel::onImageLoaded(Event& e) {
  try {
    for (size_t index : held_) {
      const auto& loader = imageLoaders[index];
      if (loader->contentLoaderInfo().get() != e.currentTarget()) continue;
      if (auto bitmap = std::dynamic_pointer_cast<flash::display::Bitmap>(loader->content())) {
        bitmap->setSmoothing(true);
        UIData::promotions.put(loader->contentLoaderInfo()->url(), bitmap->bitmapData());
        // Sized here because the content exists only after loading. This scales the display
        // object, not the pixels just put in the cache.
        bitmap->setWidth(_width);
        bitmap->setHeight(_height);
      }
    }
  } catch (...) {
    // A picture that cannot be sized stays as it came.
  }
}

// Looks up the promotion by the tapped loader's slot; one without a readable game ignores the tap.
void PromotPanel::onImageClick(MouseEvent& e) {
  const auto& promots = DataManager::instance().promots();
  for (size_t i : held_) {
    if (imageLoaders[i].get() != e.currentTarget()) continue;
    if (promots && i < promots->size() && (*promots)[i] && (*promots)[i]->game) openGame(*(*promots)[i]->game);
    return;
  }
}

void PromotPanel::openGame(const GameItemModel& game) { StoreLinks::openGame(game, "AppStore2_ShowApp", false); }

}  // namespace quillhaven::modules::appstore
