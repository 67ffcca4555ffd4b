// Feeds arbitrary bytes to the reader of an SVG root element's declared
// size. Whatever the bytes, it must answer a box or nothing; a crash, a
// sanitizer report or a hang is a bug.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/library/SvgDeclaredBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto box = flash::library::svgDeclaredBox(std::string_view(reinterpret_cast<const char*>(data), size));
  // A box it answers is one the art can be drawn in.
  if (box && !(box->width > 0 && box->height > 0 && std::isfinite(box->x + box->y + box->width + box->height)))
    std::abort();
  return 0;
}
