#pragma once
// The game's own configuration record (assets/config/record.json), changed
// as a test needs it, written where a run of the program reads it
// (--config-record FILE). Relative files in it (the icon) are the game's.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tools/configrec/ConfigRec.h"

namespace mossgate::testing {

inline void writeGameRecord(const std::filesystem::path& file,
                            const std::function<void(nlohmann::ordered_json&)>& change) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(MOSSGATE_SOURCE_DIR) / "assets";
  auto text = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  auto json = nlohmann::ordered_json::parse(text(source / "config/record.json"));
  change(json);
  const auto appId = configrec::descriptorAppId(text(source / "application.xml"));
  const auto record = configrec::writeRecord(configrec::recordValues(json, source / "config"), appId);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

}  // namespace mossgate::testing
