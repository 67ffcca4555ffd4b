#pragma once
// A symbol library written to a temporary folder, packed in-process.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/libpack/LibPack.h"

namespace library_fixture {

// A 10 x 10 dot centred on its origin.
inline const char* kDotSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-5 -5 10 10\"><circle r=\"5\"/></svg>\n";

class LibraryDir {
 public:
  // A library whose root, Main, shows dot.svg; `files` add to or replace that.
  explicit LibraryDir(const std::map<std::string, std::string>& files) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mossgate-lib-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    std::map<std::string, std::string> all = {
        {"library.cfg", "root Main\nstage 100 80\n"},
        {"Main.sym", "clip Main\nkey 1 shape dot.svg\n"},
        {"dot.svg", kDotSvg},
    };
    for (auto& [name, text] : files) all[name] = text;
    for (auto& [name, text] : all) {
      std::filesystem::create_directories((dir_ / name).parent_path());
      std::ofstream(dir_ / name, std::ios::binary) << text;
    }
  }
  ~LibraryDir() { std::filesystem::remove_all(dir_); }
  LibraryDir(const LibraryDir&) = delete;
  LibraryDir& operator=(const LibraryDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  std::vector<uint8_t> pack() const { return mossgate::libpack::packLibrary(dir_); }
  // The packer's complaint, or "" when it packed.
  std::string problems() const {
    try {
      pack();
    } catch (const mossgate::libpack::PackError& e) {
      return e.what();
    }
    return "";
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace library_fixture
