/*
 * Fetches the exit ad's descriptor, builds its page and opens or closes that page on request,
 * behind one lazily made instance. instance() only constructs; init() has to be called separately,
 * and its address goes through loadDescriptor(), whose callback sets the page. Until that page has
 * loaded, isReady() is false and showAd() neither opens nor sends anything.
 */
#include "monetisation/ad/ExitGameAd.h"

#include <memory>

#include "modules/h5/H5Page.h"
#include "monetisation/ad/AdDescriptor.h"
#include "monetisation/ad/AdPage.h"
#include "monetisation/ad/GameAdManager.h"
#include "platform/core/Error.h"
#include "platform/net/URLLoader.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ad {

using flash::Value;
using modules::h5::H5Page;

namespace {
// True while instance() runs make_unique, which needs a public constructor. The constructor throws
// without it, so a direct construction fails even when the slot is still empty.
bool constructing = false;
}

std::unique_ptr<ExitGameAd>& ExitGameAd::slot() {
  static auto* held = new std::unique_ptr<ExitGameAd>();
  return *held;
}

ExitGameAd& ExitGameAd::instance() {
  if (!slot()) {
    constructing = true;
    slot() = std::make_unique<ExitGameAd>();
    constructing = false;
  }
  return *slot();
}

void ExitGameAd::reset() { slot().reset(); }

ExitGameAd::ExitGameAd() {
  if (slot() || !constructing) throw flash::Error("Please use the static instance property!");
}

ExitGameAd::~ExitGameAd() {
  // The fetch callback holds a bare `this`, so a download still under way is closed before the
  // object goes.
  if (loader_) loader_->close();
}

void ExitGameAd::init() {
  // Nothing of the ads before their start date, nor in a TV build.
  if (!GameAdManager::adsDue()) return;
  const std::string url = GameRemoteConfig::instance().exitAdUrl.value_or("");
  GameUtils::sendEvent("ExitAd_Init", Value::object({{"url", Value(url)}}), true, false);
  if (!url.empty()) loadDescriptor(url);
}

void ExitGameAd::loadDescriptor(const std::string& url) {
  loader_ = AdDescriptor::fetch(url, [this](std::optional<AdDescriptor> d) {
    loader_.reset();
    if (!d) return;
    GameUtils::sendEvent("ExitAd_InitAd", d->data, true, false);
    page = AdPage::make(*d, static_cast<int>(LOAD_DELAY_MS), "exit ad page");
  });
}

bool ExitGameAd::isReady() const { return page && page->isReady(); }

void ExitGameAd::showAd() {
  if (!isReady()) return;
  page->open();
  GameUtils::sendEvent("ExitAd_Show", Value::null(), true, false);
}

void ExitGameAd::closeAd() {
  if (page) page->close();
}

}  // namespace quillhaven::core::ad
