#pragma once
// Baidu interstitials (network "BAIDU"), through the Baidu extension. Its
// start sets the record's Baidu id (baiduIds[0]) as the extension's key and
// caches the first interstitial; one is kept cached.
//
//   received    ready; "adReady"
//   dismissed   not ready; the next one asked for 10000 ms later
//   left app    not ready; "Game_BaiduAdClick"
//   failed      the next request through the named timer "baiduad_cachead":
//               10000 ms after the first failure, then backing off
//               (RetryBackoff: 20000 ms doubling up to 60000 ms) while
//               failures go on
//
// Every later request goes through that one named timer, so requests never
// pile up, and dispose clears it. A show while nothing is cached asks for
// one instead. Analytics: "Game_BaiduAdShow" {appID} after each show or
// request that passed the switches.

#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/RetryBackoff.h"

namespace native::baidu {
class BaiDu;
}

namespace quillhaven::core::ane {

class BaiduAdManager : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr const char* CACHE_TIMER = "baiduad_cachead";
  static constexpr double RECACHE_DELAY_MS = 10000;

  static std::shared_ptr<BaiduAdManager> instance();
  static void reset();

  BaiduAdManager();
  ~BaiduAdManager() override;

  std::string name() const override;
  void init() override;
  void setAvailable(bool value) override;
  bool available() const override { return _available; }
  bool isReady() override { return ready; }
  void showAd() override;
  void closeAd() override {}
  void dispose() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  bool disposed() const { return _disposed; }

 private:
  void cacheAd();
  void cacheAdLater(double delay);
  void onBaiduEvent(flash::events::Event& event);

  bool _available = true;
  bool ready = false;
  bool _disposed = false;
  // The extension listened on.
  std::shared_ptr<native::baidu::BaiDu> listened_;
  RetryBackoff retry_{RECACHE_DELAY_MS, 20000};
  static inline std::shared_ptr<BaiduAdManager> _instance;
};

}  // namespace quillhaven::core::ane
