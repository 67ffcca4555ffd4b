#pragma once
// The envelope of a packed symbol library, shared by the packer that writes
// it and the loader that reads it:
//
//   offset  size  what
//   0       4     magic "MGLB"
//   4       4     format version, little endian
//   8       4     payload size in bytes, little endian
//   12      4     CRC-32 of the payload, little endian
//   16      ...   payload: one MessagePack document (see LibraryLoader.cpp)
//
// The envelope lets the loader reject a truncated or damaged blob before it
// looks at the payload. The bounds and names below hold for what is inside
// it: the packer refuses a library folder that breaks them, the loader a blob.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flash::library::format {

inline constexpr std::array<uint8_t, 4> kMagic = {'M', 'G', 'L', 'B'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 16;

inline uint32_t crc32(std::span<const uint8_t> data) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint32_t getU32(std::span<const uint8_t> in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return v;
}

// ---- What a library may hold ----

inline constexpr int kMaxFrames = 1 << 20;       // per clip
inline constexpr double kMaxCoordinate = 1e6;    // positions, scales, matrix entries
inline constexpr double kMaxStageSide = 100000;  // stage width and height
inline constexpr double kMaxFrameRate = 1000;    // frames per second
inline constexpr double kMaxTextBox = 1e6;       // a text field's width and height (from 1)
inline constexpr double kMaxFontSize = 1000;     // from 1
inline constexpr int kMaxNesting = 64;           // symbols placed inside one another

// "Door", "Game_fla::Door_1", "ui.Knob": identifiers joined by "::" or ".".
inline bool isSymbolName(std::string_view s) {
  auto identifierAt = [&s](size_t& i) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (i >= s.size() || !letter(s[i])) return false;
    while (i < s.size() && (letter(s[i]) || (s[i] >= '0' && s[i] <= '9'))) ++i;
    return true;
  };
  size_t i = 0;
  if (!identifierAt(i)) return false;
  while (i < s.size()) {
    if (s.substr(i, 2) == "::")
      i += 2;
    else if (s[i] == '.')
      ++i;
    else
      return false;
    if (!identifierAt(i)) return false;
  }
  return true;
}

// One identifier: what scripts reach a placed instance by.
inline bool isInstanceName(std::string_view s) {
  return isSymbolName(s) && s.find_first_of(".:") == std::string_view::npos;
}

// Wraps a payload in the envelope.
inline std::vector<uint8_t> wrap(std::span<const uint8_t> payload) {
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  out.reserve(kHeaderSize + payload.size());
  putU32(out, kVersion);
  putU32(out, static_cast<uint32_t>(payload.size()));
  putU32(out, crc32(payload));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Whether the bytes start like a library (they may still be damaged).
inline bool hasMagic(std::span<const uint8_t> in) {
  return in.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), in.begin());
}

// The payload inside the envelope, or an empty span with `why` set.
inline std::span<const uint8_t> unwrap(std::span<const uint8_t> in, std::string& why) {
  if (!hasMagic(in)) {
    why = "not a symbol library";
    return {};
  }
  if (in.size() < kHeaderSize) {
    why = "truncated header";
    return {};
  }
  if (uint32_t v = getU32(in, 4); v != kVersion) {
    why = "format version " + std::to_string(v) + " is not supported (expected " + std::to_string(kVersion) + ")";
    return {};
  }
  const uint64_t size = getU32(in, 8);
  if (size != in.size() - kHeaderSize) {
    why = size > in.size() - kHeaderSize ? "truncated data" : "trailing bytes after the data";
    return {};
  }
  auto payload = in.subspan(kHeaderSize);
  if (crc32(payload) != getU32(in, 12)) {
    why = "checksum mismatch";
    return {};
  }
  return payload;
}

}  // namespace flash::library::format
