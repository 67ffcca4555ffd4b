#pragma once
// Loudness and balance of a channel, or of everything (SoundMixer).

#include "platform/core/ScriptObject.h"

namespace flash::media {

class SoundTransform : public ScriptObject {
  FLASH_CLASS()
 public:
  explicit SoundTransform(double vol = 1, double panning = 0) : volume(vol), pan(panning) {}
  bool isDynamic() const override { return false; }

  double volume;  // 0 (silent) .. 1 (full)
  double pan;     // -1 (left) .. 0 .. 1 (right)
};

}  // namespace flash::media
