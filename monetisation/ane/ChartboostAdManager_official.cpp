/*
 * Keeps an interstitial cached at one Chartboost location and shows it on request. The first
 * adapter to start hands the ids to the extension and registers static delegates, which pass each
 * event through the shared handler list to the adapters; each adapter drops events of other
 * locations. The events then drive the cycle: a dismissal or a failed load sets the location's
 * timer, which ends in cacheAd, and a successful load resets the backoff and announces the ad.
 * Switching off or disposing does not stop the timer; cacheAd checks both states when it fires.
 */
#include "monetisation/ane/ChartboostAdManager_official.h"

#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/GameAdNames.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "monetisation/ane/ChartboostVideoAdManager_official.h"
#include "platform/native/CBLocation.h"
#include "platform/native/Chartboost.h"
#include "platform/native/ChartboostEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameUtils.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ane {

using flash::Value;
using native::chartboost::CBLocation;
using native::chartboost::Chartboost;
using native::chartboost::ChartboostEvent;

namespace {
// An id element of the record: none when missing or empty.
std::optional<std::string> idElement(const Value& ids, size_t i) {
  const Value v = ids.at(i);
  if (v.isNullish()) return std::nullopt;
  std::string s = v.toString();
  if (s.empty()) return std::nullopt;
  return s;
}
}  // namespace

flash::ClassInfo& ChartboostAdManager_official::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ChartboostAdManager_official>("com.quillhaven.core.ane::ChartboostAdManager_official",
                                                        &ANEImp::classInfo())
          .prop("name", &ChartboostAdManager_official::name)
          .prop("available", &ChartboostAdManager_official::available, &ChartboostAdManager_official::setAvailable)
          .build();
  return ci;
}

std::vector<ChartboostAdManager_official::Handler>& ChartboostAdManager_official::eventHandlers() {
  static auto* handlers = new std::vector<Handler>;
  return *handlers;
}

std::shared_ptr<ChartboostAdManager_official> ChartboostAdManager_official::instance() {
  if (!_instance) _instance = std::make_shared<ChartboostAdManager_official>();
  return _instance;
}

void ChartboostAdManager_official::reset() {
  // The instances go first, as their destructors still look through the handler list that is
  // cleared at the end. An adapter held elsewhere survives this but gets no more events.
  _instance.reset();
  ChartboostVideoAdManager_official::reset();
  startedOnce = false;
  eventHandlers().clear();
}

ChartboostAdManager_official::ChartboostAdManager_official() : ANEImp(0), cbLocation(CBLocation::DEFAULT) {
  // Registered at construction, not at init, and on behalf of subclasses too, as they run this
  // constructor. The raw pointer is good only until the destructor empties the slot.
  eventHandlers().push_back({this, [this](const std::string& location, const std::string& eventType) {
                               onChartboostEvent(location, eventType);
                             }});
}

ChartboostAdManager_official::~ChartboostAdManager_official() {
  // The slot stays in the list with an empty function, which doInterstitialAdEvent skips.
  for (auto& handler : eventHandlers())
    if (handler.owner == this) handler.fn = nullptr;
}

std::string ChartboostAdManager_official::name() const { return ad::GameAdNames::CHARTBOOST; }

void ChartboostAdManager_official::init() {
  try {
    if (_initialized) return;
    // Set before the work, so a start that fails or finds no ids is not repeated by a later call.
    _initialized = true;
    if (_disposed) return;
    chartboost = Chartboost::getInstance();
    // Shared by all adapters: the extension is started and its delegates are registered once, and
    // a later adapter goes straight to caching its own location.
    if (!startedOnce) {
      startedOnce = true;
      const Value& ids = GameConfig::instance().chartboostIds;
      if (!ids.isArray()) return;
      auto id = idElement(ids, 0), signature = idElement(ids, 1);
      if (!id || !signature) return;
      appId = id;
      appSignature = signature;
      chartboost->startWith(*appId, *appSignature);
      GameUtils::sendEvent("Game_ChartboostAdInit", Value::object({{"id", Value(*appId)}}), true, false);
      // The adapters decide when to load, through cacheAd and its timer, so the extension's own
      // caching is switched off.
      chartboost->setAutoCacheAds(false);
      for (const char* type :
           {ChartboostEvent::DID_CACHE_INTERSTITIAL, ChartboostEvent::DID_CLICK_INTERSTITIAL,
            ChartboostEvent::DID_CLOSE_INTERSTITIAL, ChartboostEvent::DID_DISMISS_INTERSTITIAL,
            ChartboostEvent::DID_FAIL_TO_LOAD_INTERSTITIAL, ChartboostEvent::DID_DISPLAY_INTERSTITIAL}) {
        const std::string eventType = type;
        // The delegate captures only the event type, no adapter, so it stays valid whichever
        // adapters come and go.
        chartboost->addDelegateEvent(eventType, [eventType](const std::string& location, const Value&) {
          doInterstitialAdEvent(location, eventType);
        });
      }
    }
    cacheAd();
  } catch (...) {
    reportCaught(name() + " init");
  }
}

void ChartboostAdManager_official::doInterstitialAdEvent(const std::string& location, const std::string& eventType) {
  // A copy: a handler may construct another adapter.
  const auto handlers = eventHandlers();
  for (const auto& handler : handlers)
    if (handler.fn) handler.fn(location, eventType);
}

void ChartboostAdManager_official::onChartboostEvent(const std::string& location, const std::string& eventType) {
  if (location != cbLocation) return;
  const Value id = appId ? Value(*appId) : Value::null();
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  auto cacheLater = [this, self](double delay) {
    // The location is part of the timer's name, so adapters at different locations do not replace
    // each other's timers.
    TimerUtil::setTimer(
        CACHE_TIMER_PREFIX + cbLocation,
        [this, self](const flash::ValueList&) {
          // The timer can outlive the adapter; the weak pointer tells whether this may still be
          // used.
          if (self.lock()) cacheAd();
        },
        delay, 1);
  };
  if (eventType == ChartboostEvent::DID_CACHE_INTERSTITIAL) {
    retry_.reset();
    dispatchEvent(std::make_shared<flash::events::Event>(ad::GameAdManager::AD_READY));
  } else if (eventType == ChartboostEvent::DID_CLICK_INTERSTITIAL) {
    GameUtils::sendEvent("Game_ChartboostAdClick", Value::object({{"id", id}}), true, false);
  } else if (eventType == ChartboostEvent::DID_DISMISS_INTERSTITIAL) {
    AdmobBannerAdManager_zar::instance()->setAvailable(true);
    cacheLater(RECACHE_DELAY_MS);
  } else if (eventType == ChartboostEvent::DID_FAIL_TO_LOAD_INTERSTITIAL) {
    // With retry_ at {0, 1000}, failures in a row wait 0, 1000, 2000, 4000 ms and so on up to
    // 60000; a cached ad starts the row again at 0.
    cacheLater(retry_.nextDelay());
  } else if (eventType == ChartboostEvent::DID_DISPLAY_INTERSTITIAL) {
    AdmobBannerAdManager_zar::instance()->setAvailable(false);
    GameUtils::sendEvent("Game_ChartboostAdShow", Value::object({{"id", id}}), true, false);
  }
}

void ChartboostAdManager_official::cacheAd() {
  try {
    // The order matters: due() is reached only by a started, undisposed adapter, so no other
    // records a missed load to be made up later.
    if (_disposed || !chartboost || !missed_.due(_available)) return;
    if (!chartboost->hasInterstitial(cbLocation)) chartboost->cacheInterstitial(cbLocation);
  } catch (...) {
    reportCaught(name() + " cache");
  }
}

void ChartboostAdManager_official::setAvailable(bool value) {
  if (value == _available) return;
  // Changed before cacheAd is called below, because cacheAd reads it to decide whether loading is
  // allowed.
  _available = value;
  if (!value) closeAd();
  if (missed_.switched(value)) cacheAd();
}

bool ChartboostAdManager_official::isReady() {
  if (!chartboost) return false;
  try {
    // Asked of the extension each time; no flag is kept here that could fall behind it.
    return chartboost->hasInterstitial(cbLocation);
  } catch (...) {
    reportCaught(name() + " isReady");
    return false;
  }
}

void ChartboostAdManager_official::showAd() {
  if (_disposed || !_available || !isReady()) return;
  try {
    chartboost->showInterstitial(cbLocation);
  } catch (...) {
    reportCaught(name() + " showAd");
  }
}

void ChartboostAdManager_official::dispose() {
  _disposed = true;
  // Forgets a load missed while switched off; a timer still running comes to nothing in cacheAd,
  // which checks _disposed.
  missed_.clear();
  closeAd();
}

}  // namespace quillhaven::core::ane
