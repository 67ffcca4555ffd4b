#pragma once
// Reads a packed symbol library (written by tools/libpack) and registers its
// symbols: clips as timelines in the SymbolRegistry, shapes and text fields as
// small internal symbols, buttons as SimpleButton factories and sounds in the
// SoundLibrary.
//
//   auto info = flash::library::LibraryLoader::load(mossgate::assets::demoLibrary());
//   auto root = flash::display::SymbolRegistry::instance().create(info.root);

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace flash::library {

struct LibraryInfo {
  std::string name;  // the library's folder name
  std::string root;  // the symbol of the movie's main timeline
  double width = 0;  // stage size
  double height = 0;
  double frameRate = 0;
  uint32_t backgroundColor = 0;      // 0xRRGGBB
  std::vector<std::string> symbols;  // the clips, buttons and sounds it defines
};

class LibraryLoader {
 public:
  // Whether the bytes are meant to be a library (they may still be damaged).
  static bool isLibrary(std::span<const uint8_t> bytes);
  // Checks the whole blob, then registers every symbol. A truncated, damaged
  // or inconsistent blob throws flash::Error and registers nothing.
  static LibraryInfo load(std::span<const uint8_t> bytes);
};

}  // namespace flash::library
