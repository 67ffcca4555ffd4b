/*
 * Connects the shell's hooks and the game's ad commands to the ad manager, the exit ad and tap
 * pacing. Installing only stores functions; the ad objects are looked up when a hook or command
 * runs, not captured. Resetting drops those objects but leaves the stored functions in place, so
 * they must not rely on an object from before the reset.
 */
#include "monetisation/AdsWiring.h"

#include <memory>

#include "monetisation/ClickHacker.h"
#include "monetisation/ad/ExitGameAd.h"
#include "monetisation/ad/GameAdManager.h"
#include "monetisation/ad/ReviveAdManager.h"
#include "monetisation/ane/ANEImp.h"
#include "monetisation/ane/AdcolonyAd.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "monetisation/ane/AmazonAd_official.h"
#include "monetisation/ane/BaiduAdManager.h"
#include "monetisation/ane/ChartboostAdManager_official.h"
#include "monetisation/ane/VungleAd.h"
#include "shell/GameManager.h"
#include "shell/GameOpenAPI.h"
#include "shell/ShellWiring.h"

namespace quillhaven::core {

using ad::GameAdManager;

namespace {
// Tap pacing lives from its creation to the end of the run.
std::shared_ptr<ClickHacker>& tapPacing() {
  // Handed out by reference, so that the start hook can fill this one pointer and resetAds can
  // empty it.
  static std::shared_ptr<ClickHacker> pacing;
  return pacing;
}
}  // namespace

// Assigns every hook and command again on each call, so calling it twice replaces the functions
// and does not stack them.
void installAds() {
  ShellHooks::startAds = [] { GameAdManager::instance()->init(); };
  // The house ad joins the networks when the manager registers any.
  GameAdManager::houseAd = []() -> std::shared_ptr<ad::IAdManager> { return ad::ReviveAdManager::instance(); };
  ShellHooks::startExitAd = [] { ad::ExitGameAd::instance().init(); };
  // The existence test comes first, so instance() is not reached when there is no exit ad, and the
  // answer is then false.
  ShellHooks::exitAdReady = [] { return ad::ExitGameAd::exists() && ad::ExitGameAd::instance().isReady(); };
  ShellHooks::showExitAd = [] {
    if (ad::ExitGameAd::exists()) ad::ExitGameAd::instance().showAd();
  };
  ShellHooks::setAdsAvailable = [](bool on) { GameAdManager::instance()->setAvailable(on); };
  ShellHooks::startTapPacing = [] {
    // A second start keeps the present object with its tap count. Replacing it would begin the
    // count again and forget the time of the last ad.
    if (!tapPacing()) tapPacing() = std::make_shared<ClickHacker>();
  };
  auto& s = GameOpenAPI::services;
  // Returned as a plain event dispatcher, so the game interface can listen to the manager without
  // knowing its type.
  s.adManager = []() -> std::shared_ptr<flash::events::EventDispatcher> { return GameAdManager::instance(); };
  s.showSceneChangeAd = [] { GameAdManager::instance()->showSceneChangeAd(); };
  s.showEmbedAd = [] { GameAdManager::instance()->showEmbedAd(); };
  s.showInterstitialAd = [] { GameAdManager::instance()->showInterstitialAd(); };
  s.showPageAd = [] { GameAdManager::instance()->showPageAd(); };
  s.showVideoAd = [] { GameAdManager::instance()->showVideoAd(); };
  s.hasVideo = [] { return GameAdManager::instance()->hasVideo(); };
  s.setBannerVisible = [](bool visible) { GameAdManager::instance()->setBannerVisible(visible); };
  s.disposeAds = [] { GameAdManager::instance()->dispose(); };
}

void resetAds() {
  GameManager::resetAdsDue();
  // Empties the pointer, which destroys the pacing object if nothing else holds it. Doing so
  // before the manager is reset lets its destructor take its listener off a manager that is still
  // there.
  tapPacing().reset();
  ad::ExitGameAd::reset();
  ad::ReviveAdManager::reset();
  // The manager goes before the network adapters below, and their start queue is cleared last.
  GameAdManager::reset();
  ane::ChartboostAdManager_official::reset();
  ane::AdmobAdManager_zar::reset();
  ane::AdmobBannerAdManager_zar::reset();
  ane::AmazonAd_official::reset();
  ane::BaiduAdManager::reset();
  ane::AdcolonyAd::reset();
  ane::VungleAd::reset();
  ane::ANEImp::resetQueue();
}

}  // namespace quillhaven::core
