#pragma once
// The AdMob extension's scripted interface: interstitials and one banner,
// all through static operations on AdMob. Each operation calls the native
// function of the same name on the extension's context ("admob"); what the
// native half reports arrives as AdMobEvent and AdMobErrorEvent on the
// listeners added with AdMob::addEventListener, on a later turn.
//
// Without the extension (absent) every operation throws ReferenceError
// ("Error #1065: Variable AdMob is not defined."), as a reference to a
// class that was never packaged does.

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::external {
class ExtensionContext;
}
namespace flash::events {
class StatusEvent;
}

namespace native::admob {

class AdMob {
 public:
  static constexpr const char* EXTENSION_ID = "admob";

  AdMob() = delete;

  // The extension works on this device (it answers its calls with ads).
  static bool isSupported();
  // Starts the extension with the banner unit ids (null for none).
  static void init(const flash::Value& iosUnitId, const flash::Value& androidUnitId);
  static void addEventListener(const std::string& type, const flash::events::Listener& listener);
  static void removeEventListener(const std::string& type, const flash::events::Listener& listener);

  // ---- interstitials ----
  // Requests one; with autoShow it shows as soon as it arrives.
  static void loadInterstitial(const flash::Value& iosUnitId, bool autoShow, const flash::Value& androidUnitId);
  static bool isInterstitialReady();
  static void showPendingInterstitial();

  // ---- the banner ----
  // Places the banner (an AdMobAdType, AdMobAlignment values, offsets in
  // points) and requests its first ad.
  static void showAd(const std::string& adType, const std::string& horizontalAlign, const std::string& verticalAlign,
                     double xOffset, double yOffset);
  static void setVisibility(bool visible);
  // Requests a new ad for the placed banner.
  static void refreshAd();
  // Takes the banner away.
  static void destroyAd();

  // Forgets the context and the listeners (a fresh runtime, or a test).
  static void reset();

 private:
  static flash::external::ExtensionContext& context();
  static void onStatus(flash::events::Event& event);
};

}  // namespace native::admob
