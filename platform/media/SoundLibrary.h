#pragma once
// Sound data that the symbol libraries carry, by symbol (class) name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace flash::media {

class SoundLibrary {
 public:
  static SoundLibrary& instance();
  // Encoded audio (WAV or Ogg Vorbis) for a sound symbol.
  void define(const std::string& name, std::shared_ptr<const std::vector<uint8_t>> data);
  std::shared_ptr<const std::vector<uint8_t>> data(const std::string& name) const;
  bool has(const std::string& name) const { return sounds_.count(name) != 0; }
  void clear() { sounds_.clear(); }

 private:
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> sounds_;
};

}  // namespace flash::media
