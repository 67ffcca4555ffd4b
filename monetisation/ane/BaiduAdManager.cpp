/*
 * Loads and shows Baidu interstitials, with ready recording whether one can be shown. init sets
 * the key, subscribes and asks for the first ad; a received ad sets ready and is announced, and a
 * dismissal or failure leads through one named timer to the next request. Being switched off stops
 * showAd but not the loading, which goes on until dispose.
 */
#include "monetisation/ane/BaiduAdManager.h"

#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/GameAdNames.h"
#include "platform/native/BaiDu.h"
#include "platform/native/BaiDuAdEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameUtils.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::baidu::BaiDu;
using native::baidu::BaiDuAdEvent;

namespace {
const char* const kBaiduEvents[] = {BaiDuAdEvent::onInterstitialFailedReceive, BaiDuAdEvent::onInterstitialReceive,
                                    BaiDuAdEvent::onInterstitialPresent, BaiDuAdEvent::onInterstitialDismiss,
                                    BaiDuAdEvent::onInterstitialLeaveApplication};
}  // namespace

flash::ClassInfo& BaiduAdManager::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<BaiduAdManager>("com.quillhaven.core.ane::BaiduAdManager", &ANEImp::classInfo())
          .prop("name", &BaiduAdManager::name)
          .prop("available", &BaiduAdManager::available, &BaiduAdManager::setAvailable)
          .build();
  return ci;
}

std::shared_ptr<BaiduAdManager> BaiduAdManager::instance() {
  if (!_instance) _instance = std::make_shared<BaiduAdManager>();
  return _instance;
}

void BaiduAdManager::reset() { _instance.reset(); }

BaiduAdManager::BaiduAdManager() : ANEImp(0) {}

BaiduAdManager::~BaiduAdManager() {
  // listened_ is the very object the listeners were added to, and it stays null when the start
  // ended early, so there is then nothing to remove.
  if (!listened_) return;
  for (const char* type : kBaiduEvents)
    listened_->removeEventListener(type, Listener(this, &BaiduAdManager::onBaiduEvent));
}

std::string BaiduAdManager::name() const { return ad::GameAdNames::BAIDU; }

void BaiduAdManager::init() {
  try {
    if (_initialized) return;
    _initialized = true;
    if (_disposed) return;
    auto baidu = BaiDu::getInstance();
    // An unsupported device ends the start here, with no listeners and no request; _initialized
    // stays set, so it is not tried again.
    if (!baidu->supportDevice()) return;
    baidu->setKeys(GameConfig::instance().baiduIds.at(0).toString(), Value::null());
    for (const char* type : kBaiduEvents) baidu->addEventListener(type, Listener(this, &BaiduAdManager::onBaiduEvent));
    listened_ = baidu;
    baidu->cacheInterstitial(0);
  } catch (...) {
    reportCaught(name() + " init");
  }
}

void BaiduAdManager::setAvailable(bool value) {
  if (value == _available) return;
  _available = value;
  closeAd();
}

void BaiduAdManager::cacheAd() {
  try {
    if (!_disposed) BaiDu::getInstance()->cacheInterstitial();
  } catch (...) {
    reportCaught(name() + " cache");
  }
}

void BaiduAdManager::cacheAdLater(double delay) {
  if (_disposed) return;
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  TimerUtil::setTimer(
      CACHE_TIMER,
      [this, self](const flash::ValueList&) {
        if (self.lock()) cacheAd();
      },
      delay, 1);
}

void BaiduAdManager::showAd() {
  try {
    if (_disposed || !_available) return;
    auto baidu = BaiDu::getInstance();
    // Without a loaded ad this call shows nothing and only asks for one; its arrival is announced
    // by AD_READY, and showing it takes another showAd.
    if (ready)
      baidu->showInterstitial();
    else
      baidu->cacheInterstitial(0);
    GameUtils::sendEvent("Game_BaiduAdShow", Value::object({{"appID", GameConfig::instance().baiduIds.at(0)}}));
  } catch (...) {
    reportCaught(name() + " showAd");
  }
}

void BaiduAdManager::dispose() {
  // Set before the timer is cleared, so an event that comes later cannot start a new one through
  // cacheAdLater.
  _disposed = true;
  TimerUtil::clear(CACHE_TIMER);
  closeAd();
}

void BaiduAdManager::onBaiduEvent(flash::events::Event& e) {
  const std::string& type = e.type();
  if (type == BaiDuAdEvent::onInterstitialFailedReceive) {
    cacheAdLater(retry_.nextDelay());
  } else if (type == BaiDuAdEvent::onInterstitialReceive) {
    retry_.reset();
    // Set before the dispatch, because a listener may call showAd at once and must find ready
    // true.
    ready = true;
    dispatchEvent(std::make_shared<flash::events::Event>(ad::GameAdManager::AD_READY));
  } else if (type == BaiDuAdEvent::onInterstitialDismiss) {
    ready = false;
    cacheAdLater(RECACHE_DELAY_MS);
  } else if (type == BaiDuAdEvent::onInterstitialLeaveApplication) {
    // No reload is asked for here: a dismissal that follows sets the timer, and a showAd before
    // that finds ready false and makes the request itself.
    ready = false;
    GameUtils::sendEvent("Game_BaiduAdClick");
  }
}

}  // namespace quillhaven::core::ane
