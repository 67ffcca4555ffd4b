/*
 * Runs the house ad as an adapter like those of the networks. The chain is init(), the remote
 * configuration, loadAdConfig(), the page, and at last onPageReady(), which tells listeners that
 * the ad can show. Each link starts only when the one before has succeeded, and `page` stays null
 * until the descriptor has arrived. The object must be owned by a shared_ptr before init() runs,
 * because loadAdConfig() takes a weak pointer to it.
 */
#include "monetisation/ad/ReviveAdManager.h"

#include "modules/h5/H5Page.h"
#include "monetisation/ad/AdDescriptor.h"
#include "monetisation/ad/AdPage.h"
#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/GameAdNames.h"
#include "platform/core/Error.h"
#include "platform/net/URLLoader.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ad {

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using modules::h5::H5Page;

flash::ClassInfo& ReviveAdManager::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<ReviveAdManager>("com.quillhaven.core.ad::ReviveAdManager",
                                                                   &flash::events::EventDispatcher::classInfo())
                                   .prop("name", &ReviveAdManager::name)
                                   .prop("available", &ReviveAdManager::available, &ReviveAdManager::setAvailable)
                                   .build();
  return ci;
}

std::shared_ptr<ReviveAdManager>& ReviveAdManager::slot() {
  static auto* held = new std::shared_ptr<ReviveAdManager>();
  return *held;
}

std::shared_ptr<ReviveAdManager> ReviveAdManager::instance() {
  if (!slot()) {
    auto made = std::make_shared<ReviveAdManager>();
    // The slot is filled before init(), so a call to instance() made during the start-up finds
    // this object instead of making another.
    slot() = made;
    made->init();
  }
  return slot();
}

void ReviveAdManager::reset() { slot().reset(); }

ReviveAdManager::ReviveAdManager() {
  // The slot is still empty while instance() constructs, so this stops a construction that comes
  // after it.
  if (slot()) throw flash::Error("Please use static instance property.");
}

ReviveAdManager::~ReviveAdManager() {
  // exists() is asked first, so teardown touches the remote configuration only while there is one.
  if (listening_ && GameRemoteConfig::exists())
    GameRemoteConfig::instance().removeEventListener(Event::COMPLETE,
                                                     Listener(this, &ReviveAdManager::onRemoteConfigReady));
  if (page) page->removeEventListener(H5Page::READY, Listener(this, &ReviveAdManager::onPageReady));
  if (loader_) loader_->close();
}

std::string ReviveAdManager::name() const { return GameAdNames::REVIVE; }

void ReviveAdManager::init() {
  if (initialized) return;
  initialized = true;
  if (_disposed) return;
  Event none(Event::COMPLETE);
  // A configuration already loaded may have sent its event earlier, so the handler is called
  // directly with a local event, whose content it does not read.
  if (GameRemoteConfig::instance().loaded()) {
    onRemoteConfigReady(none);
  } else {
    GameRemoteConfig::instance().addEventListener(Event::COMPLETE, Listener(this, &ReviveAdManager::onRemoteConfigReady));
    listening_ = true;
  }
}

void ReviveAdManager::onRemoteConfigReady(Event&) {
  // Taken off at the first event, so a later load of the configuration does not fetch the
  // descriptor again.
  if (listening_) {
    GameRemoteConfig::instance().removeEventListener(Event::COMPLETE,
                                                     Listener(this, &ReviveAdManager::onRemoteConfigReady));
    listening_ = false;
  }
  // Nothing of the ads before their start date, nor in a TV build.
  if (!GameAdManager::adsDue()) return;
  const std::string url = GameRemoteConfig::instance().houseAdUrl.value_or("");
  if (!url.empty()) loadAdConfig(url);
  // Sent with an empty address too, when no descriptor is fetched.
  GameUtils::sendEvent("ReviveAd_Init", Value::object({{"url", Value(url)}}), true, false);
}

void ReviveAdManager::loadAdConfig(const std::string& url) {
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  loader_ = AdDescriptor::fetch(url, [this, self](std::optional<AdDescriptor> d) {
    // The download may end after a reset() has dropped the adapter; this returns before any member
    // is touched.
    if (!self.lock()) return;
    loader_.reset();
    if (!d) return;
    GameUtils::sendEvent("ReviveAd_AdInit", d->data, true, false);
    page = AdPage::make(*d, static_cast<int>(LOAD_DELAY_MS), name() + " page");
    if (page) page->addEventListener(H5Page::READY, Listener(this, &ReviveAdManager::onPageReady));
  });
}

// Dispatched from this object, so the event's target is the adapter itself, which
// GameAdManager::onAdReady() needs for its cast.
void ReviveAdManager::onPageReady(Event&) { dispatchEvent(std::make_shared<Event>(GameAdManager::AD_READY)); }

// Switching off closes an open page; switching on reopens nothing. The switch is not consulted by
// isReady() or showAd().
void ReviveAdManager::setAvailable(bool value) {
  if (value == _available) return;
  _available = value;
  if (!value) closeAd();
}

bool ReviveAdManager::isReady() { return page && page->isReady(); }

// Tests readiness again because the launch ad path calls showAd() without asking isReady(); a page
// already open is left as it is.
void ReviveAdManager::showAd() {
  if (!_disposed && page && page->isReady() && !page->isOpen()) page->open();
}

void ReviveAdManager::closeAd() {
  if (page && page->isOpen()) page->close();
}

void ReviveAdManager::dispose() {
  // Stays set for good, so showAd() refuses from here on even if the page is loaded.
  _disposed = true;
  closeAd();
}

}  // namespace quillhaven::core::ad
