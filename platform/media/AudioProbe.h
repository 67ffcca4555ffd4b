#pragma once
// Reads the playing time of encoded audio from its headers, without decoding
// and without an audio device, so that every back end (and a headless run)
// agrees on how long a sound lasts.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace flash::media {

struct AudioFacts {
  double lengthMs = 0;
  int sampleRate = 0;
  int channels = 0;
};

// WAV (RIFF/WAVE) and Ogg Vorbis. Empty for anything else or a damaged file.
std::optional<AudioFacts> probeAudio(const uint8_t* data, size_t size);

}  // namespace flash::media
