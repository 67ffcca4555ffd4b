// libpack: packs a symbol library folder into one blob.
//
//   libpack assets/demo -o demo.mglib
//   libpack assets/demo -o demoLibrary.cpp --cpp demoLibrary

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <regex>

#include "tools/libpack/LibPack.h"

// Packs one library folder, then writes either the raw blob or, with --cpp, C++ source text. A bad
// function name exits with 2, a packing or writing failure with 1.
int main(int argc, char** argv) {
  CLI::App app{"Packs a symbol library folder (library.cfg, *.sym, SVG and sound files) into one blob."};
  std::string dir, output, function;
  app.add_option("library", dir, "the library folder")->required();
  app.add_option("-o,--output", output, "the file to write")->required();
  app.add_option("--cpp", function,
                 "write a C++ source defining std::span<const uint8_t> mossgate::assets::FUNCTION() instead");
  CLI11_PARSE(app, argc, argv);
  // The whole name must match, so "demo-lib" is refused before any packing.
  if (!function.empty() && !std::regex_match(function, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) {
    std::cerr << "libpack: bad function name '" << function << "'\n";
    return 2;
  }
  try {
    auto blob = mossgate::libpack::packLibrary(dir);
    // Opened only after packing succeeds: trunc empties an existing file, and a PackError leaves
    // it untouched.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (function.empty()) {
      out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    } else {
      out << mossgate::libpack::cppSource(blob, function);
    }
    // Closing flushes the buffer, so the one test below covers a failed open, write or flush.
    out.close();
    if (!out) {
      std::cerr << "libpack: cannot write " << output << "\n";
      return 1;
    }
  } catch (const mossgate::libpack::PackError& e) {
    // Printed without a prefix because the text is already "file:line: message" lines.
    std::cerr << e.what();
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "libpack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
