// Feeds arbitrary bytes to the Loader as image data (PNG, JPEG or GIF, told
// apart by their signatures). Bytes it cannot decode, or an image larger than
// a bitmap may be, end in an ioError event; a crash, a sanitizer report, a
// leak, a hang or a huge allocation is a bug.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/Loader.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& player = flash::runtime::Player::instance();
  player.reset();
  auto loader = std::make_shared<flash::display::Loader>();
  loader->loadBytes(std::vector<uint8_t>(data, data + size));
  flash::utils::Scheduler::instance().runTurn();
  loader.reset();
  player.reset();
  return 0;
}
