#pragma once
// The one AdMob banner (network "ADMOB_BANNER"): placed once at the position
// code of the configuration record (AdLocation, element 2 of the AdMob ids;
// top centre without ids), refreshed every 30000 ms, and on screen only while
// it is both available (switched by the pause state, the interstitials and
// the pages: the last caller wins) and visible (as the game asks). A banner
// that arrives while it should not be seen is destroyed, and placed again
// at its position as soon as it is to be seen again; refreshing asks
// nothing while no banner is placed.
//
// It is never part of a placement order. It comes into being at the first
// use of instance(), which queues its start; its start starts the AdMob
// interstitial adapter first when that has not started.

#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"

namespace quillhaven::core::ane {

class AdmobBannerAdManager_zar : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr const char* REFRESH_TIMER = "Admob_Refresh";
  static constexpr double REFRESH_MS = 30000;

  static std::shared_ptr<AdmobBannerAdManager_zar> instance();
  // Whether instance() has made it (without making it).
  static bool exists() { return static_cast<bool>(_instance); }
  static void reset();

  AdmobBannerAdManager_zar();
  ~AdmobBannerAdManager_zar() override;

  std::string name() const override;
  void init() override;
  void setAvailable(bool value) override;
  bool available() const override { return _available; }
  bool visible() const { return _visible; }
  void setVisible(bool value);
  bool isReady() override { return true; }
  void showAd() override {}
  void closeAd() override;
  void dispose() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  bool disposed() const { return _disposed; }
  // A banner is placed (not destroyed since).
  bool placed() const { return placed_; }

 private:
  // Places the banner at the position code; a code that places none does nothing.
  void place();
  void refreshAd();
  void onAdMobEvent(flash::events::Event& event);
  void onAdMobError(flash::events::Event& event);

  bool _available = true;
  bool _visible = true;
  bool _disposed = false;
  bool listening_ = false;
  bool placed_ = false;
  int code_ = 0;
  static inline std::shared_ptr<AdmobBannerAdManager_zar> _instance;
};

}  // namespace quillhaven::core::ane
