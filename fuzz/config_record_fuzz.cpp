// Feeds arbitrary bytes to the configuration record reader. The first byte
// chooses how: odd, the rest is a stored record as it is; even, the rest is
// the record's inflated content, compressed and scrambled here with the
// application's key so that it reaches the value reader. Whatever the bytes,
// reading must end quietly; a crash, a sanitizer report, a leak or a hang is
// a bug.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/system/NativeApplication.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"

using quillhaven::core::GameConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string key =
      GameConfig::keyFromAppId(flash::desktop::NativeApplication::nativeApplication()->applicationID());
  if (size == 0) return 0;
  std::vector<uint8_t> rest(data + 1, data + size);
  if (data[0] & 1) {
    GameConfig::loadFrom(rest);
  } else {
    flash::utils::ByteArray packed(std::move(rest));
    packed.compress();
    GameConfig::scramble(packed.bytes(), key);
    GameConfig::loadFrom(packed.bytes());
  }
  // Drops the instance and with it everything it read.
  GameConfig::useNoRecord();
  return 0;
}
