/*
 * Runs one web page laid over the game: loads it ahead of time, shows it, carries out the commands
 * it sends as navigation, and closes it. The delay decides when createView() starts the load;
 * open() attaches the view to the stage and close() detaches it, and that attachment alone is what
 * counts as being open. The view's events set _ready and ownSite or arrive as commands, and the
 * back key leads to the history or to close(). Closing can make listeners release the page, so
 * close() and the navigation handler hold a reference to it while they run.
 */
#include "modules/h5/H5Page.h"

#include <algorithm>
#include <cmath>

#include "modules/h5/LocationCommand.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/TimerEvent.h"
#include "platform/net/NavigateToURL.h"
#include "platform/net/WebAddress.h"
#include "platform/runtime/Player.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/Timer.h"
#include "platform/webview/LocationChangeEvent.h"
#include "platform/webview/StageWebView.h"
#include "shell/GameInfo.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"

namespace quillhaven::modules::h5 {

using core::GameInfo;
using core::GameUtils;
using flash::events::ErrorEvent;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::LocationChangeEvent;
using flash::events::TimerEvent;
using flash::media::StageWebView;

namespace {

// The back key reaches an open page before the shell's own handler (the
// exit prompt), which listens at the default priority.
constexpr int kBackKeyPriority = 1;

std::shared_ptr<flash::display::Stage> stage() {
  // Either source may have no stage, so callers check the result for null.
  return GameInfo::stage ? GameInfo::stage : flash::runtime::Player::instance().stage();
}

// Opens an address outside the application; only http and https go.
void openOutside(const std::string& url) { flash::net::navigateToURL(flash::net::URLRequest::make(url)); }

}  // namespace

flash::ClassInfo& H5Page::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<H5Page>("com.quillhaven.modules.h5::H5Page",
                                                          &flash::events::EventDispatcher::classInfo())
                                   .prop("url", &H5Page::url)
                                   .prop("isReady", &H5Page::isReady)
                                   .prop("isOpen", &H5Page::isOpen)
                                   .prop("location", &H5Page::location)
                                   .build();
  return ci;
}

// The sides are capped from above only: a side below 1 must stay as it is, since isFullScreen()
// reads it as a request for the whole design area.
H5Page::H5Page(std::string url, int delay, int pageWidth, int pageHeight, bool reloadOnClose, bool nativeLinks)
    : delay(delay),
      pageWidth(std::min(pageWidth, MAX_PAGE_SIDE)),
      pageHeight(std::min(pageHeight, MAX_PAGE_SIDE)),
      reloadOnClose(reloadOnClose),
      nativeLinks(nativeLinks),
      _url(std::move(url)) {
  startLoadDelay();
}

H5Page::~H5Page() {
  if (loadTimer) {
    loadTimer->stop();
    loadTimer->removeEventListener(TimerEvent::TIMER, Listener(this, &H5Page::onLoadDelay));
  }
  // The application object outlives the page, and a page destroyed while open still has its key
  // listener there.
  flash::desktop::NativeApplication::nativeApplication()->removeEventListener(
      KeyboardEvent::KEY_DOWN, Listener(this, &H5Page::onKeyDown));
  if (webView) dropView();
}

// Called by the constructor and again by a reloading close(). A negative delay matches neither
// branch, so no view exists until open() calls createView().
void H5Page::startLoadDelay() {
  if (delay > 0) {
    loadTimer = std::make_shared<flash::utils::Timer>(delay, 1);
    loadTimer->addEventListener(TimerEvent::TIMER, Listener(this, &H5Page::onLoadDelay));
    loadTimer->start();
  } else if (delay == 0) {
    createView();
  }
}

void H5Page::onLoadDelay(Event&) { createView(); }

// Reached from the timer, from a zero delay, or from open() before the delay has run out. The
// timer is cancelled first, so an early opening isn't followed by a late tick.
void H5Page::createView() {
  if (loadTimer) {
    loadTimer->stop();
    loadTimer->removeEventListener(TimerEvent::TIMER, Listener(this, &H5Page::onLoadDelay));
    loadTimer.reset();
  }
  if (webView) return;
  webView = std::make_shared<StageWebView>(false);
  // The listeners go on before loadURL(), so that no event of the load is missed.
  webView->addEventListener(ErrorEvent::ERROR, Listener(this, &H5Page::onLoadError));
  webView->addEventListener(Event::COMPLETE, Listener(this, &H5Page::onPageLoaded));
  webView->addEventListener(LocationChangeEvent::LOCATION_CHANGING, Listener(this, &H5Page::onLocationChange));
  webView->addEventListener(LocationChangeEvent::LOCATION_CHANGE, Listener(this, &H5Page::onLocationShown));
  // A new view starts afresh: its site is learned again from the first location it shows, and it
  // isn't ready until it completes a load.
  ownSite.reset();
  _ready = false;
  webView->loadURL(_url);
}

// Needs a view: callers check webView first. The listeners come off before dispose(), so nothing
// the view sends while being disposed of reaches the page.
void H5Page::dropView() {
  webView->removeEventListener(ErrorEvent::ERROR, Listener(this, &H5Page::onLoadError));
  webView->removeEventListener(Event::COMPLETE, Listener(this, &H5Page::onPageLoaded));
  webView->removeEventListener(LocationChangeEvent::LOCATION_CHANGING, Listener(this, &H5Page::onLocationChange));
  webView->removeEventListener(LocationChangeEvent::LOCATION_CHANGE, Listener(this, &H5Page::onLocationShown));
  webView->dispose();
  webView.reset();
}

bool H5Page::isOpen() const { return webView && webView->stage() != nullptr; }

std::string H5Page::location() const { return webView ? webView->location() : _url; }

// A failed load dispatches nothing from here and leaves _ready as it was.
void H5Page::onLoadError(Event& event) { event.preventDefault(); }

void H5Page::onPageLoaded(Event&) {
  _ready = true;
  dispatchEvent(std::make_shared<Event>(READY));
}

void H5Page::open() {
  if (isOpen()) return;
  // Covers a page whose delay is negative or still running; it opens while the load is in
  // progress.
  if (!webView) createView();
  auto s = stage();
  if (!s) return;
  flash::geom::Rectangle port;
  if (!isFullScreen()) {
    const double d = GameInfo::densityScale;
    // Screen pixels first, stage units after: on a screen 1000 wide at density 2, a page 300 wide
    // takes 600 pixels and starts at 500 - 300 = 200. With scaleX 2 the port is then 600 / 2 = 300
    // units wide.
    const int x = static_cast<int>(GameInfo::screenWidth() * 0.5 - pageWidth * d * 0.5);
    const int y = static_cast<int>(GameInfo::screenHeight() * 0.5 - pageHeight * d * 0.5);
    port = {GameUtils::screenToStageX(x), GameUtils::screenToStageY(y), pageWidth * d / GameInfo::scaleX,
            pageHeight * d / GameInfo::scaleY};
  } else {
    // NaN stands for a design size that is not set; the stage's own size is used then.
    const double w = std::isnan(GameInfo::designWidth) ? s->stageWidth() : GameInfo::designWidth;
    const double h = std::isnan(GameInfo::designHeight) ? s->stageHeight() : GameInfo::designHeight;
    port = {0, 0, w, h};
  }
  // Placed before it is attached, so that it doesn't first appear where an earlier opening left
  // it.
  webView->setViewPort(port);
  webView->setStage(s);
  flash::desktop::NativeApplication::nativeApplication()->addEventListener(
      KeyboardEvent::KEY_DOWN, Listener(this, &H5Page::onKeyDown), false, kBackKeyPriority);
  // close() undoes this under the same test. The page's sides don't change after construction, so
  // the two agree.
  if (isFullScreen()) {
    s->setFrameRate(HIDDEN_FRAME_RATE);
    if (auto sm = core::GameSystemManager::instance()) sm->setGameVisible(false);
  }
  setBannerAvailable(false);
}

void H5Page::close() {
  // A page that is not open has nothing to close (closing it again would
  // show the game under another full-screen page, or reload a loaded page).
  if (!isOpen()) return;
  // A CLOSE listener may drop the last reference to the page; this one keeps it alive to the end
  // of the method.
  auto self = weak_from_this().lock();
  // Detaching comes first: isOpen() is false from here on, so a nested close() returns at once.
  webView->setStage(nullptr);
  flash::desktop::NativeApplication::nativeApplication()->removeEventListener(
      KeyboardEvent::KEY_DOWN, Listener(this, &H5Page::onKeyDown));
  if (reloadOnClose) {
    // With a delay of 0 the new view is created and starts loading right here, before CLOSE is
    // sent.
    _ready = false;
    dropView();
    startLoadDelay();
  } else {
    // Back to the first page; the view's history follows each step at once.
    while (webView->isHistoryBackEnabled()) webView->historyBack();
  }
  if (isFullScreen()) {
    if (auto s = stage()) s->setFrameRate(FRAME_RATE);
    if (auto sm = core::GameSystemManager::instance()) sm->setGameVisible(true);
  }
  setBannerAvailable(true);
  // Sent last, so that listeners find the game and the banner restored and may open the page
  // again.
  dispatchEvent(std::make_shared<Event>(Event::CLOSE));
}

void H5Page::setBannerAvailable(bool available) {
  // Only a banner that the ads made: a page does not start ads.
  if (core::ane::AdmobBannerAdManager_zar::exists())
    core::ane::AdmobBannerAdManager_zar::instance()->setAvailable(available);
}

void H5Page::onKeyDown(KeyboardEvent& event) {
  if (!webView || event.keyCode != flash::ui::Keyboard::BACK) return;
  // Cancelling the default keeps the system from acting on the key as well; stopping propagation
  // keeps it from the shell's lower-priority handler.
  event.preventDefault();
  event.stopImmediatePropagation();
  if (webView->isHistoryBackEnabled())
    webView->historyBack();
  else
    close();
}

void H5Page::onLocationShown(LocationChangeEvent& event) {
  // The first page the view shows is where the page's address led: an
  // exit ad served over a redirect to https or to another host is at home
  // there.
  if (!ownSite) ownSite = flash::net::WebAddress::origin(event.location);
}

bool H5Page::askedFromOwnSite(const std::string& referrer) const {
  // Scheme, host and port of the document that asked, where it ended up
  // after its redirects, against the page's own site.
  const std::string asker = flash::net::WebAddress::origin(referrer);
  // Until the view has shown a first page, the address the page was given stands in for its site.
  const std::string own = ownSite ? *ownSite : flash::net::WebAddress::origin(_url);
  // An empty origin is refused explicitly, as it would otherwise match an own site that is empty
  // too.
  return !asker.empty() && asker == own;
}

void H5Page::onLocationChange(LocationChangeEvent& event) {
  const std::string location = event.location;
  if (location.empty()) return;
  // close() may lead to the page's release, and its own reference ends when it returns; this one
  // lasts for the whole handler.
  auto self = weak_from_this().lock();
  if (auto command = LocationCommand::parse(location)) {
    // Cancelled before any command runs, since close() may dispose of the view that is asking.
    event.preventDefault();
    const std::string& name = command->name;
    if (name == LocationCommand::CMD_CLOSE) {
      close();
    } else if (name == LocationCommand::CMD_EXIT_APP || name == LocationCommand::CMD_EXIT_APP_2) {
      if (askedFromOwnSite(event.referrer)) flash::desktop::NativeApplication::nativeApplication()->exit(0);
    } else if (name == LocationCommand::CMD_TO_URL) {
      // The page closes first, so the game is back in place before the address opens outside.
      close();
      openOutside(command->argument);
    } else if (name == LocationCommand::CMD_SHOW_AD) {
      const auto& services = core::GameOpenAPI::services;
      // The page's own kind of ad comes first and the plain interstitial is the fallback; with
      // neither service set the command does nothing.
      if (services.showPageAd)
        services.showPageAd();
      else if (services.showInterstitialAd)
        services.showInterstitialAd();
    }
    return;
  }
  if (nativeLinks) {
    event.preventDefault();
    close();
    openOutside(LocationCommand::decode(location));
  }
}

}  // namespace quillhaven::modules::h5
