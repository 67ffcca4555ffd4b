/*
 * Simulates an ad network with separate state for each location: a request sets loading, a fill
 * turns that into cached, and showing turns cached into a card. Timers and the card's own
 * callbacks drive the later steps, all closing paths meeting in close(). Events go to the context
 * remembered from the latest scripted call, and are dropped once it is gone.
 */
#include "platform/native/ChartboostStandIn.h"

#include "platform/native/AdOverlay.h"
#include "platform/native/ChartboostEvent.h"
#include "platform/native/ExtensionContext.h"

namespace native::chartboost {

using flash::Value;

ChartboostStandIn::ChartboostStandIn(std::string id, NativeExtensions::Settings settings)
    : NativeExtension(std::move(id), settings) {}

ChartboostStandIn::~ChartboostStandIn() { takeDown(); }

void ChartboostStandIn::takeDown() {
  // Hides the cards directly instead of through close(), so no events are sent and no new ad is
  // requested.
  for (auto& [name, location] : locations_)
    if (location.card) location.card->hide();
}

Value ChartboostStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                              const flash::ValueList& args) {
  const std::string location = args.empty() || args[0].isNullish() ? std::string() : args[0].toString();
  const bool known = name == "isSupported" || name == "startWith" || name == "setAutoCacheAds" ||
                     name == "hasInterstitial" || name == "cacheInterstitial" || name == "showInterstitial";
  if (!known) noSuchFunction(name);
  if (name == "isSupported") return Value(scripted());
  if (!scripted()) return name == "hasInterstitial" ? Value(false) : Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();

  if (name == "startWith") {
    started_ = true;
    return Value();
  }
  if (name == "setAutoCacheAds") {
    // Called without an argument this turns auto-caching off, although the field starts as true.
    autoCache_ = !args.empty() && args[0].toBoolean();
    return Value();
  }
  // Indexing creates an empty entry for a location not seen before, which answers false.
  if (name == "hasInterstitial") return Value(locations_[location].cached);
  if (name == "cacheInterstitial") {
    Location& l = locations_[location];
    if (!l.loading && !l.cached) request(location);
    return Value();
  }
  // showInterstitial
  show(location);
  return Value();
}

void ChartboostStandIn::request(const std::string& location) {
  // Set before the timer starts, so another cacheInterstitial during the wait adds nothing.
  locations_[location].loading = true;
  // Without a start every request fails.
  const bool fails = !started_ || requestFails(++requests_);
  // The outcome is already fixed here: a startWith during the wait does not rescue the request.
  // Requests made before the start also leave requests_ unchanged, because the || stops early.
  after(settings().fillMs, [this, location, fails] {
    Location& l = locations_[location];
    l.loading = false;
    auto c = context_.lock();
    if (!c) return;
    if (fails) {
      c->deliverStatusEvent(ChartboostEvent::DID_FAIL_TO_LOAD_INTERSTITIAL, location);
      return;
    }
    // Set before the event goes out, so a handler that asks hasInterstitial sees true.
    l.cached = true;
    c->deliverStatusEvent(ChartboostEvent::DID_CACHE_INTERSTITIAL, location);
  });
}

void ChartboostStandIn::show(const std::string& location) {
  Location& l = locations_[location];
  auto c = context_.lock();
  if (!c || l.card) return;
  if (!l.cached) {
    send(*c, ChartboostEvent::DID_FAIL_TO_LOAD_INTERSTITIAL, location);
    return;
  }
  // The ad is used up on showing, so the location can cache its next one while the card is still
  // up.
  l.cached = false;
  l.card = AdOverlay::card("Chartboost", "interstitial", "Location: " + location);
  l.card->onClose = [this, location] { close(location, false); };
  l.card->onClick = [this, location] { close(location, true); };
  l.card->show();
  send(*c, ChartboostEvent::DID_DISPLAY_INTERSTITIAL, location);
  // A dismissMs of 0 means no automatic closing, while clickMs is optional, so 0 there is a real
  // delay. With dismissMs 3000 and clickMs 1000, the click closes the card at 1000 and cancels the
  // other timer.
  if (settings().dismissMs > 0)
    l.dismissPending = after(settings().dismissMs, [this, location] { close(location, false); });
  if (settings().clickMs) l.clickPending = after(*settings().clickMs, [this, location] { close(location, true); });
}

void ChartboostStandIn::close(const std::string& location, bool clicked) {
  Location& l = locations_[location];
  // The player and both timers can all end up here; the first one takes the card, and later ones
  // find none and send nothing.
  if (!l.card) return;
  l.card->hide();
  l.card.reset();
  cancel(l.dismissPending);
  cancel(l.clickPending);
  if (auto c = context_.lock()) {
    send(*c, clicked ? ChartboostEvent::DID_CLICK_INTERSTITIAL : ChartboostEvent::DID_CLOSE_INTERSTITIAL, location);
    send(*c, ChartboostEvent::DID_DISMISS_INTERSTITIAL, location);
  }
  if (autoCache_ && !l.loading && !l.cached) request(location);
}

}  // namespace native::chartboost
