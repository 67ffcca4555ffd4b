#pragma once
// What the stand-ins of the interstitial-only networks (Amazon, Baidu)
// share: one interstitial at a time, requested, filled fillMs later (or
// failed by the settings), shown as a card over the stage (AdOverlay) until
// the player closes it, dismissMs passes or it is clicked (by the player,
// or by itself after clickMs). Each network says what it reports through
// the hooks.

#include <memory>
#include <string>

#include "platform/native/NativeExtension.h"

namespace native {

class AdOverlay;

class InterstitialStandIn : public NativeExtension {
 public:
  InterstitialStandIn(std::string id, NativeExtensions::Settings settings, std::string network);
  ~InterstitialStandIn() override;

  void takeDown() override;

 protected:
  // Requests an interstitial unless one loads or waits; `refused`: this
  // request fails whatever the settings say (the network was not set up).
  void request(bool refused = false);
  // Shows the waiting interstitial; false without one, or while one shows.
  bool show(const std::string& detail);
  bool loading() const { return loading_; }
  bool ready() const { return ready_; }
  bool showing() const { return card_ != nullptr; }

  // fillMs after a request: it filled (`ok`) or failed.
  virtual void loaded(bool ok) = 0;
  // The card went away: closed, or clicked.
  virtual void closed(bool clicked) = 0;

 private:
  void close(bool clicked);

  std::string network_;
  bool loading_ = false, ready_ = false;
  int requests_ = 0;
  Pending dismissPending_, clickPending_;
  std::shared_ptr<AdOverlay> card_;
};

}  // namespace native
