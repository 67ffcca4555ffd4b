#pragma once
// Vungle videos (network "VUNGLE"), through the Vungle extension; the
// second video adapter. It starts 8000 ms after the application (the start
// queue), creates the extension with the record's first Vungle id, and is
// ready when the extension has a video available.
//
//   AD_STARTED    the game muted and the ad manager off (VideoAdGuard, which
//                 also ends a video whose end never comes)
//   AD_FINISHED   sound and ads back
//   AD_VIEWED     more than 80% of the video watched: Event.COMPLETE, which
//                 the ad manager turns into "videoAdComplete"
//
// Analytics: "Vungle_Init" once started; "Vungle_ShowAd" {result: true} for
// a video asked for, {result: false} when asking failed.
// The switch (`available`) is always on and closeAd and dispose do nothing.

#include <memory>
#include <string>

#include "monetisation/ad/IAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/VideoAdGuard.h"

namespace native::vungle {
class Vungle;
}

namespace quillhaven::core::ane {

class VungleAd : public ANEImp, public ad::IAdManager {
  FLASH_CLASS()
 public:
  static constexpr int START_DELAY_MS = 8000;
  static constexpr const char* SINGLETON_ERROR = "Please use static instance property!";
  static constexpr const char* VIDEO_TIMER = "vungle_video_timeout";
  // The share of a video that counts it as watched (more than this).
  static constexpr double WATCHED_SHARE = 0.8;

  static std::shared_ptr<VungleAd> instance();
  static void reset();

  // Throws flash::Error(SINGLETON_ERROR) when the instance exists already.
  VungleAd();
  ~VungleAd() override;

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

 private:
  void onVungleEvent(flash::events::Event& event);

  VideoAdGuard guard_{VIDEO_TIMER};
  // The extension listened on.
  std::shared_ptr<native::vungle::Vungle> listened_;
  static inline std::shared_ptr<VungleAd> _instance;
};

}  // namespace quillhaven::core::ane
