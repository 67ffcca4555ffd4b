// configrec: writes a configuration record from its JSON source.
//
//   configrec record.json --app-id ios.com.quillhaven.mossgate -o config.rec
//   configrec record.json --descriptor application.xml -o configRecord.cpp --cpp configRecord
//
// The key comes from the application id exactly as the game makes it: the
// id given, or the descriptor's <id>, without its platform prefix.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include "shell/GameConfig.h"
#include "tools/configrec/ConfigRec.h"

namespace {

// Reads the whole file byte for byte. A file that cannot be opened throws RecordError, which
// main's catch prints before it exits with 1; an empty file gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw mossgate::configrec::RecordError("cannot read '" + path + "'");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Make's rule syntax: blanks and '#' escaped with a backslash, '$' doubled.
std::string depfilePath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

// Exit status 2 means the command line or the id cannot be used; 1 means that reading, converting
// or writing failed.
int main(int argc, char** argv) {
  CLI::App app{"Writes a configuration record (AMF3 values, zlib, scrambled) from a JSON source."};
  std::string source, output, appId, descriptor, function, depfile;
  app.add_option("source", source, "the JSON source")->required();
  app.add_option("-o,--output", output, "the file to write")->required();
  auto* idOption = app.add_option("--app-id", appId, "the application id the record is for (ios.com.example.game)");
  auto* descriptorOption =
      app.add_option("--descriptor", descriptor, "an application descriptor whose <id> the record is for");
  // Giving both options is a parse error; giving neither is caught by the count test after
  // parsing.
  idOption->excludes(descriptorOption);
  app.add_option("--cpp", function,
                 "write a C++ source defining std::span<const uint8_t> mossgate::assets::FUNCTION() instead");
  app.add_option("--depfile", depfile, "also write the files the output depends on, as a make rule");
  CLI11_PARSE(app, argc, argv);
  if (idOption->count() == 0 && descriptorOption->count() == 0) {
    std::cerr << "configrec: give the application id with --app-id or --descriptor\n";
    return 2;
  }
  // The name is pasted into generated C++, so it must be one plain identifier: "configRecord"
  // passes, "9rec" and "a::b" do not.
  if (!function.empty() && !std::regex_match(function, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) {
    std::cerr << "configrec: bad function name '" << function << "'\n";
    return 2;
  }
  try {
    if (!descriptor.empty()) appId = mossgate::configrec::descriptorAppId(readText(descriptor));
    // Checked before the source is read, since the record is scrambled with this key.
    if (quillhaven::core::GameConfig::keyFromAppId(appId).empty()) {
      std::cerr << "configrec: the application id '" << appId << "' leaves an empty key\n";
      return 2;
    }
    // Starts with the source itself; readSource adds each file the source pulls in, and the
    // depfile lists them all.
    std::vector<std::filesystem::path> inputs{source};
    auto values = mossgate::configrec::readSource(source, &inputs);
    auto record = mossgate::configrec::writeRecord(values, appId);
    // Opened only once the record is complete, so a source that fails to convert leaves an earlier
    // output file as it was.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (function.empty()) {
      out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    } else {
      out << mossgate::configrec::cppSource(record, function);
    }
    // Closing flushes the last bytes, so the test below catches a late write error as well as a
    // failed open.
    out.close();
    if (!out) {
      std::cerr << "configrec: cannot write " << output << "\n";
      return 1;
    }
    if (!depfile.empty()) {
      // The descriptor decides the key, so a change to it must rebuild the record too.
      if (!descriptor.empty()) inputs.emplace_back(descriptor);
      std::ofstream dep(depfile, std::ios::trunc);
      // The target stays as given with -o, while the files it depends on are written as absolute
      // paths.
      dep << depfilePath(output) << ":";
      for (const auto& p : inputs) dep << " " << depfilePath(std::filesystem::absolute(p).string());
      dep << "\n";
      dep.close();
      if (!dep) {
        std::cerr << "configrec: cannot write " << depfile << "\n";
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "configrec: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
