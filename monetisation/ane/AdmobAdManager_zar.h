#pragma once
// AdMob interstitials (network "ADMOB") through the AdMob extension. Its
// start also starts the extension for the whole program, with the banner
// unit id, and brings the banner adapter into being when there is a banner
// unit.
//
// The unit ids come from the remote configuration or from the configuration
// record, chosen once a run by a draw r from 0 to 99 against the remote
// share (admob.factor): r at most the share keeps the remote ids, else each
// configured id that is set replaces its remote one. A record without AdMob
// ids keeps the remote ids whatever the draw.
//
//   received   "adReady"
//   presented  the AdMob banner switched off
//   dismissed  the banner switched on; the next ad requested 5000 ms later
//   clicked    "Game_AdmobClick"; the next ad requested 5000 ms later
//   failed     the next request through the named timer "admobad_cachead":
//              5000 ms after the first failure, then backing off
//              (RetryBackoff: 10000 ms doubling up to 60000 ms) while
//              failures go on
//
// A request that comes due while the adapter is switched off is made when it
// is switched on again (MissedLoad). Banner events (isInterstitial false)
// are the banner adapter's.

#include <functional>
#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/MissedLoad.h"
#include "monetisation/ane/RetryBackoff.h"

namespace quillhaven::core::ane {

class AdmobAdManager_zar : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr const char* CACHE_TIMER = "admobad_cachead";
  static constexpr double RECACHE_DELAY_MS = 5000;

  static std::shared_ptr<AdmobAdManager_zar> instance();
  static void reset();
  // Math.random for the draw (a test may fix it): a number in [0, 1).
  static inline std::function<double()> random;

  AdmobAdManager_zar();
  ~AdmobAdManager_zar() override;

  std::string name() const override;
  void init() override;
  void setAvailable(bool value) override;
  bool available() const override { return _available; }
  bool isReady() override;
  void showAd() override;
  void closeAd() override {}
  void dispose() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  // The interstitial unit id chosen at the start ("" before, or for none).
  const std::string& unitId() const { return adUnitId; }
  bool disposed() const { return _disposed; }

 private:
  void cacheAd();
  void cacheLater(double delay);
  void onAdMobEvent(flash::events::Event& event);
  void onAdMobError(flash::events::Event& event);

  bool _available = true;
  bool _disposed = false;
  bool listening_ = false;
  std::string adUnitId;
  RetryBackoff retry_{RECACHE_DELAY_MS, 10000};
  MissedLoad missed_;
  static inline std::shared_ptr<AdmobAdManager_zar> _instance;
};

}  // namespace quillhaven::core::ane
