/*
 * Plays sounds through SDL_mixer, or only pretends to, behind one interface. openDeviceOutput()
 * starts SDL audio and the mixer, and the MixerOutput it returns shuts them down when destroyed. A
 * clip from prepare() goes to start(), which takes a free mixer channel and returns a voice id for
 * stop() and setLevels(). Ids count up while channels are reused, so owner_ and voices_ together
 * tell which voice holds a channel.
 */
#include "platform/media/AudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace flash::media {

namespace {

class SilentOutput final : public AudioOutput {
 public:
  std::string name() const override { return "silent"; }
  // A dummy that is not null, so start() gives out voice ids as a real output would.
  Clip prepare(const std::vector<uint8_t>&) override { return std::make_shared<int>(0); }
  unsigned start(const Clip& clip, double, int, double, double) override { return clip ? ++lastVoice_ : 0; }
  void stop(unsigned) override {}
  void setLevels(unsigned, double, double) override {}

 private:
  unsigned lastVoice_ = 0;
};

// SDL_mixer with one mixer channel per voice. Mixer channels are reused as
// soon as they fall silent, so each remembers which voice it plays for, and
// a voice that has lost its channel is left alone.
class MixerOutput final : public AudioOutput {
 public:
  static constexpr int kChannels = 32;

  MixerOutput(int rate, int frameBytes) : rate_(rate), frameBytes_(frameBytes) {}
  ~MixerOutput() override {
    // Playback halts first, so the mixer no longer reads the chunks that voices_ then releases,
    // and the device closes last.
    Mix_HaltChannel(-1);
    voices_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  std::string name() const override { return "SDL_mixer"; }

  Clip prepare(const std::vector<uint8_t>& bytes) override {
    if (bytes.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes the mixer close `rw`, also when loading fails.
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) return nullptr;
    return Clip(chunk, [](void* c) { Mix_FreeChunk(static_cast<Mix_Chunk*>(c)); });
  }

  unsigned start(const Clip& clip, double fromMs, int loops, double volume, double pan) override {
    auto* chunk = static_cast<Mix_Chunk*>(clip.get());
    if (!chunk) return 0;
    int channel = Mix_GroupAvailable(-1);
    // With all channels busy the new sound is refused; none that plays is cut off.
    if (channel < 0) return 0;
    forget(channel);
    Voice v;
    v.clip = clip;
    v.channel = channel;
    Mix_Chunk* play = chunk;
    if (fromMs > 0) {
      // A chunk that views the rest of the decoded samples.
      uint64_t offset = static_cast<uint64_t>(fromMs / 1000.0 * rate_) * frameBytes_;
      // The offset is cut to whole frames before it is turned into bytes, so samples and channels
      // stay aligned: at 44100 Hz and 4 bytes a frame, 250.01 ms is frame 11025, byte 44100.
      if (offset >= chunk->alen) return 0;
      v.tail.reset(Mix_QuickLoad_RAW(chunk->abuf + offset, static_cast<Uint32>(chunk->alen - offset)),
                   Mix_FreeChunk);
      if (!v.tail) return 0;
      play = v.tail.get();
    }
    // Set before playing, so the sound does not start at the levels of the channel's last voice.
    applyLevels(channel, volume, pan);
    if (Mix_PlayChannel(channel, play, std::max(0, loops)) < 0) return 0;
    unsigned id = ++lastVoice_;
    owner_[channel] = id;
    voices_[id] = std::move(v);
    return id;
  }

  void stop(unsigned voice) override {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    int channel = it->second.channel;
    if (owner_[channel] == voice) {
      Mix_HaltChannel(channel);
      owner_[channel] = 0;
    }
    voices_.erase(it);
  }

  void setLevels(unsigned voice, double volume, double pan) override {
    auto it = voices_.find(voice);
    if (it != voices_.end() && owner_[it->second.channel] == voice) applyLevels(it->second.channel, volume, pan);
  }

 private:
  // Members are destroyed in reverse order, so `tail`, which points into the samples of `clip`,
  // goes first.
  struct Voice {
    Clip clip;  // kept while it may play
    std::shared_ptr<Mix_Chunk> tail;
    int channel = -1;
  };

  static void applyLevels(int channel, double volume, double pan) {
    // clamp() lets NaN through, so it is replaced first: silence for volume, centre for pan.
    volume = std::clamp(std::isnan(volume) ? 0.0 : volume, 0.0, 1.0);
    pan = std::clamp(std::isnan(pan) ? 0.0 : pan, -1.0, 1.0);
    Mix_Volume(channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    // Panning only lowers the far side: pan 0 gives 255 and 255, pan 0.5 gives 128 left and 255
    // right.
    auto left = static_cast<Uint8>(std::lround(255 * std::min(1.0, 1.0 - pan)));
    auto right = static_cast<Uint8>(std::lround(255 * std::min(1.0, 1.0 + pan)));
    Mix_SetPanning(channel, left, right);
  }

  // The voice that last played on `channel` is over.
  void forget(int channel) {
    // Owner 0 means no voice, which is why ids start at 1.
    if (unsigned old = owner_[channel]) voices_.erase(old);
    owner_[channel] = 0;
  }

  int rate_;
  int frameBytes_;
  unsigned lastVoice_ = 0;
  unsigned owner_[kChannels] = {};
  std::map<unsigned, Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioOutput> makeSilentOutput() { return std::make_unique<SilentOutput>(); }

std::unique_ptr<AudioOutput> openDeviceOutput(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    // Read before the shutdown calls, which could replace the message.
    error = Mix_GetError();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(MixerOutput::kChannels);
  int rate = 0, channels = 0;
  Uint16 format = 0;
  // start() computes byte offsets in the format the mixer really uses. 16-bit stereo gives 2 * 16
  // / 8 = 4 bytes a frame.
  Mix_QuerySpec(&rate, &format, &channels);
  int frameBytes = std::max(1, channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8));
  return std::make_unique<MixerOutput>(rate, frameBytes);
}

}  // namespace flash::media
