/*
 * Imitates the ad extension with overlays and timers, keeping separate state for the interstitial
 * and the banner. An interstitial goes from loading_ to ready_ to a card on the stage, and closing
 * or clicking that card ends it. The banner object exists from showAd on but stays hidden until a
 * request fills it and bannerVisible_ allows it. Each request's outcome is fixed when it is made
 * and reported when its timer runs.
 */
#include "platform/native/AdMobStandIn.h"

#include "platform/native/AdMobAdType.h"
#include "platform/native/AdMobErrorEvent.h"
#include "platform/native/AdMobEvent.h"
#include "platform/native/AdOverlay.h"
#include "platform/native/ExtensionContext.h"

namespace native::admob {

using flash::Value;

namespace {
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kBanner = "banner";
}  // namespace

AdMobStandIn::AdMobStandIn(std::string id, NativeExtensions::Settings settings)
    : NativeExtension(std::move(id), settings) {}

AdMobStandIn::~AdMobStandIn() { takeDown(); }

void AdMobStandIn::takeDown() {
  if (card_) card_->hide();
  if (banner_) banner_->hide();
}

Value AdMobStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                         const flash::ValueList& args) {
  // Missing trailing arguments read as an empty Value, so short calls are accepted.
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : Value(); };
  static const char* const kFunctions[] = {
      "isSupported",   "init",      "loadInterstitial", "isInterstitialReady", "showPendingInterstitial", "showAd",
      "setVisibility", "refreshAd", "destroyAd"};
  bool known = false;
  for (const char* f : kFunctions) known = known || name == f;
  // Checked before the mode, so an unknown name is reported even when the extension is not
  // scripted.
  if (!known) noSuchFunction(name);
  if (name == "isSupported") return Value(scripted());
  if (!scripted()) return name == "isInterstitialReady" ? Value(false) : Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();

  if (name == "init") return Value();
  if (name == "loadInterstitial") {
    interstitialUnit_ = arg(0).isNullish() ? std::string() : arg(0).toString();
    autoShow_ = arg(1).toBoolean();
    // A repeated call starts no second request but still changes the unit and autoShow_, which are
    // read later. Loading A without autoShow and then B with it, before the fill, shows one card
    // labelled B.
    if (!loading_ && !ready_) requestInterstitial();
    return Value();
  }
  if (name == "isInterstitialReady") return Value(ready_);
  if (name == "showPendingInterstitial") {
    if (ready_ && !card_) presentInterstitial();
    return Value();
  }
  if (name == "showAd") {
    // Any type other than IAB_BANNER gets the 320 x 50 size.
    const bool tablet = arg(0).toString() == AdMobAdType::IAB_BANNER;
    if (banner_) banner_->hide();
    // The old request's callback checks only that some banner exists, so left running it would
    // mark the new one filled too early.
    cancel(bannerPending_);
    bannerLoading_ = bannerFilled_ = false;
    banner_ = AdOverlay::banner("AdMob", tablet ? 728 : 320, tablet ? 90 : 50, arg(1).toString(), arg(2).toString(),
                                arg(3).toNumber(), arg(4).toNumber(), "");
    banner_->onClick = [this] {
      if (auto c = context_.lock()) send(*c, AdMobEvent::LEAVE_APPLICATION, kBanner);
    };
    requestBanner();
    return Value();
  }
  if (name == "setVisibility") {
    // Remembered even without a filled banner; requestBanner() reads it when the ad arrives, and a
    // later showAd does not reset it.
    bannerVisible_ = arg(0).toBoolean();
    if (banner_ && bannerFilled_) {
      if (bannerVisible_)
        banner_->show();
      else
        banner_->hide();
    }
    return Value();
  }
  if (name == "refreshAd") {
    // While the new ad loads, bannerFilled_ keeps its value, so an ad already on the stage stays
    // there.
    if (banner_ && !bannerLoading_) requestBanner();
    return Value();
  }
  // destroyAd
  if (banner_) banner_->hide();
  banner_.reset();
  // Stops a fill still on its way from reporting an ad for a banner that has been taken away.
  cancel(bannerPending_);
  bannerLoading_ = bannerFilled_ = false;
  return Value();
}

void AdMobStandIn::requestInterstitial() {
  loading_ = true;
  const bool fails = requestFails(++requests_);
  loadPending_ = after(settings().fillMs, [this, fails] {
    loading_ = false;
    auto c = context_.lock();
    if (!c) return;
    if (fails) {
      c->deliverStatusEvent(AdMobErrorEvent::FAILED_TO_RECEIVE_AD, kInterstitial);
      return;
    }
    ready_ = true;
    c->deliverStatusEvent(AdMobEvent::RECEIVED_AD, kInterstitial);
    // Tested again because a listener run by the delivery may have called showPendingInterstitial,
    // which clears ready_ and sets card_.
    if (autoShow_ && ready_ && !card_) presentInterstitial();
  });
}

void AdMobStandIn::presentInterstitial() {
  // The ad is used up as it appears, so the next one can be requested while this card is still
  // open.
  ready_ = false;
  card_ = AdOverlay::card("AdMob", "interstitial", interstitialUnit_.empty() ? "Test ad unit" : interstitialUnit_);
  card_->onClose = [this] { dismissInterstitial(); };
  card_->onClick = [this] { clickInterstitial(); };
  card_->show();
  if (auto c = context_.lock()) send(*c, AdMobEvent::SCREEN_PRESENTED, kInterstitial);
  // With dismissMs at 0 or below no timer closes the card. clickMs is optional instead, so a value
  // of 0 still schedules a click.
  if (settings().dismissMs > 0) dismissPending_ = after(settings().dismissMs, [this] { dismissInterstitial(); });
  if (settings().clickMs) clickPending_ = after(*settings().clickMs, [this] { clickInterstitial(); });
}

void AdMobStandIn::dismissInterstitial() {
  // The card's close, its click and both timers can all end up here; the first one wins and the
  // rest find no card.
  if (!card_) return;
  card_->hide();
  card_.reset();
  // A timer left running would close the next card too early.
  cancel(dismissPending_);
  cancel(clickPending_);
  if (auto c = context_.lock()) send(*c, AdMobEvent::SCREEN_DISMISSED, kInterstitial);
}

void AdMobStandIn::clickInterstitial() {
  if (!card_) return;
  // Sent before the dismissal, so listeners get LEAVE_APPLICATION ahead of SCREEN_DISMISSED.
  if (auto c = context_.lock()) send(*c, AdMobEvent::LEAVE_APPLICATION, kInterstitial);
  dismissInterstitial();
}

void AdMobStandIn::requestBanner() {
  bannerLoading_ = true;
  // Captured by the callback so the label matches its own request. Banners are counted separately
  // from interstitials.
  const int n = ++bannerRequests_;
  const bool fails = requestFails(n);
  bannerPending_ = after(settings().fillMs, [this, fails, n] {
    bannerLoading_ = false;
    auto c = context_.lock();
    if (!c || !banner_) return;
    // A failed refresh leaves bannerFilled_ alone, so an earlier ad stays up.
    if (fails) {
      c->deliverStatusEvent(AdMobErrorEvent::FAILED_TO_RECEIVE_AD, kBanner);
      return;
    }
    bannerFilled_ = true;
    // The strip shows the new ad.
    banner_->setDetail("ad " + std::to_string(n));
    // A hidden banner still fills and reports its ad; setVisibility can show it later.
    if (bannerVisible_) banner_->show();
    c->deliverStatusEvent(AdMobEvent::RECEIVED_AD, kBanner);
  });
}

}  // namespace native::admob
