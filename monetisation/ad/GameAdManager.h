#pragma once
// The one object through which the shell shows ads.
//
// init() registers, once, the adapters for which the configuration record
// holds ids, in a fixed order: interstitials Chartboost, Amazon, AdMob,
// Baidu (then the house ad, when there is one, after any network), videos
// AdColony, Vungle, Chartboost at its second location; but only once the
// record's ad start date has passed, and never in a TV build (adsDue).
//
// Placements walk a list of network names, with "REVIVE" (the house ad)
// appended when missing, and show the first registered adapter that is
// ready. The scene-change, embed and click placements walk the remote lists
// themselves, so the "REVIVE" appended stays in them; the interstitial and
// video placements walk a new list: the remote value order then the embed
// order, kept to the names of the registered interstitial (video) adapters,
// each once; a video placement shows a video adapter or nothing (never the
// house ad, which would never report a finished video). An interstitial
// needs 20000 ms since the last ad a placement showed. A shown ad dispatches "showAd", sends "Game_ShowAd" {adType} to
// both trackers and keeps the device awake for 5000 ms.
//
// The launch ad: the first "adReady" of an adapter named in the remote
// launch list, before 40000 ms, shows that ad at once when the record asks
// for a launch ad, outside the placement bookkeeping.
//
// `available` follows the game's pause state and reaches the interstitial
// adapters and the AdMob banner; dispose() stops every adapter for good.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monetisation/ad/IAdManager.h"
#include "platform/events/EventDispatcher.h"

namespace quillhaven::core::ad {

class GameAdManager : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* AD_READY = "adReady";
  static constexpr const char* SHOW_AD = "showAd";
  static constexpr const char* VIDEO_AD_COMPLETE = "videoAdComplete";
  static constexpr const char* IDLE_TIMER = "__idleToNornal";
  static constexpr double INTERSTITIAL_SPACING_MS = 20000;
  static constexpr int LAUNCH_AD_LIMIT_MS = 39999;
  static constexpr double KEEP_AWAKE_MS = 5000;

  static std::shared_ptr<GameAdManager> instance();
  static void reset();

  // Whether the ads run at all in this run (GameManager::adsDue: decided
  // once, when the services start). The manager, the house ad and the exit
  // ad all ask it.
  static bool adsDue();

  // The house ad ("REVIVE"), once the pages can show it; empty: none.
  static inline std::function<std::shared_ptr<IAdManager>()> houseAd;

  void init();
  bool available() const { return _available; }
  void setAvailable(bool value);
  bool hasInterstitial();
  bool hasVideo();
  void showSceneChangeAd();
  void showEmbedAd();
  void showClickAd();
  void showVideoAd();
  void showInterstitialAd();
  // An interstitial a page asks for ([cmd_showad]): as showInterstitialAd,
  // and while the ads are switched off for a paused game (a module such as
  // the app wall is open) the house ad answers, above the page.
  void showPageAd();
  void dispose();
  void setBannerVisible(bool visible);

  bool initialized() const { return _initialized; }
  bool disposed() const { return _disposed; }
  int lastShowTime() const { return _lastShowTime; }
  const std::vector<std::shared_ptr<IAdManager>>& interstitialAds() const { return _interstitialAds; }
  const std::vector<std::shared_ptr<IAdManager>>& videoAds() const { return _videoAds; }

  ~GameAdManager() override;

 private:
  std::shared_ptr<IAdManager> getAdByName(const std::string& name) const;
  // `videosOnly`: the names are looked up among the video adapters alone.
  void showAdInOrder(std::vector<std::string>& order, bool videosOnly = false);
  // A new order: value then embed, kept to `ads`' names, each once.
  static std::vector<std::string> filteredOrder(const std::vector<std::shared_ptr<IAdManager>>& ads);
  // The bookkeeping of an ad shown: spacing, "showAd", analytics, the device kept awake.
  void adShown(const std::string& name);
  void restoreIdleMode();
  void onAdReady(flash::events::Event& event);
  void onVideoAdComplete(flash::events::Event& event);

  bool _initialized = false;
  bool _available = true;
  int _lastShowTime = -50000;
  bool _disposed = false;
  std::vector<std::shared_ptr<IAdManager>> _interstitialAds;
  std::vector<std::shared_ptr<IAdManager>> _videoAds;
  static inline std::shared_ptr<GameAdManager> _instance;
};

}  // namespace quillhaven::core::ad
