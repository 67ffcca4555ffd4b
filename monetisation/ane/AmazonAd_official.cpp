/*
 * Keeps one Amazon interstitial loaded and shows it when asked. init registers the application and
 * asks for the first ad; from there events drive the cycle, an arrival being announced and a close
 * or a failure setting the named timer that calls cacheAd again. Whether an ad is ready is asked
 * of the extension each time instead of being stored here. Without Amazon ids in the record init
 * stops before it subscribes or loads, and dispose ends the cycle for good.
 */
#include "monetisation/ane/AmazonAd_official.h"

#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/GameAdNames.h"
#include "platform/native/AmazonMobileAds.h"
#include "platform/native/AmazonMobileAdsEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameUtils.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::amazon::AmazonMobileAds;
using native::amazon::AmazonMobileAdsEvent;

namespace {
// AD_EXPANDED is subscribed with the rest but has no branch in onAmazonEvent, so it changes
// nothing.
const char* const kAmazonEvents[] = {AmazonMobileAdsEvent::AD_COLLAPSED, AmazonMobileAdsEvent::AD_DISMISSED,
                                     AmazonMobileAdsEvent::AD_EXPANDED, AmazonMobileAdsEvent::AD_FAILED_TO_LOAD,
                                     AmazonMobileAdsEvent::AD_LOADED};
}  // namespace

flash::ClassInfo& AmazonAd_official::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AmazonAd_official>("com.quillhaven.core.ane::AmazonAd_official", &ANEImp::classInfo())
          .prop("name", &AmazonAd_official::name)
          .prop("available", &AmazonAd_official::available, &AmazonAd_official::setAvailable)
          .build();
  return ci;
}

std::shared_ptr<AmazonAd_official> AmazonAd_official::instance() {
  if (!_instance) _instance = std::make_shared<AmazonAd_official>();
  return _instance;
}

void AmazonAd_official::reset() { _instance.reset(); }

AmazonAd_official::AmazonAd_official() : ANEImp(0) {}

AmazonAd_official::~AmazonAd_official() {
  if (!listening_) return;
  for (const char* type : kAmazonEvents)
    AmazonMobileAds::removeEventListener(type, Listener(this, &AmazonAd_official::onAmazonEvent));
}

std::string AmazonAd_official::name() const { return ad::GameAdNames::AMAZON; }

void AmazonAd_official::init() {
  try {
    if (_initialized) return;
    _initialized = true;
    const Value& ids = GameConfig::instance().amazonIds;
    if (ids.isNullish()) return;
    // The key is set before registerApplication, and the listeners are in place before the first
    // load, so that its outcome is heard.
    AmazonMobileAds::setApplicationKey({ids.at(0).toString()});
    AmazonMobileAds::enableGeoLocation({true});
    for (const char* type : kAmazonEvents)
      AmazonMobileAds::addEventListener(type, Listener(this, &AmazonAd_official::onAmazonEvent));
    listening_ = true;
    AmazonMobileAds::registerApplication();
    cacheAd();
  } catch (...) {
    reportCaught(name() + " init");
  }
}

void AmazonAd_official::setAvailable(bool value) {
  _available = value;
  if (missed_.switched(value)) cacheAd();
}

void AmazonAd_official::cacheAd() {
  try {
    // The order of the tests matters: due comes before isReady, so a load that falls while
    // switched off is noted for setAvailable without asking the extension.
    if (_disposed || !missed_.due(_available) || isReady()) return;
    AmazonMobileAds::createInterstitialAd();
    AmazonMobileAds::loadInterstitialAd();
  } catch (...) {
    reportCaught(name() + " cache");
  }
}

void AmazonAd_official::cacheLater(double delay) {
  // An event can still arrive after dispose has cleared the timer; without this check it would set
  // the timer again.
  if (_disposed) return;
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  TimerUtil::setTimer(
      CACHE_TIMER,
      [this, self](const flash::ValueList&) {
        if (self.lock()) cacheAd();
      },
      delay, 1);
}

bool AmazonAd_official::isReady() {
  try {
    return AmazonMobileAds::isInterstitialAdReady().booleanValue;
  } catch (...) {
    reportCaught(name() + " isReady");
    return false;
  }
}

void AmazonAd_official::showAd() {
  try {
    if (_disposed || !_available || !isReady()) return;
    const auto shown = AmazonMobileAds::showInterstitialAd();
    // The result is the extension's own answer, so a show it refused is reported too, with false.
    GameUtils::sendEvent("Game_AmazonShow", Value::object({{"result", Value(shown.booleanValue)}}));
  } catch (...) {
    reportCaught(name() + " showAd");
  }
}

void AmazonAd_official::dispose() {
  _disposed = true;
  // Drops a load held back while switched off, so a later setAvailable(true) has none to make up.
  missed_.clear();
  TimerUtil::clear(CACHE_TIMER);
}

void AmazonAd_official::onAmazonEvent(flash::events::Event& e) {
  const std::string& type = e.type();
  if (type == AmazonMobileAdsEvent::AD_LOADED) {
    // A success ends the run of failures: after waits of 5000, 10000 and 20000 ms, the next
    // failure waits 5000 ms again.
    retry_.reset();
    dispatchEvent(std::make_shared<flash::events::Event>(ad::GameAdManager::AD_READY));
  } else if (type == AmazonMobileAdsEvent::AD_DISMISSED) {
    GameUtils::sendEvent("Game_AmazonClick");
    cacheLater(RECACHE_DELAY_MS);
  } else if (type == AmazonMobileAdsEvent::AD_COLLAPSED) {
    cacheLater(RECACHE_DELAY_MS);
  } else if (type == AmazonMobileAdsEvent::AD_FAILED_TO_LOAD) {
    cacheLater(retry_.nextDelay());
  }
}

}  // namespace quillhaven::core::ane
