#include "platform/media/AudioProbe.h"

#include <cstring>

namespace flash::media {

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

std::optional<AudioFacts> probeWav(const uint8_t* d, size_t n) {
  if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return std::nullopt;
  bool haveFormat = false;
  uint16_t channels = 0;
  uint32_t rate = 0, byteRate = 0;
  std::optional<uint32_t> factSamples;
  size_t pos = 12;
  while (pos + 8 <= n) {
    const uint8_t* chunk = d + pos;
    uint64_t size = le32(chunk + 4);
    size_t body = pos + 8;
    size_t avail = n - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || avail < 16) return std::nullopt;
      channels = le16(chunk + 10);
      rate = le32(chunk + 12);
      byteRate = le32(chunk + 16);
      haveFormat = true;
    } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4 && avail >= 4) {
      factSamples = le32(chunk + 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat || rate == 0 || channels == 0) return std::nullopt;
      // A writer that streamed the file may have left the size open or too large.
      uint64_t bytes = size > avail ? avail : size;
      AudioFacts f;
      f.sampleRate = static_cast<int>(rate);
      f.channels = channels;
      if (factSamples)
        f.lengthMs = *factSamples * 1000.0 / rate;
      else if (byteRate > 0)
        f.lengthMs = bytes * 1000.0 / byteRate;
      else
        return std::nullopt;
      return f;
    }
    pos = body + size + (size & 1);  // chunks are padded to an even size
  }
  return std::nullopt;
}

// An Ogg page header: "OggS", version, flags, granule (8), serial (4),
// sequence (4), checksum (4), segment count, then the segment table.
struct OggPage {
  size_t offset = 0;
  uint64_t granule = 0;
  uint32_t serial = 0;
  size_t headerSize = 0;
  size_t bodySize = 0;
};

std::optional<OggPage> oggPageAt(const uint8_t* d, size_t n, size_t at) {
  if (at + 27 > n || std::memcmp(d + at, "OggS", 4) != 0 || d[at + 4] != 0) return std::nullopt;
  OggPage p;
  p.offset = at;
  p.granule = le64(d + at + 6);
  p.serial = le32(d + at + 14);
  size_t segments = d[at + 26];
  if (at + 27 + segments > n) return std::nullopt;
  p.headerSize = 27 + segments;
  for (size_t i = 0; i < segments; ++i) p.bodySize += d[at + 27 + i];
  if (at + p.headerSize + p.bodySize > n) return std::nullopt;
  return p;
}

std::optional<AudioFacts> probeOgg(const uint8_t* d, size_t n) {
  auto first = oggPageAt(d, n, 0);
  if (!first) return std::nullopt;
  // The Vorbis identification header opens the first page:
  // packet type 1, "vorbis", version (4), channels (1), sample rate (4).
  const uint8_t* id = d + first->headerSize;
  if (first->bodySize < 16 || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0) return std::nullopt;
  AudioFacts f;
  f.channels = id[11];
  f.sampleRate = static_cast<int>(le32(id + 12));
  if (f.sampleRate <= 0 || f.channels == 0) return std::nullopt;
  // The last complete page of the stream carries the total sample count.
  for (size_t at = n >= 27 ? n - 27 : 0;; --at) {
    if (d[at] == 'O') {
      auto page = oggPageAt(d, n, at);
      if (page && page->serial == first->serial && page->granule != ~uint64_t(0)) {
        f.lengthMs = page->granule * 1000.0 / f.sampleRate;
        return f;
      }
    }
    if (at == 0) break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<AudioFacts> probeAudio(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  if (auto f = probeWav(data, size)) return f;
  return probeOgg(data, size);
}

}  // namespace flash::media
