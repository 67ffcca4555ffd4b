/*
 * Tests for reading the length of audio data from its headers, for channels that play on the
 * runtime clock, and for what the mixer asks of an audio output. Byte builders make small WAV and
 * Ogg inputs in memory, so no sound files are needed. A recording output takes the place of a
 * device and writes each request to a log that the test also holds. Time moves when a test
 * advances the player, which makes the millisecond at which a channel ends exact. The library,
 * mixer and player are shared by the whole process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/MovieClip.h"
#include "platform/media/AudioProbe.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundLibrary.h"
#include "platform/media/SoundMixer.h"
#include "platform/runtime/Player.h"

using namespace flash;
using namespace flash::media;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;

namespace {

// Lowest byte first, as RIFF and Ogg store numbers: 8000 is 0x1F40 and is written 40 1F 00 00.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Four characters are copied from `id` whatever its length, so a shorter name must be filled up
// with spaces, as "fmt " is.
void chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
  v.insert(v.end(), id, id + 4);
  put32(v, static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  // The size field above holds the length without the padding byte. A body of 5 bytes takes 8 + 5
  // + 1 = 14 bytes here, and a reader has to skip the extra byte to find the next chunk.
  if (body.size() & 1) v.push_back(0);
}

// A PCM WAV file of `frames` sample frames (a quiet saw wave).
std::vector<uint8_t> wav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames,
                         const std::vector<uint8_t>& extraBeforeData = {}) {
  std::vector<uint8_t> fmt;
  // Bytes in one sample frame, over all channels: 2 channels of 8 bits give 2, one channel of 16
  // bits also gives 2.
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  // Format tag 1 is plain PCM, the format in which the length follows from the data size and the
  // block size alone.
  put16(fmt, 1);
  put16(fmt, channels);
  put32(fmt, rate);
  put32(fmt, rate * block);
  put16(fmt, block);
  put16(fmt, bits);
  std::vector<uint8_t> data(static_cast<size_t>(frames) * block);
  // 8-bit WAV samples are unsigned with silence at 128, so the wave is lifted to 128..143. For 16
  // bits the bytes themselves count 0..15.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(bits == 8 ? 128 + (i % 16) : i % 16);
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  chunk(body, "fmt ", fmt);
  body.insert(body.end(), extraBeforeData.begin(), extraBeforeData.end());
  chunk(body, "data", data);
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The RIFF size covers what follows it, "WAVE" and the chunks, but not the eight bytes of the
  // RIFF header.
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An Ogg page with one packet.
void oggPage(std::vector<uint8_t>& v, uint64_t granule, uint32_t serial, const std::vector<uint8_t>& packet) {
  // The capture pattern, then version 0 and a header type of 0.
  v.insert(v.end(), {'O', 'g', 'g', 'S', 0, 0});
  put32(v, static_cast<uint32_t>(granule));
  put32(v, static_cast<uint32_t>(granule >> 32));
  put32(v, serial);
  put32(v, 0);  // sequence
  put32(v, 0);  // checksum (not checked)
  // One segment whose length is the packet's size. An Ogg segment length of 255 means that the
  // packet goes on, so packets given here must be shorter than that; the ones below have 30, 40
  // and 10 bytes.
  v.push_back(1);
  v.push_back(static_cast<uint8_t>(packet.size()));
  v.insert(v.end(), packet.begin(), packet.end());
}

std::vector<uint8_t> oggVorbis(uint32_t rate, uint64_t samples) {
  // A Vorbis identification header: packet type 1, the name, a four byte version of 0 and 2
  // channels. With the rate that makes 16 bytes, and the resize fills the rest of the 30 with
  // zeros.
  std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
  put32(id, rate);
  id.resize(30, 0);
  std::vector<uint8_t> v;
  oggPage(v, 0, 7, id);
  // A page halfway through the stream. A reader that took the first granule it met after the
  // header would report half the length.
  oggPage(v, samples / 2, 7, std::vector<uint8_t>(40, 0x55));
  oggPage(v, 999999, 8, std::vector<uint8_t>(10, 0));  // another stream's page
  // The last page of stream 7 gives the length: 120000 samples at 48000 Hz are 2500 ms. Counting
  // the page of stream 8 would give more than 20 seconds.
  oggPage(v, samples, 7, std::vector<uint8_t>(40, 0x55));
  return v;
}

TEST(AudioProbe, ReadsLengthsFromHeaders) {
  auto truncated = wav(8000, 1, 8, 100);
  // The format chunk's body lies at bytes 20 to 35, so a cut at 30 ends inside it and no data
  // chunk is left.
  truncated.resize(30);
  std::vector<uint8_t> list;
  chunk(list, "LIST", {'I', 'N', 'F', 'O', 'x'});  // odd size: padded
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    double ms;  // < 0: not recognised
  } cases[] = {
      {"mono 16-bit", wav(44100, 1, 16, 22050), 500},
      {"stereo 8-bit", wav(22050, 2, 8, 22050 * 3), 3000},
      {"a chunk before the data", wav(8000, 1, 8, 2000, list), 250},
      {"ogg vorbis", oggVorbis(48000, 48000 * 2 + 24000), 2500},
      {"truncated wav", truncated, -1},
      {"not audio", std::vector<uint8_t>(64, 'x'), -1},
  };
  // The lengths are frames over rate, not bytes over rate: 66150 stereo frames at 22050 Hz last
  // 3000 ms though their data has 132300 bytes.
  for (const auto& c : cases) {
    auto facts = probeAudio(c.bytes.data(), c.bytes.size());
    if (c.ms < 0) {
      EXPECT_FALSE(facts.has_value()) << c.what;
      continue;
    }
    // Stops the test here, since the next line reads through the optional.
    ASSERT_TRUE(facts.has_value()) << c.what;
    EXPECT_DOUBLE_EQ(facts->lengthMs, c.ms) << c.what;
  }
}

// Remembers what the channels asked of the output.
struct OutputLog {
  // The arguments of one start() call, in the order they were given.
  struct Start {
    double fromMs;
    int loops;
    double volume, pan;
  };
  // The voice number of an entry is its index plus one, which is how stops can be matched to
  // starts.
  std::vector<Start> starts;
  // Volume and pan of each later change. The voice they were meant for is not kept.
  std::vector<std::pair<double, double>> levels;
  std::vector<unsigned> stops;
};

class RecordingOutput : public AudioOutput {
 public:
  // The log is shared because the mixer takes ownership of the output, while the test goes on
  // reading what was recorded.
  explicit RecordingOutput(std::shared_ptr<OutputLog> log) : log_(std::move(log)) {}
  std::string name() const override { return "recording"; }
  // A clip that is not null for whatever bytes come in, so that start() has something to be called
  // with.
  Clip prepare(const std::vector<uint8_t>&) override { return std::make_shared<int>(1); }
  unsigned start(const Clip&, double fromMs, int loops, double volume, double pan) override {
    log_->starts.push_back({fromMs, loops, volume, pan});
    // Counted after the entry is added, so the first voice is 1 and 0 is never handed out.
    return static_cast<unsigned>(log_->starts.size());
  }
  void stop(unsigned voice) override { log_->stops.push_back(voice); }
  void setLevels(unsigned, double volume, double pan) override { log_->levels.push_back({volume, pan}); }

 private:
  std::shared_ptr<OutputLog> log_;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player goes first and the mixer after it, then the output is taken away, so a test
    // begins with clock, channels and output as new.
    Player::instance().reset();
    SoundMixer::reset();
    SoundMixer::setOutput(nullptr);
    // One second at 8 kHz, 8-bit mono.
    SoundLibrary::instance().define("beep", std::make_shared<const std::vector<uint8_t>>(wav(8000, 1, 8, 8000)));
  }
  void TearDown() override {
    SoundMixer::reset();
    SoundMixer::setOutput(nullptr);
    SoundLibrary::instance().clear();
  }

  // Counts SOUND_COMPLETE on `c`.
  static std::shared_ptr<int> countCompletes(const std::shared_ptr<SoundChannel>& c) {
    // The counter is shared with the listener, so it can still be read after the test has let go
    // of the channel.
    auto n = std::make_shared<int>(0);
    c->addEventListener(SoundChannel::SOUND_COMPLETE, Listener::fromFunction([n](Event&) { ++*n; }));
    return n;
  }
};

// Hands its own name to the base class, which looks up the bytes that SetUp() defined under
// "beep".
class beep : public Sound {
 public:
  beep() : Sound("beep") {}
};

// A channel lasts (loops + 1) × 1000 ms less its start time, with a negative start taken as 0.
// Starting at 250 with 2 loops leaves 2750 ms. A start past the end runs on into the loops: 1500
// with 1 loop leaves 500 ms, and 250 ms later the position is 1750 - 1000 = 750.
TEST_F(SoundTest, ChannelEndsOnTheRuntimeClock) {
  struct Case {
    double startTime;
    int loops;
    double endsAfter;
    double positionAt250;  // position 250 ms in
  } cases[] = {
      {0, 0, 1000, 250},   {250, 0, 750, 500},   {0, 2, 3000, 250},
      {250, 2, 2750, 500}, {-40, 0, 1000, 250},  {1500, 1, 500, 750},
  };
  for (const auto& c : cases) {
    // Repeated for each case, so that clock and mixer start fresh although all cases share one
    // test.
    SetUp();
    auto sound = std::make_shared<beep>();
    EXPECT_EQ(sound->length(), 1000);
    auto channel = sound->play(c.startTime, c.loops);
    ASSERT_TRUE(channel);
    auto completes = countCompletes(channel);
    // A weak pointer watches the channel without keeping it alive, so the check below shows that
    // something else does.
    std::weak_ptr<SoundChannel> weak = channel;
    channel.reset();  // a playing channel is kept alive by the mixer
    auto& player = Player::instance();
    player.advance(250);
    ASSERT_FALSE(weak.expired()) << c.startTime << "/" << c.loops;
    EXPECT_DOUBLE_EQ(weak.lock()->position(), c.positionAt250) << c.startTime << "/" << c.loops;
    // Up to one millisecond before the end: for a channel of 3000 ms this is 250 + 2749 = 2999.
    // The next step of 1 must then complete it.
    player.advance(c.endsAfter - 250 - 1);
    EXPECT_EQ(*completes, 0) << c.startTime << "/" << c.loops;
    player.advance(1);
    EXPECT_EQ(*completes, 1) << c.startTime << "/" << c.loops;
    // Long enough for any of the cases to play through again, so a second completion would be
    // counted.
    player.advance(5000);
    EXPECT_EQ(*completes, 1) << c.startTime << "/" << c.loops;
  }
}

TEST_F(SoundTest, StoppedChannelsDoNotComplete) {
  auto a = std::make_shared<beep>()->play();
  // Three loops, so stopping must also drop passes that have not begun.
  auto b = std::make_shared<beep>()->play(0, 3);
  auto c = std::make_shared<beep>()->play();
  auto na = countCompletes(a), nb = countCompletes(b), nc = countCompletes(c);
  Player::instance().advance(300);
  a->stop();
  EXPECT_EQ(SoundMixer::playingCount(), 2u);
  EXPECT_DOUBLE_EQ(a->position(), 300);
  SoundMixer::stopAll();
  EXPECT_EQ(SoundMixer::playingCount(), 0u);
  EXPECT_FALSE(b->playing());
  // Well past the 4000 ms that the longest of the three would have lasted.
  Player::instance().advance(10000);
  EXPECT_EQ(*na + *nb + *nc, 0);
  EXPECT_DOUBLE_EQ(a->position(), 300);  // frozen where it stopped
}

// The second sound starts while the mixer is still handling the end of the first, so the list of
// channels changes during that dispatch. The new channel must join it without being ended in the
// same step.
TEST_F(SoundTest, AListenerCanPlayTheNextSound) {
  auto first = std::make_shared<beep>()->play();
  std::shared_ptr<SoundChannel> second;
  first->addEventListener(SoundChannel::SOUND_COMPLETE, Listener::fromFunction([&](Event&) {
                            second = std::make_shared<beep>()->play();
                          }));
  Player::instance().advance(1000);
  ASSERT_TRUE(second);
  auto n = countCompletes(second);
  // The second channel counts from 1000 ms, when the first ended, and so completes at 2000 ms.
  Player::instance().advance(999);
  EXPECT_EQ(*n, 0);
  Player::instance().advance(1);
  EXPECT_EQ(*n, 1);
}

TEST_F(SoundTest, ChannelsAreLimited) {
  std::vector<std::shared_ptr<SoundChannel>> channels;
  for (size_t i = 0; i < SoundMixer::kMaxChannels; ++i) channels.push_back(std::make_shared<beep>()->play());
  for (auto& c : channels) ASSERT_TRUE(c);
  // Past the limit play() returns null and leaves the playing channels alone; callers have to
  // check for it.
  EXPECT_EQ(std::make_shared<beep>()->play(), nullptr);
  // The vector still holds this channel, so it is stopping, not destruction, that frees the place.
  channels[3]->stop();
  EXPECT_NE(std::make_shared<beep>()->play(), nullptr);
}

TEST_F(SoundTest, VolumeIsTheChannelsTimesTheGlobal) {
  auto log = std::make_shared<OutputLog>();
  SoundMixer::setOutput(std::make_unique<RecordingOutput>(log));
  auto& starts = log->starts;
  auto& levels = log->levels;

  SoundMixer::setSoundTransform(std::make_shared<SoundTransform>(0.5, 0));
  SoundTransform quiet(0.4, -0.25);
  // The global volume was set first, so the voice starts at 0.5 × 0.4 = 0.2. The pan comes from
  // the channel's own transform.
  auto channel = std::make_shared<beep>()->play(250, 2, &quiet);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].fromMs, 250);
  // The pass that starts late is sent without repeats, because the passes after it have to begin
  // at 0 and not at 250.
  EXPECT_EQ(starts[0].loops, 0);
  EXPECT_DOUBLE_EQ(starts[0].volume, 0.2);
  EXPECT_DOUBLE_EQ(starts[0].pan, -0.25);

  SoundMixer::setSoundTransform(std::make_shared<SoundTransform>(1, 0));
  channel->setSoundTransform(std::make_shared<SoundTransform>(0.8, 0.5));
  // One call for each change: the global one gives 1 × 0.4, the channel's own then gives 1 × 0.8.
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_DOUBLE_EQ(levels[0].first, 0.4);
  EXPECT_DOUBLE_EQ(levels[1].first, 0.8);
  EXPECT_DOUBLE_EQ(levels[1].second, 0.5);
  EXPECT_DOUBLE_EQ(channel->soundTransform()->volume, 0.8);

  // After the late first pass the remaining loops play whole, at the current levels.
  Player::instance().advance(750);
  ASSERT_EQ(starts.size(), 2u);
  // The late pass ended after 750 ms. Two passes remain, asked for as one start from 0 with a
  // single repeat.
  EXPECT_EQ(starts[1].fromMs, 0);
  EXPECT_EQ(starts[1].loops, 1);
  EXPECT_DOUBLE_EQ(starts[1].volume, 0.8);

  channel->stop();
  // Voice 2 belongs to the second start, so the channel has to remember the new voice when it
  // starts again.
  EXPECT_EQ(log->stops.back(), 2u);
  EXPECT_THROW(channel->setSoundTransform(nullptr), TypeError);
  EXPECT_THROW(SoundMixer::setSoundTransform(nullptr), TypeError);
}

TEST_F(SoundTest, AnOutputOpenedLaterTakesUpPlayingSoundsWhereTheyAre) {
  auto channel = std::make_shared<beep>()->play(0, 2);
  Player::instance().advance(1300);
  auto log = std::make_shared<OutputLog>();
  SoundMixer::setOutput(std::make_unique<RecordingOutput>(log));
  ASSERT_EQ(log->starts.size(), 1u);
  // 1300 ms into three passes of 1000 is 300 ms into the second. That pass is started alone and
  // the third follows when it ends, 700 ms later.
  EXPECT_DOUBLE_EQ(log->starts[0].fromMs, 300);
  EXPECT_EQ(log->starts[0].loops, 0);
  Player::instance().advance(700);
  ASSERT_EQ(log->starts.size(), 2u);
  EXPECT_EQ(log->starts[1].fromMs, 0);
  EXPECT_EQ(log->starts[1].loops, 0);  // the last pass
  Player::instance().advance(1000);
  EXPECT_EQ(log->starts.size(), 2u);
  EXPECT_FALSE(channel->playing());
}

// With a length of 0, five loops are still nothing, so the channel completes on the next step of
// the clock. play() returns a channel all the same, and code waiting for its end does not hang.
TEST_F(SoundTest, UnknownOrUnreadableSoundsAreSilentAndEndAtOnce) {
  SoundLibrary::instance().define("noise", std::make_shared<const std::vector<uint8_t>>(64, 'x'));
  for (const char* name : {"noise", "missing"}) {
    Sound sound(name);
    EXPECT_EQ(sound.length(), 0) << name;
    auto channel = sound.play(0, 5);
    auto n = countCompletes(channel);
    Player::instance().advance(1);
    EXPECT_EQ(*n, 1) << name;
  }
}

// Without a sound device the program's warning is all that shows: what the
// sound libraries print while they look for one is held back. (ALSA, pointed
// at a configuration that is not there, fails and complains.)
TEST_F(SoundTest, WithoutASoundDeviceOnlyTheProgramsWarningShows) {
  // `was` is a copy because the text getenv() points to may change with setenv(). `set` tells a
  // variable that was absent from one that was empty.
  struct Env {
    const char* name;
    std::string was;
    bool set;
  } env[] = {{"SDL_AUDIODRIVER", "", false}, {"ALSA_CONFIG_PATH", "", false}};
  for (auto& e : env)
    if (const char* v = std::getenv(e.name)) e = {e.name, v, true};
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("ALSA_CONFIG_PATH", "/nonexistent/mossgate-alsa.conf", 1);
  testing::internal::CaptureStderr();
  const bool opened = SoundMixer::openDevice();
  const std::string err = testing::internal::GetCapturedStderr();
  // Put back before the skip and the checks, so the environment is restored on whichever path the
  // test leaves.
  for (auto& e : env) e.set ? setenv(e.name, e.was.c_str(), 1) : unsetenv(e.name);
  if (opened) GTEST_SKIP() << "a sound device opened";
  EXPECT_TRUE(SoundMixer::silent());
  // A search backwards from position 0 can match at the start alone, so this tests the prefix.
  EXPECT_EQ(err.rfind("mossgate: no sound device (", 0), 0u) << err;
  // The first line break is also the last character, so exactly one line was printed.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(SoundTest, TheSoundDeviceKeepsTheSameTime) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!SoundMixer::openDevice()) GTEST_SKIP() << "no SDL audio driver";
  EXPECT_FALSE(SoundMixer::silent());
  auto bytes = SoundLibrary::instance().data("beep");
  // The output is used directly here, which shows that SDL_mixer decodes what wav() builds before
  // any timing is tested.
  auto clip = SoundMixer::output().prepare(*bytes);
  ASSERT_TRUE(clip) << "SDL_mixer could not decode the WAV";
  unsigned voice = SoundMixer::output().start(clip, 400, 0, 1, 0);
  EXPECT_GT(voice, 0u);
  SoundMixer::output().stop(voice);

  auto channel = std::make_shared<beep>()->play(0, 1);
  auto n = countCompletes(channel);
  // Two passes make 2000 ms of the player's clock, the same as without a device.
  Player::instance().advance(1999);
  EXPECT_EQ(*n, 0);
  Player::instance().advance(1);
  EXPECT_EQ(*n, 1);
  SoundMixer::setOutput(nullptr);
  EXPECT_TRUE(SoundMixer::silent());
}

}  // namespace

namespace {

TEST_F(SoundTest, TimelineFramesStartTheirSounds) {
  auto def = std::make_shared<flash::display::TimelineDef>();
  def->totalFrames = 3;
  def->frames = {{}, {}, {}};
  // Frames are numbered from 1: the sound belongs to the second of the three.
  def->sounds = {{2, "beep"}};
  auto clip = std::make_shared<flash::display::MovieClip>(def);
  Player::instance().setRoot(std::make_shared<flash::display::MovieClip>());
  // The clip has to be in the tree under the root for runFrames() to move its timeline.
  Player::instance().root()->addChild(clip);
  Player::instance().runFrames(1);  // frame 1: silent
  EXPECT_EQ(SoundMixer::playingCount(), 0u);
  Player::instance().runFrames(1);  // frame 2 starts the sound
  EXPECT_EQ(SoundMixer::playingCount(), 1u);
  Player::instance().runFrames(1);  // frame 3 does not start another
  EXPECT_EQ(SoundMixer::playingCount(), 1u);
  // The sound starts within the call, with no frame run in between, and the earlier one is still
  // playing.
  clip->gotoAndStop(2);  // a jump to the frame starts it again
  EXPECT_EQ(SoundMixer::playingCount(), 2u);
}

}  // namespace
