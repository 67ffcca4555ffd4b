/*
 * Runs one video card at a time and ends it by timer or close button, whichever comes first,
 * through the same end method.
 */
#include "platform/native/VideoStandIn.h"

#include <algorithm>

#include "platform/native/AdOverlay.h"

namespace native {

VideoStandIn::VideoStandIn(std::string id, NativeExtensions::Settings settings)
    : NativeExtension(std::move(id), settings) {}

VideoStandIn::~VideoStandIn() {
  if (card_) card_->hide();
}

// Drops the callback without calling it, so a video taken down reports nothing.
void VideoStandIn::takeDown() {
  if (card_) card_->hide();
  card_.reset();
  cancel(endPending_);
  ended_ = nullptr;
}

bool VideoStandIn::play(const std::string& network, const std::string& detail, Ended ended) {
  if (card_) return false;
  const double length = settings().videoMs;
  card_ = AdOverlay::video(network, detail, length);
  card_->onClose = [this] { end(false); };
  ended_ = std::move(ended);
  card_->show();
  endPending_ = after(length, [this] { end(true); });
  return true;
}

// State is cleared before the callback runs, so the callback may start another video. Skipping at
// 4000 of 15000 ms reports (false, 4000, 15000).
void VideoStandIn::end(bool completed) {
  if (!card_) return;
  const double length = card_->length();
  const double watched = completed ? length : std::min(card_->played(), length);
  card_->hide();
  card_.reset();
  cancel(endPending_);
  Ended ended = std::move(ended_);
  ended_ = nullptr;
  if (ended) ended(completed, watched, length);
}

}  // namespace native
