/*
 * Keeps an AdMob interstitial loaded and shows it on request. init picks the unit ids, starts the
 * extension, subscribes and makes the first request; after that the extension's events drive the
 * cycle, with an arrival announced to the ad manager and a dismissal, click or failure setting one
 * named timer that leads back to cacheAd. Requests pass through missed_, which holds back those
 * due while the adapter is switched off. The banner adapter shares the extension and is switched
 * off while an interstitial is on screen.
 */
#include "monetisation/ane/AdmobAdManager_zar.h"

#include <optional>
#include <random>

#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/GameAdNames.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "platform/native/AdMob.h"
#include "platform/native/AdMobErrorEvent.h"
#include "platform/native/AdMobEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::admob::AdMob;
using native::admob::AdMobErrorEvent;
using native::admob::AdMobEvent;

namespace {

double draw() {
  // A generator set from outside replaces the built-in one; it must stay below 1, or the draw in
  // init could reach 100.
  if (AdmobAdManager_zar::random) return AdmobAdManager_zar::random();
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// An id element of the record that is set: present and not empty.
std::optional<std::string> idElement(const Value& ids, size_t i) {
  const Value v = ids.at(i);
  if (v.isNullish()) return std::nullopt;
  std::string s = v.toString();
  // An empty string counts as unset, so a blank configured id leaves the remote one in force.
  if (s.empty()) return std::nullopt;
  return s;
}

const char* const kInterstitialEvents[] = {AdMobEvent::SCREEN_DISMISSED, AdMobEvent::SCREEN_PRESENTED,
                                           AdMobEvent::LEAVE_APPLICATION, AdMobEvent::RECEIVED_AD};

}  // namespace

flash::ClassInfo& AdmobAdManager_zar::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AdmobAdManager_zar>("com.quillhaven.core.ane::AdmobAdManager_zar", &ANEImp::classInfo())
          .prop("name", &AdmobAdManager_zar::name)
          .prop("available", &AdmobAdManager_zar::available, &AdmobAdManager_zar::setAvailable)
          .build();
  return ci;
}

std::shared_ptr<AdmobAdManager_zar> AdmobAdManager_zar::instance() {
  if (!_instance) _instance = std::make_shared<AdmobAdManager_zar>();
  return _instance;
}

void AdmobAdManager_zar::reset() { _instance.reset(); }

AdmobAdManager_zar::AdmobAdManager_zar() : ANEImp(0) {}

AdmobAdManager_zar::~AdmobAdManager_zar() {
  if (!listening_) return;
  for (const char* type : kInterstitialEvents)
    AdMob::removeEventListener(type, Listener(this, &AdmobAdManager_zar::onAdMobEvent));
  AdMob::removeEventListener(AdMobErrorEvent::FAILED_TO_RECEIVE_AD, Listener(this, &AdmobAdManager_zar::onAdMobError));
}

std::string AdmobAdManager_zar::name() const { return ad::GameAdNames::ADMOB; }

void AdmobAdManager_zar::init() {
  try {
    if (_initialized) return;
    // Set before the work, so a start that throws is not tried again, and the banner's init, which
    // starts this adapter when it has not started, cannot run it twice.
    _initialized = true;
    if (_disposed) return;
    const auto& remote = GameRemoteConfig::instance();
    adUnitId = remote.admobInterstitialId.value_or("");
    std::optional<std::string> bannerId = remote.admobBannerId;
    const int r = static_cast<int>(draw() * 100);
    // The configured ids take the runs the draw leaves them; a record
    // without AdMob ids has none to give, and the remote ids stay.
    const Value& ids = GameConfig::instance().admobIds;
    // With a share of 30, a draw of 0.305 gives r = 30 and keeps the remote ids, while 0.315 gives
    // 31 and takes the configured ones; 31 of the 100 values of r stay remote.
    if (r > remote.admobShare && ids.isArray()) {
      if (auto id = idElement(ids, 0)) adUnitId = *id;
      if (auto id = idElement(ids, 1)) bannerId = id;
    }
    AdMob::init(bannerId ? Value(*bannerId) : Value::null(), Value::null());
    for (const char* type : kInterstitialEvents)
      AdMob::addEventListener(type, Listener(this, &AdmobAdManager_zar::onAdMobEvent));
    AdMob::addEventListener(AdMobErrorEvent::FAILED_TO_RECEIVE_AD, Listener(this, &AdmobAdManager_zar::onAdMobError));
    listening_ = true;
    if (!adUnitId.empty()) cacheAd();
    if (bannerId && !bannerId->empty()) AdmobBannerAdManager_zar::instance();
  } catch (...) {
    reportCaught(name() + " init");
  }
}

void AdmobAdManager_zar::setAvailable(bool value) {
  // Stored before cacheAd runs, since cacheAd tests it again; with the old value the request would
  // be held back once more.
  _available = value;
  if (missed_.switched(value)) cacheAd();
}

void AdmobAdManager_zar::dispose() {
  _disposed = true;
  missed_.clear();
}

void AdmobAdManager_zar::cacheAd() {
  try {
    // _disposed is tested first, so a timer still pending after dispose, which does not clear it,
    // ends here without a request.
    if (_disposed || !missed_.due(_available)) return;
    if (!isReady()) AdMob::loadInterstitial(Value(adUnitId), false, Value::null());
  } catch (...) {
    reportCaught(name() + " cache");
  }
}

void AdmobAdManager_zar::cacheLater(double delay) {
  // The timer holds only a weak reference: it does not keep the adapter alive, and it must find
  // the adapter still there before it uses this.
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  TimerUtil::setTimer(
      CACHE_TIMER,
      [this, self](const flash::ValueList&) {
        if (self.lock()) cacheAd();
      },
      delay, 1);
}

bool AdmobAdManager_zar::isReady() {
  try {
    return AdMob::isInterstitialReady();
  } catch (...) {
    reportCaught(name() + " isReady");
    return false;
  }
}

void AdmobAdManager_zar::showAd() {
  try {
    if (_disposed || !_available || !isReady()) return;
    AdMob::showPendingInterstitial();
    GameUtils::sendEvent("Game_AdmobShow", Value::object({{"id", Value(adUnitId)}}), true, false);
  } catch (...) {
    reportCaught(name() + " showAd");
  }
}

void AdmobAdManager_zar::onAdMobEvent(flash::events::Event& e) {
  auto* event = dynamic_cast<AdMobEvent*>(&e);
  // Both AdMob adapters listen to the same event types; isInterstitial decides which of them acts.
  if (!event || !event->isInterstitial) return;
  const std::string& type = event->type();
  if (type == AdMobEvent::RECEIVED_AD) {
    retry_.reset();
    dispatchEvent(std::make_shared<flash::events::Event>(ad::GameAdManager::AD_READY));
  } else if (type == AdMobEvent::SCREEN_PRESENTED) {
    AdmobBannerAdManager_zar::instance()->setAvailable(false);
  } else if (type == AdMobEvent::SCREEN_DISMISSED) {
    AdmobBannerAdManager_zar::instance()->setAvailable(true);
    cacheLater(RECACHE_DELAY_MS);
  } else if (type == AdMobEvent::LEAVE_APPLICATION) {
    GameUtils::sendEvent("Game_AdmobClick", Value::null(), true, false);
    cacheLater(RECACHE_DELAY_MS);
  }
}

void AdmobAdManager_zar::onAdMobError(flash::events::Event& e) {
  auto* event = dynamic_cast<AdMobErrorEvent*>(&e);
  // Failures in a row wait 5000, 10000, 20000, 40000 and then 60000 ms; an arrival resets retry_,
  // and the next failure waits 5000 ms again.
  if (event && event->isInterstitial) cacheLater(retry_.nextDelay());
}

}  // namespace quillhaven::core::ane
