#pragma once
// AdColony videos by zone (network "ADCOLONY"), through the AdColony
// extension; the first of the video adapters. It starts 10000 ms after the
// application (the start queue), configures the extension with the
// application id and the record's AdColony ids ([app id, zone ids ...]),
// and is ready when some zone's status is "3" or "active"; it shows the
// video of the first such zone.
//
//   "AdStarted"              the game muted and the ad manager off
//                            (VideoAdGuard, which also ends a video whose
//                            end never comes)
//   "...AdFinished|true..."  sound and ads back; Event.COMPLETE, which the
//                            ad manager turns into "videoAdComplete"
//   "...AdFinished|false..." sound and ads back
//
// Analytics: "ADC_Init" {support}; "ADC_ShowAd" {adId: the zone, result:
// false} for a video asked for, {result: false} when none could be.
// The switch (`available`) is always on and closeAd and dispose do nothing.

#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/VideoAdGuard.h"

namespace native::adcolony {
class AirAdColony;
}

namespace quillhaven::core::ane {

class AdcolonyAd : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr int START_DELAY_MS = 10000;
  static constexpr const char* SINGLETON_ERROR = "Please use static instance property!";
  static constexpr const char* VIDEO_TIMER = "adcolony_video_timeout";

  static std::shared_ptr<AdcolonyAd> instance();
  static void reset();

  // Throws flash::Error(SINGLETON_ERROR) when the instance exists already.
  AdcolonyAd();
  ~AdcolonyAd() override;

  std::string name() const override;
  void init() override;
  void setAvailable(bool) override {}
  bool available() const override { return true; }
  bool isReady() override;
  void showAd() override;
  void closeAd() override {}
  void dispose() override {}
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  bool playing() const { return guard_.playing(); }
  // The extension object, once the start made it (null before).
  std::shared_ptr<native::adcolony::AirAdColony> extension() const { return adcolony; }

 private:
  void onAdColonyStatus(flash::events::Event& event);
  // The first zone that can play now; empty when none.
  std::string readyZone();

  VideoAdGuard guard_{VIDEO_TIMER};
  bool listening_ = false;
  // The extension object, made by the start (it goes with the adapter).
  std::shared_ptr<native::adcolony::AirAdColony> adcolony;
  static inline std::shared_ptr<AdcolonyAd> _instance;
};

}  // namespace quillhaven::core::ane
