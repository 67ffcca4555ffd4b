/*
 * Keeps one AdMob banner on screen under two independent switches, _available and _visible, with
 * placed_ recording whether a banner has been asked for and not destroyed since. init makes sure
 * the extension is started, places the banner and sets a repeating refresh; the setters then hide
 * it, show it or place it again. Before init the setters only store their values, which init
 * applies. dispose is final: later setter calls, refreshes and starts leave the extension alone.
 */
#include "monetisation/ane/AdmobBannerAdManager_zar.h"

#include "monetisation/ad/AdLocation.h"
#include "monetisation/ad/GameAdNames.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "platform/native/AdMob.h"
#include "platform/native/AdMobAdType.h"
#include "platform/native/AdMobAlignment.h"
#include "platform/native/AdMobErrorEvent.h"
#include "platform/native/AdMobEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameUtils.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::admob::AdMob;
using native::admob::AdMobAdType;
using native::admob::AdMobAlignment;
using native::admob::AdMobErrorEvent;
using native::admob::AdMobEvent;

namespace {

const char* const kBannerEvents[] = {AdMobEvent::SCREEN_DISMISSED, AdMobEvent::SCREEN_PRESENTED,
                                     AdMobEvent::LEAVE_APPLICATION, AdMobEvent::RECEIVED_AD};

// The banner's alignments for a position code; none for a code that places no banner.
bool placement(int code, const char*& horizontal, const char*& vertical) {
  // Both outputs are set together or not at all; place relies on the false result to keep null
  // alignments from the extension.
  switch (code) {
    case ad::AdLocation::TOP_CENTER:
      horizontal = AdMobAlignment::CENTER, vertical = AdMobAlignment::TOP;
      return true;
    case ad::AdLocation::BOTTOM_CENTER:
      horizontal = AdMobAlignment::CENTER, vertical = AdMobAlignment::BOTTOM;
      return true;
    case ad::AdLocation::TOP_RIGHT:
      horizontal = AdMobAlignment::RIGHT, vertical = AdMobAlignment::TOP;
      return true;
    case ad::AdLocation::BOTTOM_RIGHT:
      horizontal = AdMobAlignment::RIGHT, vertical = AdMobAlignment::BOTTOM;
      return true;
    case ad::AdLocation::TOP_LEFT:
      horizontal = AdMobAlignment::LEFT, vertical = AdMobAlignment::TOP;
      return true;
    case ad::AdLocation::BOTTOM_LEFT:
      horizontal = AdMobAlignment::LEFT, vertical = AdMobAlignment::BOTTOM;
      return true;
    default:
      return false;
  }
}

}  // namespace

flash::ClassInfo& AdmobBannerAdManager_zar::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AdmobBannerAdManager_zar>("com.quillhaven.core.ane::AdmobBannerAdManager_zar",
                                                    &ANEImp::classInfo())
          .prop("name", &AdmobBannerAdManager_zar::name)
          .prop("available", &AdmobBannerAdManager_zar::available, &AdmobBannerAdManager_zar::setAvailable)
          .prop("visible", &AdmobBannerAdManager_zar::visible, &AdmobBannerAdManager_zar::setVisible)
          .build();
  return ci;
}

std::shared_ptr<AdmobBannerAdManager_zar> AdmobBannerAdManager_zar::instance() {
  if (!_instance) _instance = std::make_shared<AdmobBannerAdManager_zar>();
  return _instance;
}

void AdmobBannerAdManager_zar::reset() { _instance.reset(); }

AdmobBannerAdManager_zar::AdmobBannerAdManager_zar() : ANEImp(0) {}

AdmobBannerAdManager_zar::~AdmobBannerAdManager_zar() {
  if (!listening_) return;
  for (const char* type : kBannerEvents)
    AdMob::removeEventListener(type, Listener(this, &AdmobBannerAdManager_zar::onAdMobEvent));
  AdMob::removeEventListener(AdMobErrorEvent::FAILED_TO_RECEIVE_AD,
                             Listener(this, &AdmobBannerAdManager_zar::onAdMobError));
}

std::string AdmobBannerAdManager_zar::name() const { return ad::GameAdNames::ADMOB_BANNER; }

void AdmobBannerAdManager_zar::init() {
  try {
    if (_initialized) return;
    _initialized = true;
    if (_disposed) return;
    // The extension is started (with the banner unit) before the banner is placed.
    auto interstitial = AdmobAdManager_zar::instance();
    // That start may call instance() of this class, which finds the object already made, so the
    // two starts do not chase each other.
    if (!interstitial->initialized()) interstitial->init();
    code_ = ad::AdLocation::TOP_CENTER;
    const Value& ids = GameConfig::instance().admobIds;
    // Top centre stands only when there are no ids at all; otherwise element 2 decides, and a code
    // outside the six known ones places nothing.
    if (!ids.isNullish()) code_ = ids.at(2).toInt();
    for (const char* type : kBannerEvents)
      AdMob::addEventListener(type, Listener(this, &AdmobBannerAdManager_zar::onAdMobEvent));
    AdMob::addEventListener(AdMobErrorEvent::FAILED_TO_RECEIVE_AD,
                            Listener(this, &AdmobBannerAdManager_zar::onAdMobError));
    listening_ = true;
    place();
    // A setter may have run before the start, when it could not reach the extension, so a switch
    // that is already off is applied now.
    if (!_available || !_visible) AdMob::setVisibility(false);
    std::weak_ptr<flash::ScriptObject> self = weak_from_this();
    // The closing 0 makes this timer repeat, unlike the 1 of the reload timers. It keeps running
    // while no banner is placed, and refreshAd then asks nothing.
    TimerUtil::setTimer(
        REFRESH_TIMER,
        [this, self](const flash::ValueList&) {
          if (self.lock()) refreshAd();
        },
        REFRESH_MS, 0);
  } catch (...) {
    reportCaught(name() + " init");
  }
}

void AdmobBannerAdManager_zar::place() {
  const char *horizontal = nullptr, *vertical = nullptr;
  if (!placement(code_, horizontal, vertical)) return;
  AdMob::showAd(GameInfo::isTablet ? AdMobAdType::IAB_BANNER : AdMobAdType::BANNER, horizontal, vertical, 0, 0);
  // Set when the banner is asked for, not when it arrives, so switching on again during loading
  // does not ask for a second one.
  placed_ = true;
}

void AdmobBannerAdManager_zar::setAvailable(bool value) {
  try {
    if (value != _available) _available = value;
    // The other switch must be on before this one reaches the extension: with _visible false,
    // setAvailable(true) only stores the flag, and the banner appears at a later setVisible(true).
    if (!_disposed && _initialized && _visible) {
      AdMob::setVisibility(value);
      // A banner that arrived while hidden was destroyed, so making it visible is not enough and
      // it has to be placed again.
      if (value && !placed_) place();
    }
  } catch (...) {
    reportCaught(name() + " available");
  }
}

void AdmobBannerAdManager_zar::setVisible(bool value) {
  try {
    if (value != _visible) _visible = value;
    // This runs even when the value has not changed, so a repeated setVisible(true) after closeAd
    // brings the banner back.
    if (!_disposed && _initialized && _available) {
      AdMob::setVisibility(value);
      if (value && !placed_) place();
    }
  } catch (...) {
    reportCaught(name() + " visible");
  }
}

void AdmobBannerAdManager_zar::refreshAd() {
  try {
    if (!_disposed && _available && _visible && placed_) AdMob::refreshAd();
  } catch (...) {
    reportCaught(name() + " refresh");
  }
}

void AdmobBannerAdManager_zar::closeAd() {
  try {
    // Cleared first, so even when destroyAd throws, the next switch-on places a new banner.
    placed_ = false;
    AdMob::destroyAd();
  } catch (...) {
    reportCaught(name() + " closeAd");
  }
}

void AdmobBannerAdManager_zar::dispose() {
  _disposed = true;
  TimerUtil::clear(REFRESH_TIMER);
  closeAd();
}

void AdmobBannerAdManager_zar::onAdMobEvent(flash::events::Event& e) {
  auto* event = dynamic_cast<AdMobEvent*>(&e);
  if (!event || event->isInterstitial) return;
  if (event->type() == AdMobEvent::RECEIVED_AD) {
    // A banner that arrives while it should not be seen goes.
    if (_disposed || !_available || !_visible) closeAd();
  } else if (event->type() == AdMobEvent::LEAVE_APPLICATION) {
    GameUtils::sendEvent("Game_AdmobClick", Value::null(), true, false);
  }
}

// A failure sets no timer of its own: placed_ stays true, so the next refresh asks again while
// both switches are on.
void AdmobBannerAdManager_zar::onAdMobError(flash::events::Event&) {}

}  // namespace quillhaven::core::ane
