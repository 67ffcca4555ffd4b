#pragma once
// Files of the application: its documents and private storage folders, both
// inside the data folder (--data-dir).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/ScriptObject.h"

namespace flash::filesystem {

class File : public ScriptObject {
  FLASH_CLASS()
 public:
  explicit File(std::filesystem::path path = {}) : path_(std::move(path)) {}
  bool isDynamic() const override { return false; }

  static std::shared_ptr<File> documentsDirectory();
  static std::shared_ptr<File> applicationStorageDirectory();

  // A path below this one; "." and ".." parts are resolved, and the result
  // never leaves this folder (such a path throws ArgumentError).
  std::shared_ptr<File> resolvePath(const std::string& relative) const;
  bool exists() const;
  bool isDirectory() const;
  void deleteFile() const;  // throws IOError when it cannot
  std::string nativePath() const { return path_.string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace flash::filesystem
