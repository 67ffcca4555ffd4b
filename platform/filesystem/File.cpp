/*
 * Wraps a filesystem path as a script object whose members are published through classInfo(). Two
 * fixed folders below the data directory serve as starting points, and resolvePath() derives
 * further File objects from them. That step works on the text of paths alone, while the queries
 * and deleteFile() go to the disk.
 */
#include "platform/filesystem/File.h"

#include "platform/storage/StorageFiles.h"

namespace flash::filesystem {

namespace fs = std::filesystem;

ClassInfo& File::classInfo() {
  static ClassInfo ci = ClassBuilder<File>("flash.filesystem::File", &ScriptObject::classInfo())
                            .prop("exists", &File::exists)
                            .prop("isDirectory", &File::isDirectory)
                            .prop("nativePath", &File::nativePath)
                            .method("resolvePath", &File::resolvePath)
                            .method("deleteFile", &File::deleteFile)
                            .build();
  return ci;
}

std::shared_ptr<File> File::documentsDirectory() {
  return std::make_shared<File>(storage::DataDirectory::get() / "documents");
}

std::shared_ptr<File> File::applicationStorageDirectory() {
  return std::make_shared<File>(storage::DataDirectory::get() / "storage");
}

std::shared_ptr<File> File::resolvePath(const std::string& relative) const {
  fs::path rel(relative);
  if (rel.is_absolute()) throw ArgumentError("Error #2004: The path " + relative + " is not below " + nativePath(), 2004);
  fs::path joined = (path_ / rel).lexically_normal();
  // With this folder at /d/docs, "a/../b" leaves "b" and passes; "../x" leaves "../x", whose first
  // part is "..", and throws.
  fs::path inside = joined.lexically_relative(path_.lexically_normal());
  if (inside.empty() || *inside.begin() == "..")
    throw ArgumentError("Error #2004: The path " + relative + " is not below " + nativePath(), 2004);
  return std::make_shared<File>(joined);
}

bool File::exists() const {
  std::error_code ec;
  return fs::exists(path_, ec);
}

bool File::isDirectory() const {
  std::error_code ec;
  return fs::is_directory(path_, ec);
}

void File::deleteFile() const {
  std::error_code ec;
  // remove() would also delete an empty folder, so folders are refused first. For a missing path
  // it returns false without an error, which therefore throws too.
  if (fs::is_directory(path_, ec) || !fs::remove(path_, ec) || ec)
    throw IOError("Error #3001: File or directory access denied: " + nativePath(), 3001);
}

}  // namespace flash::filesystem
