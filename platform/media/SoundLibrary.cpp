/*
 * Holds encoded sounds in one process-wide map: defining a name again replaces its entry, and
 * looking up an unknown name gives null.
 */
#include "platform/media/SoundLibrary.h"

namespace flash::media {

SoundLibrary& SoundLibrary::instance() {
  static SoundLibrary s;
  return s;
}

void SoundLibrary::define(const std::string& name, std::shared_ptr<const std::vector<uint8_t>> data) {
  sounds_[name] = std::move(data);
}

std::shared_ptr<const std::vector<uint8_t>> SoundLibrary::data(const std::string& name) const {
  auto it = sounds_.find(name);
  return it == sounds_.end() ? nullptr : it->second;
}

}  // namespace flash::media
