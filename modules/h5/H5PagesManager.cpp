/*
 * Keeps one H5Page per shell channel, built from a page list whose address comes with the remote
 * configuration. instance() waits for that configuration, init() starts the download and
 * onPageListLoaded() stores the result. The list and the requests for channels may arrive in
 * either order, so both paths end in createPages(), which builds the pages it can and leaves the
 * others for its next run. Opening and closing a page through a channel is reported as analytics
 * events.
 */
#include "modules/h5/H5PagesManager.h"

#include <algorithm>

#include "modules/h5/H5Page.h"
#include "platform/core/Error.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLVariables.h"
#include "platform/runtime/RuntimeLog.h"
#include "shell/GameManager.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"

namespace quillhaven::modules::h5 {

using core::GameRemoteConfig;
using core::GameUtils;
using flash::Value;
using flash::events::Event;
using flash::events::IOErrorEvent;
using flash::events::Listener;
using flash::events::SecurityErrorEvent;

flash::ClassInfo& H5PagesManager::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<H5PagesManager>("com.quillhaven.modules.h5::H5PagesManager",
                                                                  &flash::events::EventDispatcher::classInfo())
                                   .build();
  return ci;
}

std::shared_ptr<H5PagesManager>& H5PagesManager::slot() {
  // The holder is allocated once and not deleted, so no static destructor takes the manager down
  // at program exit, when the services its destructor calls could be gone already.
  static auto* held = new std::shared_ptr<H5PagesManager>();
  return *held;
}

std::shared_ptr<H5PagesManager> H5PagesManager::instance() {
  if (!slot()) {
    auto made = std::make_shared<H5PagesManager>();
    // Stored before init() runs, so that code reached from there gets this manager from instance()
    // and doesn't make a second one.
    slot() = made;
    // Starts once it is the instance (the remote configuration may be in already).
    if (GameRemoteConfig::instance().loaded()) {
      made->init();
    } else {
      GameRemoteConfig::instance().addEventListener(Event::COMPLETE, Listener(made.get(), &H5PagesManager::onRemoteConfig));
      // Records that the listener is on, so that init() and the destructor know whether to take it
      // off.
      made->listening_ = true;
    }
  }
  return slot();
}

void H5PagesManager::reset() { slot().reset(); }

H5PagesManager::H5PagesManager() {
  // instance() passes this check because it constructs the manager while the slot is still empty.
  if (slot()) throw flash::Error("Please use the static instance property!");
}

H5PagesManager::~H5PagesManager() {
  if (listening_ && GameRemoteConfig::exists())
    GameRemoteConfig::instance().removeEventListener(Event::COMPLETE, Listener(this, &H5PagesManager::onRemoteConfig));
  // Set only while a download is under way, as onPageListLoaded() clears it; closing stops a reply
  // from reaching a destroyed manager.
  if (loader_) {
    loader_->close();
    loader_->removeEventListener(Event::COMPLETE, Listener(this, &H5PagesManager::onPageListLoaded));
    loader_->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &H5PagesManager::onPageListLoaded));
    loader_->removeEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &H5PagesManager::onPageListLoaded));
  }
  // Pages are shared through getChannelPage() and may outlive the manager. For a page that isn't
  // open there is no listener, and the removal does nothing.
  for (auto& [channel, page] : pages) page->removeEventListener(Event::CLOSE, Listener(this, &H5PagesManager::onPageClosed));
}

void H5PagesManager::onRemoteConfig(Event&) { init(); }

void H5PagesManager::init() {
  if (listening_) {
    GameRemoteConfig::instance().removeEventListener(Event::COMPLETE, Listener(this, &H5PagesManager::onRemoteConfig));
    listening_ = false;
  }
  GameUtils::sendEvent("html5_init", Value::null(), true, false);
  const std::string url = GameRemoteConfig::instance().html5ListUrl.value_or("");
  // Without an address nothing is downloaded, so requested channels get no page from here.
  if (url.empty()) return;
  loader_ = flash::net::URLLoader::make();
  loader_->addEventListener(Event::COMPLETE, Listener(this, &H5PagesManager::onPageListLoaded));
  loader_->addEventListener(IOErrorEvent::IO_ERROR, Listener(this, &H5PagesManager::onPageListLoaded));
  loader_->addEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &H5PagesManager::onPageListLoaded));
  auto request = flash::net::URLRequest::make(url);
  request->data = Value(GameUtils::getRequestVariables());
  loader_->load(request);
}

void H5PagesManager::onPageListLoaded(Event& event) {
  try {
    // Keeps the loader alive after loader_ is cleared: it is still dispatching this event, and its
    // data is read below.
    auto loader = loader_;
    loader->removeEventListener(Event::COMPLETE, Listener(this, &H5PagesManager::onPageListLoaded));
    loader->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &H5PagesManager::onPageListLoaded));
    loader->removeEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &H5PagesManager::onPageListLoaded));
    loader_.reset();
    // Failures share this handler. They stop here, with the loader already released and the pages
    // untouched.
    if (event.type() != Event::COMPLETE) return;
    // A reply that is not a page list leaves the pages as they are.
    if (auto list = PageList::parse(loader->data.toString())) {
      for (const auto& channel : list->refused)
        flash::runtime::RuntimeLog::write(flash::runtime::RuntimeLog::Level::Warning,
                                          "mossgate: the page list's address for \"" + channel +
                                              "\" holds a NUL character: that page is not built");
      pageList = std::move(list);
    }
    createPages();
  } catch (...) {
  }
}

void H5PagesManager::requestChannel(const std::string& channel) {
  // Each channel is kept once; asking for it again returns without another run of createPages().
  if (std::find(requestedChannels.begin(), requestedChannels.end(), channel) != requestedChannels.end()) return;
  requestedChannels.push_back(channel);
  createPages();
}

// With days = 3, a day count of 2 keeps the page back and 3 lets it through. Zero means no gate
// and doesn't consult the clock.
bool H5PagesManager::gateOpen(int days) {
  if (days == 0) return true;
  try {
    const double now = GameRemoteConfig::clock ? GameRemoteConfig::clock() : core::GameManager::now();
    return GameRemoteConfig::dayCount(now) >= days;
  } catch (...) {
    // No reference date: a gated page waits for ever.
    return false;
  }
}

void H5PagesManager::createPages() {
  if (!pageList) return;
  for (const std::string& channel : requestedChannels) {
    // A page once built stays, even if a later list describes its channel differently.
    if (pages.count(channel)) continue;
    auto it = pageList->entries.find(channel);
    if (it == pageList->entries.end()) continue;
    const PageList::Entry& e = it->second;
    // A channel skipped here remains in requestedChannels, so the next run tries it again.
    if (e.url.empty() || !gateOpen(e.days)) continue;
    auto page = std::make_shared<H5Page>(e.url, e.delay, e.w, e.h, e.reload, e.native);
    // Stored before CHANGE goes out, so that listeners can already find it with getChannelPage().
    pages[channel] = page;
    dispatchEvent(std::make_shared<Event>(Event::CHANGE));
  }
}

std::shared_ptr<H5Page> H5PagesManager::getChannelPage(const std::string& channel) const {
  auto it = pages.find(channel);
  return it == pages.end() ? nullptr : it->second;
}

void H5PagesManager::openChannel(const std::string& channel) {
  auto page = getChannelPage(channel);
  if (!page) return;
  // Added at each opening and removed in onPageClosed(), so one closing sends one "html5_close".
  // Adding the same listener twice registers it once.
  page->addEventListener(Event::CLOSE, Listener(this, &H5PagesManager::onPageClosed));
  page->open();
  GameUtils::sendEvent("html5_open", Value::object({{"url", Value(page->url())}, {"channel", Value(channel)}}), true,
                       false);
}

// A page that is built but hasn't finished loading doesn't count. After a reloading close the
// channel is unavailable until the new view completes its load.
bool H5PagesManager::hasChannel(const std::string& channel) const {
  auto page = getChannelPage(channel);
  return page && page->isReady();
}

void H5PagesManager::onPageClosed(Event& event) {
  if (auto* page = dynamic_cast<H5Page*>(event.target()))
    page->removeEventListener(Event::CLOSE, Listener(this, &H5PagesManager::onPageClosed));
  GameUtils::sendEvent("html5_close", Value::null(), true, false);
}

}  // namespace quillhaven::modules::h5
