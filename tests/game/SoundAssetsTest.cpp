// The game's sounds: the committed WAVs are exactly what tools/soundsynth
// makes, and the packed game library carries each of them as a clean,
// short, 22050 Hz mono 16-bit sound.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "assets/Libraries.h"
#include "platform/library/LibraryFormat.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSounds = fs::path(MOSSGATE_SOURCE_DIR) / "assets/game/sounds";

int runSynth(const std::string& args) {
  const auto tool = fs::path(MOSSGATE_BINARY).parent_path() / "soundsynth";
  const int raw = std::system(("'" + tool.string() + "' " + args + " 2>/dev/null").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Pcm {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

// Walks the RIFF chunks; nullopt when the file is not a WAV with both a
// fmt and a data chunk.
std::optional<Pcm> parseWav(const std::vector<uint8_t>& b) {
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
  auto tag = [&](size_t at, const char* t) { return std::equal(t, t + 4, b.begin() + static_cast<long>(at)); };
  if (b.size() < 12 || !tag(0, "RIFF") || !tag(8, "WAVE") || u32(4) != b.size() - 8) return std::nullopt;
  Pcm pcm;
  bool fmt = false, data = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    if (at + 8 + size > b.size()) return std::nullopt;
    if (tag(at, "fmt ") && size >= 16) {
      pcm.format = u16(at + 8);
      pcm.channels = u16(at + 10);
      pcm.rate = u32(at + 12);
      pcm.bits = u16(at + 22);
      fmt = true;
    } else if (tag(at, "data")) {
      for (size_t i = at + 8; i + 1 < at + 8 + size; i += 2) pcm.samples.push_back(static_cast<int16_t>(u16(i)));
      data = true;
    }
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data) return std::nullopt;
  return pcm;
}

// The sound symbols of the packed game library, by name.
std::map<std::string, std::vector<uint8_t>> packedSounds() {
  std::string why;
  const auto payload = flash::library::format::unwrap(mossgate::assets::gameLibrary(), why);
  const auto doc = nlohmann::json::from_msgpack(payload.begin(), payload.end());
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& s : doc.at("symbols"))
    if (s.at("kind") == "sound") out[s.at("name").get<std::string>()] = s.at("data").get_binary();
  return out;
}

TEST(SoundAssets, CommittedFilesAreTheToolsOutput) {
  EXPECT_EQ(runSynth("--check '" + kSounds.string() + "'"), 0);

  // The check notices a single changed bit.
  const fs::path copy = fs::temp_directory_path() / ("mossgate-sounds-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const auto& e : fs::directory_iterator(kSounds))
    if (e.path().extension() == ".wav") fs::copy_file(e.path(), copy / e.path().filename());
  {
    std::fstream f(copy / "drop.wav", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(2000);
    const char byte = static_cast<char>(f.get() ^ 0x01);
    f.seekp(2000);
    f.put(byte);
  }
  EXPECT_NE(runSynth("--check '" + copy.string() + "'"), 0);
  fs::remove_all(copy);
}

// Run on a folder that holds its output, the tool rewrites only the file
// whose bytes differ: the others keep their times, so the build that packs
// them has nothing to do.
TEST(SoundAssets, TheToolWritesOnlyTheFilesWhoseBytesChange) {
  const fs::path copy = fs::temp_directory_path() / ("mossgate-sounds-rewrite-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const auto& e : fs::directory_iterator(kSounds))
    if (e.path().extension() == ".wav") fs::copy_file(e.path(), copy / e.path().filename());
  std::ofstream(copy / "drop.wav", std::ios::binary | std::ios::trunc) << "not a sound";
  // Each file's time a day back, as the file system keeps it.
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  std::map<std::string, fs::file_time_type> times;
  for (const auto& e : fs::directory_iterator(copy)) {
    fs::last_write_time(e.path(), dayAgo);
    times[e.path().filename().string()] = fs::last_write_time(e.path());
  }

  ASSERT_EQ(runSynth("'" + copy.string() + "'"), 0);
  int kept = 0;
  for (const auto& [name, time] : times) {
    const bool changed = name == "drop.wav";
    EXPECT_EQ(fs::last_write_time(copy / name) != time, changed) << name;
    kept += !changed;
  }
  EXPECT_EQ(kept, 7);
  EXPECT_EQ(runSynth("--check '" + copy.string() + "'"), 0) << "drop.wav was written again";
  fs::remove_all(copy);
}

TEST(SoundAssets, EachSoundIsCleanMonoPcmOfItsLength) {
  struct Case {
    const char* name;
    double minSeconds, maxSeconds;
    bool loop;
  } cases[] = {
      {"bgsnd", 8.0, 12.0, true},     {"button", 0.06, 0.1, false}, {"click", 0.03, 0.07, false},
      {"collect", 0.25, 0.35, false}, {"catch", 0.09, 0.15, false}, {"drag", 0.09, 0.15, false},
      {"drop", 0.25, 0.35, false},    {"dropfail", 0.2, 0.3, false},
  };
  const auto sounds = packedSounds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto it = sounds.find(c.name);
    ASSERT_NE(it, sounds.end());
    const auto pcm = parseWav(it->second);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format, 1);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->bits, 16);
    EXPECT_EQ(pcm->rate, 22050u);
    const auto& s = pcm->samples;
    ASSERT_GT(s.size(), 2u);
    const double seconds = static_cast<double>(s.size()) / 22050;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);

    // Loud, with headroom: a peak between -6 dBFS and full scale.
    int peak = 0, step = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      peak = std::max(peak, std::abs(int{s[i]}));
      if (i > 0) step = std::max(step, std::abs(s[i] - s[i - 1]));
    }
    EXPECT_GT(peak, 16384);
    EXPECT_LT(peak, 32000);

    // No click: a one-shot starts and ends in silence; the loop's wrap is
    // no bigger a step than any inside it.
    if (c.loop) {
      EXPECT_LE(std::abs(s.back() - s.front()), step);
    } else {
      EXPECT_LE(std::abs(int{s.front()}), 64);
      EXPECT_LE(std::abs(int{s.back()}), 64);
    }
  }
}

}  // namespace
