#pragma once
// The symbol-library packer: reads a library folder (library.cfg, *.sym,
// SVG and sound files; see assets/README.md), checks it, and writes the one
// blob that flash::library::LibraryLoader reads.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace mossgate::libpack {

// Everything wrong with a library, one "file:line: message" per line.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Packs the library in `dir`; its name is the folder's name. Throws PackError.
std::vector<uint8_t> packLibrary(const std::filesystem::path& dir);

// A C++ source defining `std::span<const uint8_t> mossgate::assets::<function>()`
// that returns the blob.
std::string cppSource(std::span<const uint8_t> blob, const std::string& function);

}  // namespace mossgate::libpack
