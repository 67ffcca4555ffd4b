#pragma once
// One playing sound. Its lifetime is kept on the runtime's clock: it ends
// (and sends SOUND_COMPLETE from the timer queue, like any script callback)
// when its time is up, whether or not a device makes it heard.

#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/media/SoundTransform.h"

namespace flash::media {

struct SoundData;

class SoundChannel : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* SOUND_COMPLETE = "soundComplete";

  // Made by Sound::play.
  struct Private {};
  SoundChannel(Private, std::shared_ptr<const SoundData> data, double startTime, int loops, double volume,
               double pan);
  ~SoundChannel() override;

  // Ends the sound now; no SOUND_COMPLETE follows.
  void stop();
  // Milliseconds into the sound (within the current loop); frozen once stopped.
  double position() const;
  // A copy; change it and set it back.
  std::shared_ptr<SoundTransform> soundTransform() const;
  // Throws TypeError for null.
  void setSoundTransform(const std::shared_ptr<SoundTransform>& t);
  double leftPeak() const { return 0; }
  double rightPeak() const { return 0; }

  bool playing() const { return playing_; }

 private:
  friend class Sound;
  friend class SoundMixer;
  void begin();
  void startVoice();
  void finish();
  void halt();
  void applyLevels();
  double outputVolume() const;
  double outputPan() const;

  std::shared_ptr<const SoundData> data_;
  double startTime_;
  int loops_;
  double volume_, pan_;
  bool playing_ = false;
  double startedAt_ = 0;
  double endsAt_ = 0;
  double frozenPosition_ = 0;
  unsigned voice_ = 0;
  uint64_t outputGeneration_ = 0;  // the output the voice belongs to
  uint64_t voiceSerial_ = 0;       // which startVoice() a pending continuation belongs to
};

}  // namespace flash::media
