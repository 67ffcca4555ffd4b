#pragma once
// Where the application keeps its files, and writing them so that a crash
// leaves the old contents or the new, never a torn file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace flash::storage {

// The application's data folder: set from the command line, else the XDG
// data home (or ~/.local/share) and the application id.
class DataDirectory {
 public:
  static void set(std::filesystem::path dir);
  // Uses the default location for `appId` unless a folder was set.
  static void setDefaultFor(const std::string& appId);
  static std::filesystem::path get();
  static void reset();
};

// Writes `data` to `file` through a temporary file in the same folder that is
// flushed to disk and renamed over the target. Missing folders are created.
// Throws std::filesystem::filesystem_error or std::runtime_error on failure.
void writeFileAtomic(const std::filesystem::path& file, const std::vector<uint8_t>& data,
                     std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
// The whole file, or nothing when it cannot be read. Files over `maxBytes` are not read.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& file, uint64_t maxBytes = 256u << 20);

}  // namespace flash::storage
