/*
 * Describes the sound classes to script and starts playback from shared sound data. A Sound holds
 * the data found under its name in the library; play() makes a SoundChannel over that data with a
 * start time, loop count and levels, and begins it. A name without usable data still gives a
 * Sound: a warning is logged when the data is set up, and play() takes the same path.
 */
#include "platform/media/Sound.h"

#include <map>

#include "platform/media/AudioProbe.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundLibrary.h"
#include "platform/media/SoundMixer.h"
#include "platform/runtime/RuntimeLog.h"

namespace flash::media {

ClassInfo& SoundTransform::classInfo() {
  static ClassInfo ci = ClassBuilder<SoundTransform>("flash.media::SoundTransform", &ScriptObject::classInfo())
                            .field("volume", &SoundTransform::volume)
                            .field("pan", &SoundTransform::pan)
                            .build();
  return ci;
}

ClassInfo& Sound::classInfo() {
  static ClassInfo ci =
      ClassBuilder<Sound>("flash.media::Sound", &events::EventDispatcher::classInfo())
          .prop("length", &Sound::length)
          .prop("bytesTotal", &Sound::bytesTotal)
          .prop("bytesLoaded", &Sound::bytesLoaded)
          .rawMethod("play",
                     [](Sound& s, const ValueList& args) -> Value {
                       // Missing arguments get their defaults here: start 0, no loops, and a null
                       // transform, which play() turns into full volume and centre pan.
                       double start = args.size() > 0 ? args[0].toNumber() : 0;
                       int loops = args.size() > 1 ? args[1].toInt() : 0;
                       auto t = args.size() > 2 ? ValueTraits<std::shared_ptr<SoundTransform>>::from(args[2])
                                                : nullptr;
                       return ValueTraits<std::shared_ptr<SoundChannel>>::to(s.play(start, loops, t.get()));
                     })
          .build();
  return ci;
}

namespace {

// Shared by all Sounds made without a name, so data_ is not null for them either.
std::shared_ptr<const SoundData> emptyData() {
  static auto empty = std::make_shared<const SoundData>();
  return empty;
}

// One SoundData per piece of library data, so each is read once.
std::shared_ptr<const SoundData> dataFor(const std::string& name) {
  // Weak pointers let the data go once nothing uses it. The stale entry stays until the name is
  // asked for again.
  static std::map<std::string, std::weak_ptr<const SoundData>> cache;
  auto bytes = SoundLibrary::instance().data(name);
  // An entry is reused only while it is alive and its bytes match what the library gives now. Two
  // missing results match as well, so the warning is not repeated while the silent data is in use.
  if (auto it = cache.find(name); it != cache.end())
    if (auto known = it->second.lock(); known && known->bytes == bytes) return known;
  auto d = std::make_shared<SoundData>();
  d->name = name;
  d->bytes = bytes;
  if (!bytes) {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "Sound: the library has no sound '" + name + "'; it stays silent");
  } else if (auto facts = probeAudio(bytes->data(), bytes->size())) {
    d->lengthMs = facts->lengthMs;
    d->playable = true;
  } else {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "Sound: '" + name + "' is neither WAV nor Ogg Vorbis; it stays silent");
  }
  cache[name] = d;
  return d;
}

}  // namespace

Sound::Sound() : data_(emptyData()) {}

Sound::Sound(const std::string& className) : data_(dataFor(className)) {}

std::shared_ptr<SoundChannel> Sound::play(double startTime, int loops, const SoundTransform* transform) {
  // At the limit nothing is created, and callers must be ready for null.
  if (SoundMixer::playingCount() >= SoundMixer::kMaxChannels) return nullptr;
  // Volume and pan are passed as plain numbers, so the transform need not outlive this call.
  auto channel = std::make_shared<SoundChannel>(SoundChannel::Private{}, data_, startTime, loops,
                                                transform ? transform->volume : 1.0,
                                                transform ? transform->pan : 0.0);
  channel->begin();
  return channel;
}

}  // namespace flash::media
