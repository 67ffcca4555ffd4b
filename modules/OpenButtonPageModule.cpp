/*
 * Follows one page of the page manager and turns its events into module events. init() waits for
 * the manager to have the page, onPagesReady() then swaps that subscription for listeners on the
 * page itself, and the page's own state answers isReady() and isOpen(). Until the page is found
 * webView is null, and both answer false.
 */
#include "modules/OpenButtonPageModule.h"

#include "modules/ModuleEvent.h"
#include "modules/h5/H5Page.h"
#include "modules/h5/H5PageChannel.h"
#include "modules/h5/H5PagesManager.h"
#include "platform/events/Event.h"
#include "shell/GameRemoteConfig.h"

namespace quillhaven::modules {

using flash::events::Event;
using flash::events::Listener;
using h5::H5Page;
using h5::H5PageChannel;
using h5::H5PagesManager;

// The rest of ModuleEvent is inline in its header; its class record is defined here, so a program
// that uses the event needs this source linked in.
flash::ClassInfo& ModuleEvent::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ModuleEvent>("com.quillhaven.modules::ModuleEvent", &Event::classInfo()).build();
  return ci;
}

flash::ClassInfo& OpenButtonPageModule::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<OpenButtonPageModule>("com.quillhaven.modules::OpenButtonPageModule",
                                                                        &flash::events::EventDispatcher::classInfo())
                                   .prop("isReady", &OpenButtonPageModule::isReady)
                                   .prop("isOpen", &OpenButtonPageModule::isOpen)
                                   .build();
  return ci;
}

OpenButtonPageModule::~OpenButtonPageModule() {
  // The exists() test keeps the destructor from creating a new manager through instance() just to
  // unsubscribe from it.
  if (listening_ && H5PagesManager::exists())
    H5PagesManager::instance()->removeEventListener(Event::CHANGE, Listener(this, &OpenButtonPageModule::onPagesReady));
  if (webView) {
    webView->removeEventListener(H5Page::READY, Listener(this, &OpenButtonPageModule::onPageReady));
    webView->removeEventListener(Event::CLOSE, Listener(this, &OpenButtonPageModule::onPageClosed));
  }
}

void OpenButtonPageModule::init() {
  // With no list address the module does not subscribe, so webView stays null and open() does
  // nothing.
  if (core::GameRemoteConfig::instance().html5ListUrl.value_or("").empty()) return;
  H5PagesManager::instance()->addEventListener(Event::CHANGE, Listener(this, &OpenButtonPageModule::onPagesReady));
  listening_ = true;
  // A page built before the module started listening counts too.
  Event none(Event::CHANGE);
  onPagesReady(none);
}

void OpenButtonPageModule::onPagesReady(Event&) {
  webView = H5PagesManager::instance()->getChannelPage(H5PageChannel::APP_WALL);
  // A change may come before this channel has its page; the subscription then stays in place for
  // the next one.
  if (!webView) return;
  H5PagesManager::instance()->removeEventListener(Event::CHANGE, Listener(this, &OpenButtonPageModule::onPagesReady));
  listening_ = false;
  webView->addEventListener(H5Page::READY, Listener(this, &OpenButtonPageModule::onPageReady));
  webView->addEventListener(Event::CLOSE, Listener(this, &OpenButtonPageModule::onPageClosed));
  // The page may have finished loading before the listener above was added, so its ready state is
  // checked and the handler called directly.
  if (webView->isReady()) {
    Event ready(H5Page::READY);
    onPageReady(ready);
  }
}

void OpenButtonPageModule::onPageReady(Event&) {
  // Ready is reported once for the page; later ready events from it are not passed on.
  webView->removeEventListener(H5Page::READY, Listener(this, &OpenButtonPageModule::onPageReady));
  dispatchEvent(std::make_shared<ModuleEvent>(ModuleEvent::READY));
}

// Sent on the page's own close event, so it covers both a close() call and a page that closes by
// itself.
void OpenButtonPageModule::onPageClosed(Event&) { dispatchEvent(std::make_shared<ModuleEvent>(ModuleEvent::CLOSE)); }

bool OpenButtonPageModule::isReady() const { return webView && webView->isReady(); }

bool OpenButtonPageModule::isOpen() const { return webView && webView->isOpen(); }

void OpenButtonPageModule::open() {
  // Without a loaded page no open event is sent, which would otherwise hide the button and pause
  // the game with nothing on screen.
  if (!webView || !webView->isReady()) return;
  H5PagesManager::instance()->openChannel(H5PageChannel::APP_WALL);
  dispatchEvent(std::make_shared<ModuleEvent>(ModuleEvent::OPEN));
}

void OpenButtonPageModule::close() {
  // No close event is sent here: it follows from the page's event, and sending one as well would
  // report the closing twice.
  if (webView) webView->close();
}

}  // namespace quillhaven::modules
