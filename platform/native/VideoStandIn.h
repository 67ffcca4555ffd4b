#pragma once
// What the stand-ins of the video networks share: a video played as a card
// over the stage (AdOverlay::video) for the settings' videoMs, which the
// player may skip with its close button. When it ends (played out, skipped,
// or taken down) the card goes, and the stand-in hears how much was watched;
// it reports that to the game unless the settings say that the network loses
// the end of its videos (reportEnd false).

#include <functional>
#include <memory>
#include <string>

#include "platform/native/NativeExtension.h"

namespace native {

class AdOverlay;

class VideoStandIn : public NativeExtension {
 public:
  VideoStandIn(std::string id, NativeExtensions::Settings settings);
  ~VideoStandIn() override;

  void takeDown() override;

 protected:
  // (played to its end, ms watched, the video's length in ms)
  using Ended = std::function<void(bool completed, double watchedMs, double lengthMs)>;
  // Plays a video of `network` ("AdColony") with a line of detail; false
  // when one is playing already.
  bool play(const std::string& network, const std::string& detail, Ended ended);
  bool playing() const { return card_ != nullptr; }

 private:
  void end(bool completed);

  std::shared_ptr<AdOverlay> card_;
  Pending endPending_;
  Ended ended_;
};

}  // namespace native
