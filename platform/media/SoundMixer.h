#pragma once
// Everything that plays: the global transform, stopAll, and the output the
// sound goes to (silent until a device is opened).

#include <memory>
#include <string>
#include <vector>

#include "platform/media/AudioOutput.h"
#include "platform/media/SoundTransform.h"

namespace flash::media {

class SoundChannel;

class SoundMixer {
 public:
  // At most this many channels play at once; Sound::play gives null beyond.
  static constexpr size_t kMaxChannels = 32;

  // Stops every channel; none of them sends SOUND_COMPLETE.
  static void stopAll();
  // The global transform (a copy); its volume multiplies every channel's.
  static std::shared_ptr<SoundTransform> soundTransform();
  // Throws TypeError for null.
  static void setSoundTransform(const std::shared_ptr<SoundTransform>& t);

  // ---- the runtime's side ----
  // Opens the sound device. When none opens, warns on stderr, stays silent and returns false.
  static bool openDevice();
  // Replaces the output (null: silent). Playing channels go on silently.
  static void setOutput(std::unique_ptr<AudioOutput> output);
  static AudioOutput& output();
  static bool silent();
  // Stops everything and resets the global transform (a fresh runtime).
  static void reset();
  static size_t playingCount();

 private:
  friend class SoundChannel;
  friend class Sound;
  static void add(const std::shared_ptr<SoundChannel>& c);
  static void remove(const SoundChannel* c);
  static uint64_t generation();
  static AudioOutput::Clip clipFor(const struct SoundData& data);
};

}  // namespace flash::media
