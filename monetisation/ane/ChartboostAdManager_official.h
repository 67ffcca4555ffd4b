#pragma once
// Chartboost interstitials at the location "Default" (network "CHARTBOOST"),
// through the Chartboost extension. The video adapter
// (ChartboostVideoAdManager_official) is the same at "Main Menu". Both need
// the configuration record's Chartboost ids (app id, app signature); they
// share the extension, which the first of them to start starts, and the
// extension's delegate events reach every constructed adapter, each of which
// acts only on those of its own location.
//
//   cached     "adReady"
//   displayed  the AdMob banner switched off; "Game_ChartboostAdShow" {id}
//   clicked    "Game_ChartboostAdClick" {id}
//   dismissed  the banner switched on; the next ad cached 5000 ms later
//   failed     the next attempt through the named timer
//              "chartboostad_cachead_" + location: at once after the first
//              failure, then backing off (RetryBackoff: 1000 ms doubling up
//              to 60000 ms) while failures go on, so that a network that is
//              down is not asked in a loop
//
// A cache that comes due while the adapter is switched off is made when it
// is switched on again (MissedLoad).
//
// The analytics go to the game's tracker only; their id is the app id, which
// only the adapter that started the extension holds (null for the other).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/MissedLoad.h"
#include "monetisation/ane/RetryBackoff.h"

namespace native::chartboost {
class Chartboost;
}

namespace quillhaven::core::ane {

class ChartboostAdManager_official : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr const char* CACHE_TIMER_PREFIX = "chartboostad_cachead_";
  static constexpr double RECACHE_DELAY_MS = 5000;

  static std::shared_ptr<ChartboostAdManager_official> instance();
  // Drops both adapters and the shared state (a fresh runtime, or a test).
  static void reset();

  ChartboostAdManager_official();
  ~ChartboostAdManager_official() override;

  std::string name() const override;
  void init() override;
  void setAvailable(bool value) override;
  bool available() const override { return _available; }
  bool isReady() override;
  void showAd() override;
  void closeAd() override {}
  void dispose() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  const std::string& location() const { return cbLocation; }
  bool disposed() const { return _disposed; }

 protected:
  std::shared_ptr<native::chartboost::Chartboost> chartboost;
  std::optional<std::string> appId;
  std::optional<std::string> appSignature;
  std::string cbLocation;

 private:
  void onChartboostEvent(const std::string& location, const std::string& eventType);
  void cacheAd();
  static void doInterstitialAdEvent(const std::string& location, const std::string& eventType);

  bool _available = true;
  bool _disposed = false;
  RetryBackoff retry_{0, 1000};
  MissedLoad missed_;

  static inline bool startedOnce = false;
  static inline std::shared_ptr<ChartboostAdManager_official> _instance;
  // The handlers of every constructed adapter; never destroyed, so that
  // adapters that go at exit can leave it.
  struct Handler {
    const ChartboostAdManager_official* owner;
    std::function<void(const std::string&, const std::string&)> fn;
  };
  static std::vector<Handler>& eventHandlers();
};

}  // namespace quillhaven::core::ane
