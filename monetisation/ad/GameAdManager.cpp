/*
 * Chooses which ad to show and keeps the account of it. init() fills one list of interstitial and
 * one of video adapters; the placements hand a list of names to showAdInOrder(), which shows the
 * first ready adapter and passes its name to adShown() for the time, the event and the idle mode.
 * The ordered placements show nothing before init(), after dispose() or while _available is false;
 * showPageAd() has a separate path for that last case. Adapter events come back through
 * onAdReady() and onVideoAdComplete().
 */
#include "monetisation/ad/GameAdManager.h"

#include <algorithm>
#include <cmath>

#include "monetisation/ad/GameAdNames.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/AdcolonyAd.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "monetisation/ane/AmazonAd_official.h"
#include "monetisation/ane/BaiduAdManager.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "monetisation/ane/ChartboostAdManager_official.h"
#include "monetisation/ane/ChartboostVideoAdManager_official.h"
#include "monetisation/ane/VungleAd.h"
#include "platform/system/NativeApplication.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameManager.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/TimerUtil.h"

namespace quillhaven::core::ad {

using flash::Value;
using flash::events::Event;
using flash::events::Listener;

namespace {
bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

flash::ClassInfo& GameAdManager::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<GameAdManager>("com.quillhaven.core.ad::GameAdManager",
                                                                  &flash::events::EventDispatcher::classInfo())
                                   .prop("available", &GameAdManager::available, &GameAdManager::setAvailable)
                                   .prop("lastShowTime", &GameAdManager::lastShowTime)
                                   .build();
  return ci;
}

std::shared_ptr<GameAdManager> GameAdManager::instance() {
  if (!_instance) _instance = std::make_shared<GameAdManager>();
  return _instance;
}

void GameAdManager::reset() { _instance.reset(); }

// The listeners hold a bare `this` and the adapters are shared, so they may outlive the manager;
// an event after a reset() would otherwise reach a destroyed object.
GameAdManager::~GameAdManager() {
  for (auto& ad : _interstitialAds)
    ad->dispatcher().removeEventListener(AD_READY, Listener(this, &GameAdManager::onAdReady));
  for (auto& ad : _videoAds)
    ad->dispatcher().removeEventListener(Event::COMPLETE, Listener(this, &GameAdManager::onVideoAdComplete));
}

void GameAdManager::init() {
  try {
    if (_initialized || _disposed) return;
    // Set before the work, so a second call never registers an adapter twice. When the ads are not
    // due or a step throws, the manager still counts as initialized, with whatever the lists hold
    // by then.
    _initialized = true;
    if (!adsDue()) return;
    const auto& config = GameConfig::instance();

    if (!config.chartboostIds.isNullish()) _interstitialAds.push_back(ane::ChartboostAdManager_official::instance());
    if (!config.amazonIds.isNullish()) _interstitialAds.push_back(ane::AmazonAd_official::instance());
    if (!config.admobIds.isNullish()) _interstitialAds.push_back(ane::AdmobAdManager_zar::instance());
    if (!config.baiduIds.isNullish()) _interstitialAds.push_back(ane::BaiduAdManager::instance());
    // The house ad joins only behind at least one network. With no interstitial ids in the record
    // it is not registered, and a "REVIVE" in an order then finds nothing.
    if (!_interstitialAds.empty() && houseAd)
      if (auto house = houseAd()) _interstitialAds.push_back(house);
    if (!config.adColonyIds.isNullish()) _videoAds.push_back(ane::AdcolonyAd::instance());
    if (!config.vungleIds.isNullish()) _videoAds.push_back(ane::VungleAd::instance());
    if (!config.chartboostIds.isNullish()) _videoAds.push_back(ane::ChartboostVideoAdManager_official::instance());

    // The launch list is read here once; a name that enters it after init() gets no listener.
    const auto& launch = GameRemoteConfig::instance().launchAdNetworks;
    for (auto& ad : _interstitialAds)
      if (contains(launch, ad->name()))
        ad->dispatcher().addEventListener(AD_READY, Listener(this, &GameAdManager::onAdReady));
    for (auto& ad : _videoAds)
      ad->dispatcher().addEventListener(Event::COMPLETE, Listener(this, &GameAdManager::onVideoAdComplete));
  } catch (...) {
    ane::ANEImp::reportCaught("ad manager init");
  }
}

bool GameAdManager::adsDue() { return GameManager::adsDue(); }

// Handles the launch ad. The listeners come off before the time and the launchAd setting are
// looked at, so a first event that comes too late, or with launch ads off, still uses up the one
// chance. An event at 39999 ms can show its ad, one at 40000 ms cannot.
void GameAdManager::onAdReady(Event& event) {
  if (_disposed) return;
  // Only the first "adReady" counts.
  for (auto& ad : _interstitialAds)
    ad->dispatcher().removeEventListener(AD_READY, Listener(this, &GameAdManager::onAdReady));
  // The event carries its target as a general object; the cast gives null for one that is not an
  // adapter.
  auto* ad = dynamic_cast<IAdManager*>(event.target());
  if (!ad || flash::utils::getTimer() > LAUNCH_AD_LIMIT_MS) return;
  if (GameConfig::instance().launchAd) ad->showAd();
}

// Sends any video adapter's completion on under the manager's own event name, so listeners need
// not know which network played.
void GameAdManager::onVideoAdComplete(Event&) { dispatchEvent(std::make_shared<Event>(VIDEO_AD_COMPLETE)); }

// Interstitials are searched first, so a name held by both lists gives the interstitial; null when
// no registered adapter has the name.
std::shared_ptr<IAdManager> GameAdManager::getAdByName(const std::string& name) const {
  for (const auto& ad : _interstitialAds)
    if (ad->name() == name) return ad;
  for (const auto& ad : _videoAds)
    if (ad->name() == name) return ad;
  return nullptr;
}

void GameAdManager::showAdInOrder(std::vector<std::string>& order, bool videosOnly) {
  if (order.empty() || !_initialized || !_available || _disposed) return;
  // The caller's own list grows here, at most once, because the name is found on the next call. In
  // a videos-only walk the added name matches a video adapter only if one bears it.
  if (!contains(order, GameAdNames::REVIVE)) order.push_back(GameAdNames::REVIVE);
  std::string shown;
  // For example {"BAIDU", "ADMOB"} has become {"BAIDU", "ADMOB", "REVIVE"}: with Baidu not
  // registered and AdMob not ready, the first two are passed over and the house ad shows if it is
  // ready. When none is ready, `shown` stays empty and adShown() is not called, so the spacing is
  // not restarted.
  for (size_t i = 0; i < order.size(); ++i) {
    std::shared_ptr<IAdManager> ad;
    if (!videosOnly)
      ad = getAdByName(order[i]);
    else
      for (const auto& video : _videoAds)
        if (!ad && video->name() == order[i]) ad = video;
    if (ad && ad->isReady()) {
      ad->showAd();
      shown = order[i];
      break;
    }
  }
  if (!shown.empty()) adShown(shown);
}

void GameAdManager::adShown(const std::string& name) {
  _lastShowTime = flash::utils::getTimer();
  dispatchEvent(std::make_shared<Event>(SHOW_AD));
  GameUtils::sendEvent("Game_ShowAd", Value::object({{"adType", Value(name)}}), true, true);
  flash::desktop::NativeApplication::nativeApplication()->setSystemIdleMode(flash::desktop::SystemIdleMode::KEEP_AWAKE);
  // The timer may fire after the manager is gone; the weak pointer lets the callback find that out
  // before it uses `this`.
  std::weak_ptr<flash::ScriptObject> self = weak_from_this();
  TimerUtil::setTimer(
      IDLE_TIMER,
      [this, self](const flash::ValueList&) {
        if (self.lock()) restoreIdleMode();
      },
      KEEP_AWAKE_MS, 1);
}

void GameAdManager::restoreIdleMode() {
  flash::desktop::NativeApplication::nativeApplication()->setSystemIdleMode(flash::desktop::SystemIdleMode::NORMAL);
}

// Example: with video adapters ADCOLONY and VUNGLE, adOrder {"ADMOB", "VUNGLE"} and embedAdOrder
// {"VUNGLE", "ADCOLONY"}, the result is {"VUNGLE", "ADCOLONY"}. ADMOB is dropped as no video
// adapter, and the second VUNGLE as a repeat.
std::vector<std::string> GameAdManager::filteredOrder(const std::vector<std::shared_ptr<IAdManager>>& ads) {
  const auto& remote = GameRemoteConfig::instance();
  std::vector<std::string> names;
  for (const auto& ad : ads) names.push_back(ad->name());
  // Each name kept is an adapter's and is kept once, so the order kept is
  // never longer than `names` and one look at each entry decides it.
  std::vector<std::string> order;
  for (const auto* list : {&remote.adOrder, &remote.embedAdOrder})
    for (const auto& s : *list)
      if (contains(names, s) && !contains(order, s)) order.push_back(s);
  return order;
}

void GameAdManager::showSceneChangeAd() { showAdInOrder(GameRemoteConfig::instance().adOrder); }
void GameAdManager::showEmbedAd() { showAdInOrder(GameRemoteConfig::instance().embedAdOrder); }
void GameAdManager::showClickAd() { showAdInOrder(GameRemoteConfig::instance().clickAdOrder); }

void GameAdManager::showInterstitialAd() {
  // An ad shown at 30000 ms blocks this until 50000 ms, and videos count too, since adShown()
  // notes the time for both. The starting value of -50000 lets the first request through even at
  // time 0.
  if (static_cast<double>(flash::utils::getTimer()) - _lastShowTime < INTERSTITIAL_SPACING_MS) return;
  std::vector<std::string> order = filteredOrder(_interstitialAds);
  showAdInOrder(order);
}

void GameAdManager::showPageAd() {
  // Before init() or after dispose() the ordinary path is taken as well, and showAdInOrder() then
  // refuses.
  if (_available || !_initialized || _disposed) {
    showInterstitialAd();
    return;
  }
  // The game is paused under the page (the ads are off): the house ad,
  // which shows in a page of its own above it, answers.
  if (static_cast<double>(flash::utils::getTimer()) - _lastShowTime < INTERSTITIAL_SPACING_MS) return;
  // showAdInOrder() would refuse while _available is false, so the house ad is asked directly and
  // adShown() is called by hand to keep the spacing. This works because ReviveAdManager::isReady()
  // does not look at its own on/off switch.
  auto house = getAdByName(GameAdNames::REVIVE);
  if (!house || !house->isReady()) return;
  house->showAd();
  adShown(GameAdNames::REVIVE);
}

// Has no spacing test of its own, but a video shown here restarts the spacing for interstitials.
void GameAdManager::showVideoAd() {
  std::vector<std::string> order = filteredOrder(_videoAds);
  showAdInOrder(order, true);
}

// Asks the registered adapters alone, not the remote orders or the spacing, so true does not
// promise that showInterstitialAd() will show one now.
bool GameAdManager::hasInterstitial() {
  if (!_initialized || !_available || _disposed) return false;
  for (auto& ad : _interstitialAds)
    if (ad->isReady()) return true;
  return false;
}

bool GameAdManager::hasVideo() {
  if (!_initialized || !_available || _disposed) return false;
  for (auto& ad : _videoAds)
    if (ad->isReady()) return true;
  return false;
}

void GameAdManager::setAvailable(bool value) {
  if (value == _available) return;
  _available = value;
  // Before init() only the flag changes; the adapters and the banner are left alone.
  if (!_initialized || _disposed) return;
  for (auto& ad : _interstitialAds) ad->setAvailable(value);
  ane::AdmobBannerAdManager_zar::instance()->setAvailable(value);
}

void GameAdManager::setBannerVisible(bool visible) {
  if (_initialized && _available && !_disposed) ane::AdmobBannerAdManager_zar::instance()->setVisible(visible);
}

void GameAdManager::dispose() {
  try {
    if (_disposed) return;
    // Set before the adapters are stopped, so an error on the way still leaves the manager closed
    // to placements, and a later init() does nothing.
    _disposed = true;
    ane::AdmobBannerAdManager_zar::instance()->dispose();
    for (auto& ad : _interstitialAds) ad->dispose();
    for (auto& ad : _videoAds) ad->dispose();
  } catch (...) {
    ane::ANEImp::reportCaught("ad manager dispose");
  }
}

}  // namespace quillhaven::core::ad
