// soundsynth: makes the game's sounds (16-bit mono PCM WAV, 22050 Hz).
//
//   soundsynth assets/game/sounds            writes the eight sounds (only
//                                            those whose bytes change)
//   soundsynth --check assets/game/sounds    fails unless the files there are
//                                            exactly what it would write
//
// Everything is made from plain arithmetic (its own sine, integer noise with
// fixed seeds, envelopes by repeated multiplication), so the output is the
// same bytes on every run and machine.

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPeak = 0.7079457843841379;  // -3 dBFS

// sin(2*pi*cycles), by folding to a quarter wave and a Taylor series.
double sine(double cycles) {
  double x = cycles - std::floor(cycles);
  if (x >= 0.5) x -= 1.0;
  if (x > 0.25)
    x = 0.5 - x;
  else if (x < -0.25)
    x = -0.5 - x;
  const double t = x * kTwoPi;
  const double t2 = t * t;
  return t * (1.0 + t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040 + t2 * (1.0 / 362880 +
                          t2 * (-1.0 / 39916800 + t2 * (1.0 / 6227020800.0)))))));
}

// Equal temperament, A4 (69) = 440 Hz.
double noteHz(int midi) {
  constexpr double kSemitone = 1.0594630943592953;
  double hz = 440.0;
  for (int i = 69; i < midi; ++i) hz *= kSemitone;
  for (int i = 69; i > midi; --i) hz /= kSemitone;
  return hz;
}

int samples(double seconds) { return static_cast<int>(std::floor(seconds * kRate + 0.5)); }

// Per-sample factor of a decay with time constant tau seconds.
double decay(double tau) { return 1.0 - 1.0 / (tau * kRate); }

// Smooth 0..1 step over x in [0, 1].
double smooth(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return 0.5 - 0.5 * sine(0.25 + 0.5 * x);
}

class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed) {}
  double next() {  // in [-1, 1)
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<double>(static_cast<int32_t>(s_)) / 2147483648.0;
  }

 private:
  uint32_t s_;
};

// A signal; in a loop every write wraps around, so what rings past the end
// sounds again at the start and the loop point is seamless.
struct Track {
  std::vector<double> s;
  bool loop = false;
  Track(int n, bool looped) : s(static_cast<size_t>(n), 0.0), loop(looped) {}
  int size() const { return static_cast<int>(s.size()); }
  void add(int i, double v) {
    if (loop) {
      i %= size();
      if (i < 0) i += size();
    } else if (i < 0 || i >= size()) {
      return;
    }
    s[static_cast<size_t>(i)] += v;
  }
};

// A plucked string: harmonics that die away, the upper ones faster.
void pluck(Track& t, double at, double hz, double amp, double length, double tau, int partials = 6) {
  static const double kLevels[] = {1.0, 0.5, 0.3, 0.17, 0.1, 0.06, 0.035, 0.02};
  const int start = samples(at), n = samples(length);
  const int attack = samples(0.004), release = samples(0.03);
  for (int k = 1; k <= partials && k <= 8; ++k) {
    if (hz * k > 0.45 * kRate) break;
    const double r = decay(tau / (0.6 + 0.4 * k));
    double env = amp * kLevels[k - 1];
    for (int i = 0; i < n; ++i) {
      double g = env;
      if (i < attack) g *= static_cast<double>(i) / attack;
      if (i > n - release) g *= static_cast<double>(n - i) / release;
      t.add(start + i, g * sine(k * hz * i / kRate));
      env *= r;
    }
  }
}

// A soft pad voice: three slightly detuned oscillators, a few warm
// harmonics, a slow swell in and out.
void pad(Track& t, double at, double held, double hz, double amp, double attack, double release, double wobble) {
  static const double kDetune[] = {1.0, 1.0035, 0.9966};
  static const double kOffsets[] = {0.0, 0.33, 0.67};
  static const double kLevels[] = {1.0, 0.32, 0.12, 0.05};
  const int start = samples(at), n = samples(held + release);
  const int a = samples(attack), h = samples(held), r = samples(release);
  for (int i = 0; i < n; ++i) {
    double env = i < a ? smooth(static_cast<double>(i) / a) : 1.0;
    if (i >= h) env *= 1.0 - smooth(static_cast<double>(i - h) / r);
    const double sec = static_cast<double>(i) / kRate;
    env *= 1.0 + 0.12 * sine(0.23 * sec + wobble);
    double v = 0;
    for (int o = 0; o < 3; ++o)
      for (int k = 1; k <= 4; ++k) v += kLevels[k - 1] * sine(k * hz * kDetune[o] * sec + 0.17 * k + kOffsets[o]);
    t.add(start + i, amp * env * v / 3.0);
  }
}

// Brings the peak to -3 dBFS.
void normalise(std::vector<double>& s) {
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  if (peak > 0)
    for (double& v : s) v *= kPeak / peak;
}

// Raises the first `in` samples from silence and lowers the last `out` to
// silence, so a one-shot starts and ends on zero.
void edges(std::vector<double>& s, int in, int out) {
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < in && i < n; ++i) s[static_cast<size_t>(i)] *= static_cast<double>(i) / in;
  for (int i = 0; i < out && i < n; ++i) s[static_cast<size_t>(n - 1 - i)] *= static_cast<double>(i) / out;
}

std::vector<uint8_t> wav(const std::vector<double>& s) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  const auto data = static_cast<uint32_t>(s.size() * 2);
  out.reserve(44 + data);
  tag("RIFF");
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);  // bytes a second
  u16(2);          // bytes a frame
  u16(16);         // bits a sample
  tag("data");
  u32(data);
  for (double v : s) {
    double x = std::floor(v * 32767.0 + 0.5);
    x = std::min(32767.0, std::max(-32768.0, x));
    u16(static_cast<uint16_t>(static_cast<int16_t>(x)));
  }
  return out;
}

// --- The sounds -----------------------------------------------------------

// Music: four bars at 96 beats a minute in A minor (Am add9, Fmaj7, Dm add9,
// Esus4 to E), a pad with a low root, and a plucked tune with a soft echo.
std::vector<double> bgsnd() {
  constexpr double kBar = 2.5, kEighth = kBar / 8;
  const int n = samples(4 * kBar);
  Track padTrack(n, true), tune(n, true);

  struct Chord {
    int root;
    std::vector<int> notes;
  };
  const Chord chords[] = {{45, {57, 60, 64, 71}}, {41, {53, 57, 60, 64}}, {38, {50, 53, 57, 64}}, {40, {52, 59, 62}}};
  for (int b = 0; b < 4; ++b) {
    const double at = b * kBar;
    pad(padTrack, at, kBar, noteHz(chords[b].root), 0.22, 0.35, 0.9, 0.1 * b);
    int v = 0;
    for (int m : chords[b].notes) pad(padTrack, at, kBar, noteHz(m), 0.11, 0.6, 1.1, 0.37 * ++v + b);
  }
  // The suspension: A falls to G sharp halfway through the last bar.
  pad(padTrack, 3 * kBar, kBar / 2, noteHz(57), 0.11, 0.6, 0.5, 0.5);
  pad(padTrack, 3.5 * kBar, kBar / 2, noteHz(56), 0.11, 0.4, 1.1, 0.9);

  struct Note {
    int eighth, midi;
    double velocity;
  };
  const Note melody[] = {
      {0, 76, 1.0},  {2, 72, 0.8},  {3, 71, 0.75}, {4, 69, 0.9},  {7, 72, 0.7},  {8, 77, 0.95},
      {10, 76, 0.8}, {11, 72, 0.7}, {12, 69, 0.85}, {15, 72, 0.7}, {16, 74, 0.95}, {18, 77, 0.85},
      {19, 76, 0.75}, {20, 74, 0.8}, {22, 69, 0.85}, {24, 71, 0.9}, {26, 68, 0.8}, {27, 71, 0.75},
      {28, 76, 0.95}, {30, 71, 0.7},
  };
  for (const Note& m : melody) pluck(tune, m.eighth * kEighth, noteHz(m.midi), 0.38 * m.velocity, 1.6, 0.45);

  // Echo a dotted eighth later, twice, wrapping like everything else.
  const int delay = samples(kEighth * 1.5);
  std::vector<double> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto at = [&](int j) { return tune.s[static_cast<size_t>(((j % n) + n) % n)]; };
    out[static_cast<size_t>(i)] =
        padTrack.s[static_cast<size_t>(i)] + at(i) + 0.32 * at(i - delay) + 0.12 * at(i - 2 * delay);
  }
  normalise(out);
  return out;
}

// A soft click-tone for buttons.
std::vector<double> button() {
  Track t(samples(0.08), false);
  double env = 1, phase = 0;
  Noise noise(0x5eed0001);
  double low = 0;
  for (int i = 0; i < t.size(); ++i) {
    const double hz = 880.0 + 40.0 * env * env;  // settles from a touch above
    phase += hz / kRate;
    double v = env * (0.8 * sine(phase) + 0.12 * sine(2 * phase));
    low += 0.35 * (noise.next() - low);
    if (i < samples(0.004)) v += 0.25 * low * (1.0 - static_cast<double>(i) / samples(0.004));
    t.add(i, v);
    env *= decay(0.022);
  }
  edges(t.s, samples(0.002), samples(0.01));
  normalise(t.s);
  return t.s;
}

// A crisp tap: a bright noise burst over a short high blip.
std::vector<double> click() {
  Track t(samples(0.05), false);
  Noise noise(0x5eed0002);
  double low = 0, envN = 1, envT = 1;
  for (int i = 0; i < t.size(); ++i) {
    const double x = noise.next();
    low += 0.3 * (x - low);
    const double sec = static_cast<double>(i) / kRate;
    t.add(i, 0.7 * envN * (x - low) + envT * (0.45 * sine(2400 * sec) + 0.3 * sine(1200 * sec)));
    envN *= decay(0.005);
    envT *= decay(0.009);
  }
  edges(t.s, samples(0.0008), samples(0.005));
  normalise(t.s);
  return t.s;
}

// A bell-like partial set.
void bell(Track& t, double at, double hz, double amp, double tau) {
  static const double kRatios[] = {1.0, 2.0, 3.0, 4.2};
  static const double kLevels[] = {1.0, 0.3, 0.1, 0.08};
  static const double kTaus[] = {1.0, 0.7, 0.5, 0.25};
  const int start = samples(at), attack = samples(0.002);
  for (int k = 0; k < 4; ++k) {
    if (hz * kRatios[k] > 0.45 * kRate) break;
    double env = amp * kLevels[k];
    const double r = decay(tau * kTaus[k]);
    for (int i = 0; start + i < t.size(); ++i) {
      const double g = i < attack ? env * i / attack : env;
      t.add(start + i, g * sine(kRatios[k] * hz * i / kRate));
      env *= r;
    }
  }
}

// Something found: E6 then A6.
std::vector<double> collect() {
  Track t(samples(0.3), false);
  bell(t, 0.0, noteHz(88), 0.6, 0.09);
  bell(t, 0.08, noteHz(93), 0.7, 0.12);
  edges(t.s, samples(0.002), samples(0.04));
  normalise(t.s);
  return t.s;
}

// An item picked up: a quick pluck that bends up onto its note.
std::vector<double> catchSound() {
  Track t(samples(0.12), false);
  Noise noise(0x5eed0004);
  double phase = 0, bend = 1, env = 1, low = 0;
  const double hz = noteHz(67);
  for (int i = 0; i < t.size(); ++i) {
    phase += hz * (1.0 - 0.25 * bend) / kRate;
    double v = env * (sine(phase) + 0.4 * sine(2 * phase) + 0.15 * sine(3 * phase) + 0.05 * sine(4 * phase));
    low += 0.25 * (noise.next() - low);
    if (i < samples(0.006)) v += 0.4 * low;
    t.add(i, v);
    bend *= decay(0.008);
    env *= decay(0.035);
  }
  edges(t.s, samples(0.002), samples(0.015));
  normalise(t.s);
  return t.s;
}

// A press on the scene: a small tick and a soft rising whoosh.
std::vector<double> drag() {
  Track t(samples(0.12), false);
  Noise noise(0x5eed0005);
  double low = 0, band = 0, soft = 0, tick = 1;
  const int n = t.size();
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / (n - 1);
    const double centre = 500.0 + 1000.0 * x;
    const double f = 2.0 * sine(centre / (2.0 * kRate));
    const double high = noise.next() - low - band;
    band += f * high;
    low += f * band;
    soft += 0.4 * (band - soft);
    const double swell = x < 0.35 ? smooth(x / 0.35) : 1.0 - smooth((x - 0.35) / 0.65);
    const double sec = static_cast<double>(i) / kRate;
    t.add(i, 0.8 * swell * soft + 0.35 * tick * sine(1800 * sec));
    tick *= decay(0.004);
  }
  edges(t.s, samples(0.001), samples(0.01));
  normalise(t.s);
  return t.s;
}

// A drop that fits: a low thunk, then a bright A major chime.
std::vector<double> drop() {
  Track t(samples(0.3), false);
  Noise noise(0x5eed0006);
  double phase = 0, glide = 1, env = 1, burst = 1, low = 0;
  for (int i = 0; i < t.size(); ++i) {
    phase += (80.0 + 90.0 * glide) / kRate;
    low += 0.2 * (noise.next() - low);
    t.add(i, 0.9 * env * sine(phase) + 0.35 * burst * low);
    glide *= decay(0.03);
    env *= decay(0.06);
    burst *= decay(0.01);
  }
  for (int m : {81, 85, 88}) bell(t, 0.05, noteHz(m), 0.22, 0.11);
  edges(t.s, samples(0.002), samples(0.04));
  normalise(t.s);
  return t.s;
}

// A drop that does not fit: a dull thud and two low falling buzzes.
std::vector<double> dropfail() {
  Track t(samples(0.25), false);
  double phase = 0, glide = 1, env = 1;
  for (int i = 0; i < samples(0.2); ++i) {
    phase += (60.0 + 30.0 * glide) / kRate;
    t.add(i, 0.6 * env * sine(phase));
    glide *= decay(0.04);
    env *= decay(0.05);
  }
  struct Buzz {
    double at, length, hz;
  };
  for (const Buzz& b : {Buzz{0.0, 0.1, 123.47}, Buzz{0.12, 0.12, 98.0}}) {
    const int start = samples(b.at), n = samples(b.length);
    const int a = samples(0.005), r = samples(0.02);
    double env2 = 1;
    for (int i = 0; i < n; ++i) {
      double g = 0.5 * env2;
      if (i < a) g *= static_cast<double>(i) / a;
      if (i > n - r) g *= static_cast<double>(n - i) / r;
      double v = 0;
      const double sec = static_cast<double>(i) / kRate;
      for (int k = 1; k <= 10; ++k) v += sine(k * b.hz * sec) / (k * std::sqrt(static_cast<double>(k)));
      t.add(start + i, g * v);
      env2 *= decay(0.15);
    }
  }
  edges(t.s, samples(0.002), samples(0.02));
  normalise(t.s);
  return t.s;
}

struct Sound {
  const char* name;
  std::vector<double> (*make)();
};

const Sound kSounds[] = {
    {"bgsnd", bgsnd},   {"button", button}, {"click", click}, {"collect", collect},
    {"catch", catchSound}, {"drag", drag},  {"drop", drop},   {"dropfail", dropfail},
};

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Makes the game's sounds as 16-bit mono WAV files at 22050 Hz."};
  std::string dir;
  bool check = false;
  app.add_option("folder", dir, "the folder to write the sounds into")->required();
  app.add_flag("--check", check, "write nothing; fail unless the folder holds exactly these sounds");
  CLI11_PARSE(app, argc, argv);

  const std::filesystem::path folder(dir);
  if (!check) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  int problems = 0;
  for (const Sound& s : kSounds) {
    const auto bytes = wav(s.make());
    const auto path = folder / (std::string(s.name) + ".wav");
    if (check) {
      if (readFile(path) != bytes) {
        std::cerr << "soundsynth: " << path.string() << " is not what soundsynth makes\n";
        ++problems;
      }
      continue;
    }
    // A file that already holds these bytes is left alone: rewriting it
    // would only make the build pack the library and compile it again.
    if (readFile(path) == bytes) continue;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "soundsynth: cannot write " << path.string() << "\n";
      ++problems;
    }
  }
  return problems == 0 ? 0 : 1;
}
