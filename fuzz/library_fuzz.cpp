// Feeds arbitrary bytes to the Loader as a symbol library. The first byte
// chooses how: odd, the rest is a packed library as it is; even, the rest is
// the library's MessagePack payload, wrapped here in a sound envelope so that
// it gets past the checksum to the content checks. A library that loads is
// instantiated from its root, as the Loader does, and plays a few frames on
// the stage. A load error is an ioError event; a crash, a sanitizer report, a
// leak or a hang is a bug.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/Loader.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/library/LibraryFormat.h"
#include "platform/media/SoundLibrary.h"
#include "platform/runtime/Player.h"
#include "platform/utils/Scheduler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  std::vector<uint8_t> bytes =
      (data[0] & 1) ? std::vector<uint8_t>(rest.begin(), rest.end()) : flash::library::format::wrap(rest);

  auto& player = flash::runtime::Player::instance();
  player.reset();
  auto loader = std::make_shared<flash::display::Loader>();
  player.stage()->addChild(loader);
  loader->loadBytes(bytes);
  flash::utils::Scheduler::instance().runTurn();
  if (loader->content()) player.runFrames(3);

  // Nothing of this library outlives the input.
  loader.reset();
  player.reset();
  flash::display::SymbolRegistry::instance().clear();
  flash::media::SoundLibrary::instance().clear();
  return 0;
}
