#pragma once
// Where sound goes. The sound classes keep time on the runtime's clock; an
// output only makes the noise, so a silent one and a real one behave alike
// for the program.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flash::media {

class AudioOutput {
 public:
  using Clip = std::shared_ptr<void>;

  virtual ~AudioOutput() = default;
  virtual std::string name() const = 0;
  // Makes encoded bytes (WAV, Ogg Vorbis) ready to play; null when they cannot be decoded.
  virtual Clip prepare(const std::vector<uint8_t>& bytes) = 0;
  // Plays `clip` from `fromMs`, then `loops` more times from its start, at
  // the given levels (volume 0..1, pan -1..1). Returns a voice id > 0, or 0
  // when nothing could be started.
  virtual unsigned start(const Clip& clip, double fromMs, int loops, double volume, double pan) = 0;
  // Stopping a voice that already ended is harmless.
  virtual void stop(unsigned voice) = 0;
  virtual void setLevels(unsigned voice, double volume, double pan) = 0;
};

// Plays nothing (headless runs, tests, machines without sound).
std::unique_ptr<AudioOutput> makeSilentOutput();

// The sound device through SDL_mixer. Null, with `error` set, when no device opens.
std::unique_ptr<AudioOutput> openDeviceOutput(std::string& error);

}  // namespace flash::media
