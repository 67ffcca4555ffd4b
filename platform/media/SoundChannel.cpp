/*
 * Runs one playing sound on the Scheduler's clock rather than on the audio device. begin()
 * registers the channel with SoundMixer, sets the timer that calls finish(), and has startVoice()
 * pass the clip to the current output, so a sound without a usable clip still takes its full time.
 * stop() and finish() both silence the voice and leave the mixer, but finish() alone dispatches
 * SOUND_COMPLETE. A voice id counts only together with the output generation it was started under.
 */
#include "platform/media/SoundChannel.h"

#include <algorithm>
#include <cmath>

#include "platform/media/Sound.h"
#include "platform/media/SoundMixer.h"
#include "platform/utils/Scheduler.h"

namespace flash::media {

using utils::Scheduler;

ClassInfo& SoundChannel::classInfo() {
  static ClassInfo ci = ClassBuilder<SoundChannel>("flash.media::SoundChannel", &events::EventDispatcher::classInfo())
                            .prop("position", &SoundChannel::position)
                            .prop("soundTransform", &SoundChannel::soundTransform, &SoundChannel::setSoundTransform)
                            .prop("leftPeak", &SoundChannel::leftPeak)
                            .prop("rightPeak", &SoundChannel::rightPeak)
                            .method("stop", &SoundChannel::stop)
                            .build();
  return ci;
}

// A NaN or infinite start time becomes 0, and negative times and loop counts are raised to 0.
// Nothing plays yet: begin() uses shared_from_this(), so a shared_ptr must already own the
// channel.
SoundChannel::SoundChannel(Private, std::shared_ptr<const SoundData> data, double startTime, int loops,
                           double volume, double pan)
    : data_(std::move(data)),
      startTime_(std::isfinite(startTime) ? std::max(0.0, startTime) : 0),
      loops_(std::max(0, loops)),
      volume_(volume),
      pan_(pan) {}

SoundChannel::~SoundChannel() { halt(); }

void SoundChannel::begin() {
  auto& clock = Scheduler::instance();
  startedAt_ = clock.now();
  // With a length of 1000, 2 loops and a start at 250 this is 1000 * 3 - 250 = 2750 ms. A start
  // beyond the total gives 0, so the channel ends when the timer queue next runs.
  endsAt_ = startedAt_ + std::max(0.0, data_->lengthMs * (loops_ + 1) - startTime_);
  playing_ = true;
  // The mixer's list owns the channel while it plays, so a caller may drop the pointer it got.
  SoundMixer::add(std::static_pointer_cast<SoundChannel>(shared_from_this()));
  // The timer holds the channel weakly and does nothing once it has ended,
  // so it never needs cancelling.
  std::weak_ptr<ScriptObject> weak = weak_from_this();
  clock.schedule(endsAt_ - startedAt_, [weak] {
    if (auto self = std::static_pointer_cast<SoundChannel>(weak.lock()); self && self->playing_) self->finish();
  });
  startVoice();
}

// Starts the output where the clock says the sound is: a pass that starts
// late plays alone and the whole passes after it follow in one go.
void SoundChannel::startVoice() {
  halt();
  // A continuation still queued from an earlier call carries an older serial and does nothing.
  const uint64_t serial = ++voiceSerial_;
  // Updated after halt(), which compares the old value.
  outputGeneration_ = SoundMixer::generation();
  const double length = data_->lengthMs;
  if (length <= 0) return;
  auto clip = SoundMixer::clipFor(*data_);
  if (!clip) return;
  // With length 1000, a start at 250 and 1900 ms gone by, consumed is 2150: pass 2, offset 150.
  const double consumed = startTime_ + (Scheduler::instance().now() - startedAt_);
  double pass = std::floor(consumed / length);
  double offset = consumed - pass * length;
  // A continuation may run a fraction early: at 999.6 of 1000 it would otherwise play a 0.4 ms
  // scrap and queue another timer.
  if (length - offset < 1) {  // at the end of a pass: start the next one whole
    pass += 1;
    offset = 0;
  }
  const double passesLeft = loops_ - pass;  // after this one
  // Past the last pass there is nothing left to play; the timer from begin() ends the channel.
  if (passesLeft < 0) return;
  if (offset <= 0) {
    voice_ = SoundMixer::output().start(clip, 0, static_cast<int>(passesLeft), outputVolume(), outputPan());
    return;
  }
  voice_ = SoundMixer::output().start(clip, offset, 0, outputVolume(), outputPan());
  if (passesLeft >= 1) {
    std::weak_ptr<ScriptObject> weak = weak_from_this();
    Scheduler::instance().schedule(length - offset, [weak, serial] {
      auto self = std::static_pointer_cast<SoundChannel>(weak.lock());
      if (self && self->playing_ && self->voiceSerial_ == serial) self->startVoice();
    });
  }
}

void SoundChannel::finish() {
  // Holds the channel while remove() drops the mixer's reference and the listeners run.
  auto keep = shared_from_this();
  playing_ = false;
  // Set directly, because position() would wrap the full length round to 0.
  frozenPosition_ = data_->lengthMs;
  halt();
  SoundMixer::remove(this);
  dispatchEvent(std::make_shared<events::Event>(SOUND_COMPLETE));
}

void SoundChannel::stop() {
  if (!playing_) return;
  auto keep = shared_from_this();
  // Read before playing_ is cleared, since position() then returns the frozen value.
  frozenPosition_ = position();
  playing_ = false;
  halt();
  SoundMixer::remove(this);
}

void SoundChannel::halt() {
  // An id from a replaced output could name another voice on the new one, so it is just forgotten.
  if (voice_ && outputGeneration_ == SoundMixer::generation()) SoundMixer::output().stop(voice_);
  voice_ = 0;
}

double SoundChannel::position() const {
  if (!playing_) return frozenPosition_;
  const double length = data_->lengthMs;
  if (length <= 0) return 0;
  double consumed = startTime_ + (Scheduler::instance().now() - startedAt_);
  return std::fmod(consumed, length);
}

std::shared_ptr<SoundTransform> SoundChannel::soundTransform() const {
  return std::make_shared<SoundTransform>(volume_, pan_);
}

void SoundChannel::setSoundTransform(const std::shared_ptr<SoundTransform>& t) {
  if (!t) throw TypeError("Error #2007: Parameter soundTransform must be non-null.", 2007);
  volume_ = t->volume;
  pan_ = t->pan;
  applyLevels();
}

void SoundChannel::applyLevels() {
  // Without a live voice the stored levels wait for the next startVoice().
  if (!voice_ || outputGeneration_ != SoundMixer::generation()) return;
  SoundMixer::output().setLevels(voice_, outputVolume(), outputPan());
}

// The channel's own levels combined with the global ones.
double SoundChannel::outputVolume() const { return volume_ * SoundMixer::soundTransform()->volume; }
// Pans add up and are clamped: 0.7 with a global 0.6 gives 1, not 1.3.
double SoundChannel::outputPan() const { return std::clamp(pan_ + SoundMixer::soundTransform()->pan, -1.0, 1.0); }

}  // namespace flash::media
