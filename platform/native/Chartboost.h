#pragma once
// The Chartboost extension's scripted interface: interstitials cached and
// shown at named locations (CBLocation). The one instance (getInstance)
// calls the native function of the same name on the extension's context
// ("chartboost") for each operation; what the native half reports arrives
// on a later turn as the delegate events (ChartboostEvent) of the handlers
// added with addDelegateEvent, each called with the location (and, for a
// failed load, a CBLoadError).
//
// Without the extension (absent) getInstance throws ReferenceError
// ("Error #1065: Variable Chartboost is not defined.").

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::external {
class ExtensionContext;
}

namespace native::chartboost {

class Chartboost : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* EXTENSION_ID = "chartboost";

  // (location, the CBLoadError of a failed load or undefined)
  using Delegate = std::function<void(const std::string& location, const flash::Value& error)>;

  static std::shared_ptr<Chartboost> getInstance();
  // Forgets the instance (a fresh runtime, or a test).
  static void reset();

  explicit Chartboost(std::shared_ptr<flash::external::ExtensionContext> context);
  ~Chartboost() override;

  // The extension works on this device.
  bool isSupported();
  void startWith(const std::string& appId, const std::string& appSignature);
  void setAutoCacheAds(bool autoCache);
  // Handlers of one event type run in the order they were added.
  void addDelegateEvent(const std::string& eventType, Delegate handler);
  bool hasInterstitial(const std::string& location);
  void cacheInterstitial(const std::string& location);
  void showInterstitial(const std::string& location);

 private:
  void onStatus(flash::events::Event& event);

  std::shared_ptr<flash::external::ExtensionContext> context_;
  std::map<std::string, std::vector<Delegate>> delegates_;
};

}  // namespace native::chartboost
