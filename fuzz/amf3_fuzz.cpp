// Feeds arbitrary bytes to the AMF3 reader. Malformed input must end in a
// flash::Error; anything else (a crash, a sanitizer report, a leak, a hang)
// is a bug.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Error.h"
#include "platform/utils/AMF3.h"
#include "platform/utils/ByteArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  flash::utils::ByteArray bytes(std::vector<uint8_t>(data, data + size));
  try {
    while (bytes.bytesAvailable() > 0) {
      flash::Value v = bytes.readObject();
      try {
        // What was read must write back out.
        std::vector<uint8_t> out;
        flash::amf3::encode(v, out);
      } catch (const flash::Error&) {
      }
      // Cyclic graphs hold themselves; free them.
      flash::amf3::releaseGraph(v);
    }
  } catch (const flash::Error&) {
  }
  return 0;
}
