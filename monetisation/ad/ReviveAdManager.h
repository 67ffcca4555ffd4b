#pragma once
// The house ad (network "REVIVE"): the maker's own page, the last fallback
// of every placement. Before the record's ad start date and in a TV build
// it does nothing at all (GameAdManager::adsDue). Once the remote
// configuration is in, the descriptor at
// its house-ad address (revive.centerAd) is read ("ReviveAd_Init" {url},
// then "ReviveAd_AdInit" with the descriptor) and its page made: loaded
// 10000 ms later, reloaded after each closing, links opening outside. The
// page's load makes the ad ready ("adReady"). No address, a failed download
// or no descriptor: the ad never becomes ready; nothing is tried again.

#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "platform/events/EventDispatcher.h"

namespace flash::net {
class URLLoader;
}
namespace quillhaven::modules::h5 {
class H5Page;
}

namespace quillhaven::core::ad {

class ReviveAdManager : public flash::events::EventDispatcher, public IAdManager {
  FLASH_CLASS()
 public:
  static constexpr double LOAD_DELAY_MS = 10000;

  static std::shared_ptr<ReviveAdManager> instance();
  static bool exists() { return static_cast<bool>(slot()); }
  static void reset();

  // Only instance() constructs: a second one throws.
  ReviveAdManager();
  ~ReviveAdManager() override;

  std::string name() const override;
  void init();
  bool available() const override { return _available; }
  void setAvailable(bool value) override;
  bool isReady() override;
  void showAd() override;
  void closeAd() override;
  void dispose() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  const std::shared_ptr<modules::h5::H5Page>& housePage() const { return page; }

 private:
  void onRemoteConfigReady(flash::events::Event& event);
  void loadAdConfig(const std::string& url);
  void onPageReady(flash::events::Event& event);

  bool initialized = false;
  bool _available = true;
  bool _disposed = false;
  bool listening_ = false;
  std::shared_ptr<modules::h5::H5Page> page;
  std::shared_ptr<flash::net::URLLoader> loader_;
  // Never destroyed at the end of the process, when the runtime it reaches
  // may be gone; reset() drops it while the runtime is there.
  static std::shared_ptr<ReviveAdManager>& slot();
};

}  // namespace quillhaven::core::ad
