/*
 * Takes one interstitial from request through fill and display to its close, using loading_,
 * ready_ and card_ to refuse steps out of turn. Timers drive the fill and the automatic close or
 * click, and the hooks report the outcomes.
 */
#include "platform/native/InterstitialStandIn.h"

#include "platform/native/AdOverlay.h"

namespace native {

InterstitialStandIn::InterstitialStandIn(std::string id, NativeExtensions::Settings settings, std::string network)
    : NativeExtension(std::move(id), settings), network_(std::move(network)) {}

InterstitialStandIn::~InterstitialStandIn() {
  if (card_) card_->hide();
}

void InterstitialStandIn::takeDown() {
  if (card_) card_->hide();
  card_.reset();
  cancel(dismissPending_);
  cancel(clickPending_);
}

void InterstitialStandIn::request(bool refused) {
  if (loading_ || ready_) return;
  loading_ = true;
  // The counter rises before the refusal is considered, so refused requests use up failFirst as
  // well.
  const bool fails = requestFails(++requests_) || refused;
  after(settings().fillMs, [this, fails] {
    loading_ = false;
    ready_ = !fails;
    loaded(!fails);
  });
}

bool InterstitialStandIn::show(const std::string& detail) {
  if (!ready_ || card_) return false;
  // A fill is good for one showing; the next needs a new request.
  ready_ = false;
  card_ = AdOverlay::card(network_, "interstitial", detail);
  card_->onClose = [this] { close(false); };
  card_->onClick = [this] { close(true); };
  card_->show();
  if (settings().dismissMs > 0) dismissPending_ = after(settings().dismissMs, [this] { close(false); });
  if (settings().clickMs) clickPending_ = after(*settings().clickMs, [this] { close(true); });
  return true;
}

void InterstitialStandIn::close(bool clicked) {
  if (!card_) return;
  card_->hide();
  // Emptied before closed() runs, so the hook sees no card showing and a later close() returns
  // early.
  card_.reset();
  cancel(dismissPending_);
  cancel(clickPending_);
  closed(clicked);
}

}  // namespace native
