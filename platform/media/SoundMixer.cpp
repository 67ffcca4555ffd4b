#include "platform/media/SoundMixer.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/core/Error.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/runtime/StderrCapture.h"
#include "platform/utils/Scheduler.h"

namespace flash::media {

namespace {

struct MixerState {
  std::unique_ptr<AudioOutput> output = makeSilentOutput();
  bool silent = true;
  uint64_t generation = 1;
  struct {
    double volume = 1, pan = 0;
  } global;
  std::vector<std::shared_ptr<SoundChannel>> playing;
  // Clips the current output prepared, by the data they came from.
  struct Prepared {
    std::weak_ptr<const std::vector<uint8_t>> bytes;
    AudioOutput::Clip clip;
  };
  std::map<const std::vector<uint8_t>*, Prepared> clips;
};

MixerState& state() {
  static MixerState s;
  return s;
}

}  // namespace

void SoundMixer::stopAll() {
  auto channels = state().playing;
  for (auto& c : channels) c->stop();
}

std::shared_ptr<SoundTransform> SoundMixer::soundTransform() {
  return std::make_shared<SoundTransform>(state().global.volume, state().global.pan);
}

void SoundMixer::setSoundTransform(const std::shared_ptr<SoundTransform>& t) {
  if (!t) throw TypeError("Error #2007: Parameter soundTransform must be non-null.", 2007);
  state().global.volume = t->volume;
  state().global.pan = t->pan;
  auto channels = state().playing;
  for (auto& c : channels) c->applyLevels();
}

bool SoundMixer::openDevice() {
  std::string error;
  // The sound libraries print their own complaints while they look for a
  // device (ALSA's "cannot find card '0'" ...): without one the program's
  // own warning is all that shows.
  runtime::StderrCapture probing;
  auto device = openDeviceOutput(error);
  const std::string probed = probing.end();
  if (!device) {
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "mossgate: no sound device (" + error + "); playing silently");
    setOutput(nullptr);
    return false;
  }
  std::fputs(probed.c_str(), stderr);
  setOutput(std::move(device));
  state().silent = false;
  return true;
}

void SoundMixer::setOutput(std::unique_ptr<AudioOutput> output) {
  auto& s = state();
  // Voices and clips of the old output go with it; the channels go on where
  // their time says on the new one.
  for (auto& c : s.playing) c->voice_ = 0;
  s.clips.clear();
  s.output.reset();
  s.silent = !output;
  s.output = output ? std::move(output) : makeSilentOutput();
  ++s.generation;
  auto channels = s.playing;
  for (auto& c : channels) c->startVoice();
}

AudioOutput& SoundMixer::output() { return *state().output; }

bool SoundMixer::silent() { return state().silent; }

void SoundMixer::reset() {
  stopAll();
  state().global = {};
}

size_t SoundMixer::playingCount() {
  // Channels left from before the clock was reset can never end by themselves.
  const double now = utils::Scheduler::instance().now();
  std::vector<std::shared_ptr<SoundChannel>> stale;
  for (auto& c : state().playing)
    if (c->startedAt_ > now) stale.push_back(c);
  for (auto& c : stale) c->stop();
  return state().playing.size();
}

void SoundMixer::add(const std::shared_ptr<SoundChannel>& c) { state().playing.push_back(c); }

void SoundMixer::remove(const SoundChannel* c) {
  auto& p = state().playing;
  p.erase(std::remove_if(p.begin(), p.end(), [c](auto& x) { return x.get() == c; }), p.end());
}

uint64_t SoundMixer::generation() { return state().generation; }

AudioOutput::Clip SoundMixer::clipFor(const SoundData& data) {
  if (!data.playable || !data.bytes) return nullptr;
  auto& s = state();
  auto it = s.clips.find(data.bytes.get());
  if (it != s.clips.end() && it->second.bytes.lock() == data.bytes) return it->second.clip;
  std::erase_if(s.clips, [](auto& kv) { return kv.second.bytes.expired(); });
  auto clip = s.output->prepare(*data.bytes);
  if (!clip)
    runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Warning,
                               "Sound: '" + data.name + "' could not be decoded by " + s.output->name());
  s.clips[data.bytes.get()] = {data.bytes, clip};
  return clip;
}

}  // namespace flash::media
