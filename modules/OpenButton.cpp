/*
 * Keeps the single corner button, through which the player opens one of its modules. init()
 * creates the modules and subscribes to them; from then on their events drive the button: ready
 * puts it on screen, open hides it and asks for a pause, close brings it back and asks for play.
 * Its picture is either the logo or a downloaded icon, and both go through setContent(), while
 * relayout() fits the picture and the tap area to the button and places it in its corner.
 */
#include "modules/OpenButton.h"

#include <algorithm>

#include "modules/ModuleEvent.h"
#include "modules/OpenButtonPageModule.h"
#include "modules/appstore/AppStoreLogo.h"
#include "modules/appstore/InGameAppStore.h"
#include "modules/appstore/UIData.h"
#include "platform/core/Error.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Loader.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/net/URLRequest.h"
#include "platform/tween/TweenLite.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/GameSystemManager.h"

namespace quillhaven::modules {

using core::GameEvent;
using core::GameInfo;
using flash::Value;
using flash::events::Event;
using flash::events::IOErrorEvent;
using flash::events::Listener;
using flash::events::MouseEvent;

flash::ClassInfo& OpenButton::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<OpenButton>("com.quillhaven.modules::OpenButton",
                                                              &core::SpriteBase::classInfo())
                                   .build();
  return ci;
}

std::shared_ptr<OpenButton>& OpenButton::slot() {
  static auto* held = new std::shared_ptr<OpenButton>();
  return *held;
}

std::shared_ptr<OpenButton> OpenButton::instance() {
  if (!slot()) slot() = std::make_shared<OpenButton>();
  return slot();
}

// Three states: empty when nothing was asked, otherwise the last wish to show or to hide.
std::optional<bool>& OpenButton::shownBeforeMade() {
  static std::optional<bool> shown;
  return shown;
}

void OpenButton::reset() {
  slot().reset();
  shownBeforeMade().reset();
}

void OpenButton::requestShown(bool shown) {
  if (exists())
    instance()->setShown(shown);
  else
    shownBeforeMade() = shown;
}

OpenButton::OpenButton() {
  // instance() fills the slot only after this constructor has returned, so the first construction
  // passes. For the same reason nothing called from here may use instance().
  if (slot()) throw flash::Error("Please use static instance property!");
  setName("openButton");
  hitSprite = std::make_shared<flash::display::Sprite>();
  // A fill with alpha 0 draws nothing visible but still gives the sprite an area to hit. The 100
  // by 100 is only a starting size, which relayout() replaces.
  hitSprite->graphics().beginFill(0, 0);
  hitSprite->graphics().drawRect(0, 0, 100, 100);
  hitSprite->graphics().endFill();
  addChild(hitSprite);
  if (auto shown = shownBeforeMade()) {
    setShown(*shown);
    shownBeforeMade().reset();
  }
}

// The listeners are bound to this object, so they are taken off whatever may outlive it: the
// modules, the icon loader and the library.
OpenButton::~OpenButton() {
  for (auto& m : modules)
    for (const char* type : {ModuleEvent::READY, ModuleEvent::OPEN, ModuleEvent::CLOSE})
      m->dispatcher().removeEventListener(type, Listener(this, &OpenButton::onModuleEvent));
  dropIconLoader();
  if (auto library = std::dynamic_pointer_cast<flash::events::EventDispatcher>(library_.lock()))
    library->removeEventListener(Event::COMPLETE, Listener(this, &OpenButton::onLibraryLoaded));
}

void OpenButton::init() {
  // A second call would add the modules and their listeners again.
  if (initialized_) return;
  initialized_ = true;
  modules.push_back(std::make_shared<OpenButtonPageModule>());
  modules.push_back(std::make_shared<appstore::InGameAppStore>());
  for (auto& m : modules) {
    // Subscribing has to come before the module's init(), which may report ready at once: the page
    // module does so when its page has already loaded.
    for (const char* type : {ModuleEvent::READY, ModuleEvent::OPEN, ModuleEvent::CLOSE})
      m->dispatcher().addEventListener(type, Listener(this, &OpenButton::onModuleEvent));
    m->init();
  }
  // With a density scale of 2 and a UI scale of 1 the button starts at 240 by 140 screen pixels.
  setScreenWidth(GameInfo::densityScale * 120 * GameInfo::uiScale);
  setScreenHeight(GameInfo::densityScale * 70 * GameInfo::uiScale);
  // The logo is drawn from the shell's library, when that has loaded.
  auto& resources = core::GameResourceManager::instance();
  if (resources.isLoaded()) {
    showFace();
  } else {
    resources.addEventListener(Event::COMPLETE, Listener(this, &OpenButton::onLibraryLoaded));
    // Held weakly, so waiting does not keep the library alive; the destructor skips the removal if
    // it has gone.
    library_ = resources.weak_from_this();
  }
  addEventListener(MouseEvent::CLICK, Listener(this, &OpenButton::onClick));
}

void OpenButton::onLibraryLoaded(Event&) {
  if (auto library = std::dynamic_pointer_cast<flash::events::EventDispatcher>(library_.lock()))
    library->removeEventListener(Event::COMPLETE, Listener(this, &OpenButton::onLibraryLoaded));
  library_.reset();
  showFace();
}

void OpenButton::showFace() {
  // A loaded icon stays.
  if (iconShown_) return;
  // If the logo can't be made, the button goes without it and still takes taps through hitSprite.
  try {
    setContent(std::make_shared<appstore::AppStoreLogo>());
  } catch (...) {
  }
}

void OpenButton::onClick(Event&) { openModule(); }

bool OpenButton::openModule() {
  // All modules are checked for being open before one is chosen, so a ready module early in the
  // list can't open over a later one. The result is true only when a module was told to open.
  for (auto& m : modules)
    if (m->isOpen()) return false;
  for (auto& m : modules) {
    if (m->isReady()) {
      m->open();
      return true;
    }
  }
  return false;
}

void OpenButton::onModuleEvent(Event& event) {
  // addChild and the tween need a shared pointer; it also keeps the button alive while the
  // listeners of the events sent below run.
  auto self = sharedAs<OpenButton>();
  const std::string& type = event.type();
  if (type == ModuleEvent::READY) {
    if (auto sm = core::GameSystemManager::instance()) sm->addChild(self);
  } else if (type == ModuleEvent::OPEN) {
    setVisible(false);
    dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PAUSE));
  } else if (type == ModuleEvent::CLOSE) {
    setVisible(true);
    // Starts fully clear and fades in over 0.3 seconds. The play event goes out at once, without
    // waiting for the fade.
    setAlpha(0);
    flash::tween::TweenLite::to(self, 0.3, Value::object({{"alpha", Value(1)}}));
    dispatchEvent(std::make_shared<GameEvent>(GameEvent::TO_PLAY));
  }
}

void OpenButton::relayout() {
  hitSprite->setWidth(_width);
  hitSprite->setHeight(_height);
  if (content) {
    content->setX(0);
    content->setY(0);
    content->setWidth(_width);
    content->setHeight(_height);
  }
  const std::string corner = core::GameConfig::instance().openButtonCorner.value_or("");
  const double m = 2.0 * GameInfo::densityScale;
  const double W = GameInfo::screenWidth(), H = GameInfo::screenHeight();
  const double w = screenWidth(), h = screenHeight();
  // Top right is the default, and the branches change only what differs. On a 1280 by 720 screen
  // with density scale 2, m is 4; a 240 by 140 button then sits at x 1036, y 4 by default, and at
  // x 4, y 576 for BOTTOM-LEFT.
  double x = W - w - m, y = m;
  if (corner == "BOTTOM-RIGHT") {
    y = H - h - m;
  } else if (corner == "TOP-LEFT") {
    x = m;
  } else if (corner == "BOTTOM-LEFT") {
    x = m;
    y = H - h - m;
  }
  setScreenX(x);
  setScreenY(y);
}

double OpenButton::maxIconScreenWidth() { return GameInfo::screenWidth() * MAX_ICON_SCREEN_SHARE; }

double OpenButton::maxIconScreenHeight() { return GameInfo::screenHeight() * MAX_ICON_SCREEN_SHARE; }

void OpenButton::loadIcon(const std::string& url, int width, int height) {
  if (url.empty()) return;
  iconWidth = width;
  iconHeight = height;
  // Drops a download still under way, so a late answer to an earlier call can't replace the newer
  // icon.
  dropIconLoader();
  iconLoader_ = std::make_shared<flash::display::Loader>();
  // Decoded no larger than the button can draw it, and refused unread when
  // its header declares more pixels than a store icon may have.
  const double unit = GameInfo::densityScale * GameInfo::uiScale;
  const double boxWidth = maxIconScreenWidth(), boxHeight = maxIconScreenHeight();
  // A size that was asked for is scaled to screen pixels and capped at the box: width 200 with
  // unit 2 gives 400, under a box of 640 on a 1280 screen. With 0 the whole box is the limit, as
  // the picture's own size is not known yet.
  iconLoader_->setDecodeLimits(appstore::UIData::pictureLimits(width > 0 ? std::min(width * unit, boxWidth) : boxWidth,
                                                               height > 0 ? std::min(height * unit, boxHeight) : boxHeight));
  auto info = iconLoader_->contentLoaderInfo();
  info->addEventListener(Event::INIT, Listener(this, &OpenButton::onIconLoaded));
  // Success and failure share one handler, which tells them apart by the event type.
  info->addEventListener(IOErrorEvent::IO_ERROR, Listener(this, &OpenButton::onIconLoaded));
  iconLoader_->load(flash::net::URLRequest::make(url));
}

void OpenButton::dropIconLoader() {
  if (!iconLoader_) return;
  auto info = iconLoader_->contentLoaderInfo();
  info->removeEventListener(Event::INIT, Listener(this, &OpenButton::onIconLoaded));
  info->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &OpenButton::onIconLoaded));
  iconLoader_.reset();
}

void OpenButton::onIconLoaded(Event& event) {
  try {
    // This local reference keeps the loader alive once dropIconLoader() has cleared the member,
    // because its content and size are read below.
    auto loader = iconLoader_;
    dropIconLoader();
    // A failed download, or bytes that are no picture, leave the logo.
    if (!loader || event.type() != Event::INIT) return;
    auto image = std::dynamic_pointer_cast<flash::display::Bitmap>(loader->content());
    if (!image || !image->bitmapData()) return;
    // The picture's own size (it may have been decoded smaller).
    if (iconWidth <= 0) iconWidth = static_cast<int>(loader->contentLoaderInfo()->width());
    if (iconHeight <= 0) iconHeight = static_cast<int>(loader->contentLoaderInfo()->height());
    // Within its share of the screen, proportions kept: the button (and so
    // the area a tap opens it in) is what it draws.
    const double unit = GameInfo::densityScale * GameInfo::uiScale;
    const double w = iconWidth * unit, h = iconHeight * unit;
    // The 1.0 keeps small icons from being enlarged. A 600 by 300 icon with unit 2 would be 1200
    // by 600; on a 1280 by 720 screen the limits are 640 and 360, so fit is the smaller of 0.533
    // and 0.6, and the button becomes 640 by 320.
    const double fit = std::min({1.0, maxIconScreenWidth() / w, maxIconScreenHeight() / h});
    setScreenWidth(w * fit);
    setScreenHeight(h * fit);
    image->setSmoothing(true);
    // From here on showFace() does nothing, so a library that finishes loading later can't put the
    // logo back.
    iconShown_ = true;
    setContent(image);
  } catch (...) {
  }
}

void OpenButton::setShown(bool shown) { setVisible(shown); }

void OpenButton::setContent(const flash::display::DisplayObjectPtr& newContent) {
  // The old picture is removed only if it is still a child of this button. Passing null just takes
  // the picture away.
  if (content && content->parentRaw() == this) removeChild(content);
  content = newContent;
  if (!content) return;
  content->setY(0);
  content->setX(0);
  // Index 0 puts the picture beneath hitSprite, which stays on top to take the taps.
  addChildAt(content, 0);
  invalidate();
}

}  // namespace quillhaven::modules
