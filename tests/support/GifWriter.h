#pragma once
// Writes GIF files for tests and benchmarks: a logical screen of w x h, a
// global table of up to 256 colours, and frames of colour indices, each
// LZW-compressed as a decoder expects.
//
//   GifWriter gif(2048, 2048, {0xFF0000, 0x0000FF});
//   gif.frame(std::vector<uint8_t>(2048 * 2048, 0));   // a red frame
//   gif.frame(std::vector<uint8_t>(2048 * 2048, 1));   // then a blue one
//   std::vector<uint8_t> bytes = gif.bytes();

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace mossgate::testing {

class GifWriter {
 public:
  GifWriter(int width, int height, const std::vector<uint32_t>& colours) : width_(width), height_(height) {
    int bits = 1;
    while ((1 << bits) < static_cast<int>(colours.size())) ++bits;
    bits_ = std::max(bits, 2);
    out_ = {'G', 'I', 'F', '8', '9', 'a'};
    le16(width);
    le16(height);
    out_.push_back(static_cast<uint8_t>(0x80 | (bits_ - 1)));  // a global table of 2^bits colours
    out_.push_back(0);
    out_.push_back(0);
    for (int i = 0; i < (1 << bits_); ++i) {
      const uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0;
      out_.push_back(static_cast<uint8_t>(c >> 16));
      out_.push_back(static_cast<uint8_t>(c >> 8));
      out_.push_back(static_cast<uint8_t>(c));
    }
  }

  // A frame covering the screen (indices row by row), shown `delay`
  // hundredths of a second.
  GifWriter& frame(const std::vector<uint8_t>& indices, int delay = 10) {
    const uint8_t control[] = {'!', 0xF9, 4, 0, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8), 0, 0};
    out_.insert(out_.end(), control, control + sizeof control);
    out_.push_back(',');
    le16(0);
    le16(0);
    le16(width_);
    le16(height_);
    out_.push_back(0);
    out_.push_back(static_cast<uint8_t>(bits_));
    const auto data = lzw(indices);
    for (size_t at = 0; at < data.size(); at += 255) {
      const size_t n = std::min<size_t>(255, data.size() - at);
      out_.push_back(static_cast<uint8_t>(n));
      out_.insert(out_.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out_.push_back(0);
    return *this;
  }

  // The file so far, ended.
  std::vector<uint8_t> bytes() const {
    auto out = out_;
    out.push_back(';');
    return out;
  }

 private:
  void le16(int v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }

  std::vector<uint8_t> lzw(const std::vector<uint8_t>& indices) const {
    const int clear = 1 << bits_, end = clear + 1;
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int buffered = 0, codeSize = bits_ + 1;
    auto put = [&](int code) {
      buffer |= static_cast<uint32_t>(code) << buffered;
      buffered += codeSize;
      while (buffered >= 8) {
        out.push_back(static_cast<uint8_t>(buffer));
        buffer >>= 8;
        buffered -= 8;
      }
    };
    std::unordered_map<uint32_t, int> table;
    int last = end;  // the last code given out
    put(clear);
    int prefix = -1;
    for (const uint8_t index : indices) {
      if (prefix < 0) {
        prefix = index;
        continue;
      }
      const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | index;
      if (auto it = table.find(key); it != table.end()) {
        prefix = it->second;
        continue;
      }
      put(prefix);
      table.emplace(key, ++last);
      if (last >= (1 << codeSize)) ++codeSize;
      if (last == 4095) {
        put(clear);
        table.clear();
        codeSize = bits_ + 1;
        last = end;
      }
      prefix = index;
    }
    if (prefix >= 0) put(prefix);
    put(end);
    if (buffered > 0) out.push_back(static_cast<uint8_t>(buffer));
    return out;
  }

  int width_, height_, bits_ = 2;
  std::vector<uint8_t> out_;
};

}  // namespace mossgate::testing
