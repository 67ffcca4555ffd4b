#pragma once
// What a video adapter does around a video on screen: while it plays the
// game is muted and the ad manager switched off (the interstitials and the
// banner with it), and both come back when it ends.
//
// A network that never reports the end of its video would leave the game
// silent and without ads for the rest of the run; so the guard also sets a
// named timer when the video starts, and if no end has come TIME_OUT_MS
// later it ends the video itself (sound and ads back, no completion). An
// end that comes after that restores again, which changes nothing. The
// timer goes with the guard.

#include <memory>
#include <string>

namespace quillhaven::core::ane {

class VideoAdGuard {
 public:
  // Longer than any video the networks serve.
  static constexpr double TIME_OUT_MS = 120000;

  // `timerName`: the named timer of the time-out.
  explicit VideoAdGuard(std::string timerName);
  ~VideoAdGuard();
  VideoAdGuard(const VideoAdGuard&) = delete;
  VideoAdGuard& operator=(const VideoAdGuard&) = delete;

  // A video started: playing, ads off, the game muted, the time-out set.
  void started();
  // It ended (or timed out): not playing, ads on, the sound back.
  void finished();
  bool playing() const { return playing_; }
  const std::string& timerName() const { return timerName_; }

 private:
  std::string timerName_;
  bool playing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillhaven::core::ane
