#pragma once
// A sound from the symbol library. A library sound is a class of its own
// that names its symbol:
//
//   class bgsnd : public flash::media::Sound {
//    public:
//     bgsnd() : Sound("bgsnd") {}
//   };
//   auto channel = std::make_shared<bgsnd>()->play(0, 999);

#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventDispatcher.h"

namespace flash::media {

class SoundChannel;
class SoundTransform;

// The decoded facts of one piece of sound data, shared by every Sound made from it.
struct SoundData {
  std::string name;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  double lengthMs = 0;
  bool playable = false;  // the bytes were recognised
};

class Sound : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  // An empty sound (length 0).
  Sound();
  // The library sound of that class name. A name the library does not have
  // (or data it cannot read) gives a silent sound of length 0, with a warning.
  explicit Sound(const std::string& className);

  // Milliseconds.
  double length() const { return data_->lengthMs; }
  double bytesTotal() const { return data_->bytes ? static_cast<double>(data_->bytes->size()) : 0; }
  double bytesLoaded() const { return bytesTotal(); }

  // Starts a channel `startTime` ms into the sound, which then plays `loops`
  // more times from the beginning: it lasts length * (loops + 1) - startTime.
  // Null when every channel is taken (SoundMixer::kMaxChannels).
  std::shared_ptr<SoundChannel> play(double startTime = 0, int loops = 0,
                                     const SoundTransform* transform = nullptr);
  std::shared_ptr<SoundChannel> play(double startTime, int loops, const std::shared_ptr<SoundTransform>& transform) {
    return play(startTime, loops, transform.get());
  }

  const std::shared_ptr<const SoundData>& data() const { return data_; }

 private:
  std::shared_ptr<const SoundData> data_;
};

}  // namespace flash::media
