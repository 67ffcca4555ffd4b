#pragma once
// Amazon Mobile Ads interstitials (network "AMAZON"), through the Amazon
// extension. Its start registers the application with the record's Amazon
// key (amazonIds[0]) and loads the first interstitial; one is kept loaded.
//
//   loaded      "adReady"
//   dismissed   "Game_AmazonClick"; the next one loaded 5000 ms later
//   collapsed   the next one loaded 5000 ms later
//   failed      the next attempt through the named timer "amazonad_cachead":
//               5000 ms after the first failure, then backing off
//               (RetryBackoff: 10000 ms doubling up to 60000 ms) while
//               failures go on
//
// Every reload goes through that one named timer, so reloads never pile up,
// and dispose clears it. A load that comes due while the adapter is switched
// off is made when it is switched on again (MissedLoad).
// Analytics: "Game_AmazonShow" {result} after each show.

#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/MissedLoad.h"
#include "monetisation/ane/RetryBackoff.h"

namespace quillhaven::core::ane {

class AmazonAd_official : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr const char* CACHE_TIMER = "amazonad_cachead";
  static constexpr double RECACHE_DELAY_MS = 5000;

  static std::shared_ptr<AmazonAd_official> instance();
  static void reset();

  AmazonAd_official();
  ~AmazonAd_official() override;

  std::string name() const override;
  void init() override;
  void setAvailable(bool value) override;
  bool available() const override { return _available; }
  bool isReady() override;
  void showAd() override;
  void closeAd() override {}
  void dispose() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  bool disposed() const { return _disposed; }

 private:
  void cacheAd();
  void cacheLater(double delay);
  void onAmazonEvent(flash::events::Event& event);

  bool _available = true;
  bool _disposed = false;
  bool listening_ = false;
  MissedLoad missed_;
  RetryBackoff retry_{RECACHE_DELAY_MS, 10000};
  static inline std::shared_ptr<AmazonAd_official> _instance;
};

}  // namespace quillhaven::core::ane
