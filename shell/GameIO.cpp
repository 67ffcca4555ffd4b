#include "shell/GameIO.h"

#include <optional>
#include <string>

#include "platform/data/EncryptedLocalStore.h"
#include "platform/filesystem/File.h"
#include "platform/net/URLLoader.h"
#include "platform/storage/StorageFiles.h"

namespace quillhaven::core {

using flash::Value;
using flash::data::EncryptedLocalStore;
using flash::filesystem::File;
using flash::utils::ByteArray;
namespace fs = std::filesystem;

namespace {
std::function<void(const std::string&, const std::string&)>& debugLine() {
  static std::function<void(const std::string&, const std::string&)> fn;
  return fn;
}

std::shared_ptr<File> keyFile(const std::string& key) {
  return File::documentsDirectory()->resolvePath(std::string(GameIO::storagePrefix) + "/" + GameIO::itemName(key));
}

std::vector<uint8_t> encode(const Value& value) {
  ByteArray bytes;
  bytes.writeObject(value);
  return bytes.bytes();
}

Value decode(std::vector<uint8_t> data) {
  ByteArray bytes(std::move(data));
  bytes.setPosition(0);
  return bytes.readObject();
}

bool isPlainFile(const File& f) { return f.exists() && !f.isDirectory(); }

// The value kept in a key's file, or null when there is none to read. A
// file larger than GameIO::maxValueBytes() is damaged: it is moved aside
// (and reported) unread.
std::optional<Value> loadFile(const File& file) {
  if (!isPlainFile(file)) return std::nullopt;
  const fs::path path = file.path();
  std::error_code ec;
  if (const auto size = fs::file_size(path, ec); !ec && size > GameIO::maxValueBytes()) {
    flash::storage::setAside(path, "the saved value",
                             "is larger than " + std::to_string(GameIO::maxValueBytes()) + " bytes");
    return std::nullopt;
  }
  auto data = flash::storage::readFile(path, GameIO::maxValueBytes());
  if (!data) return std::nullopt;
  return decode(std::move(*data));
}
}  // namespace

uint64_t GameIO::maxValueBytes() { return flash::net::URLLoader::maxBytes() + kValueFramingBytes; }

std::string GameIO::itemName(const std::string& key) {
  // Keys are kept as they are, except the characters that would make the
  // name a path: a key like "../x" or "a/b" stays one file in the folder.
  std::string out = std::string(storagePrefix) + "_";
  for (char c : key) {
    if (c == '%' || c == '/' || c == '\\' || c == '\0') {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
      out += hex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

void GameIO::setDebugLine(std::function<void(const std::string&, const std::string&)> fn) {
  debugLine() = std::move(fn);
}

void GameIO::save(const std::string& key, const Value& value, bool secure) {
  try {
    std::vector<uint8_t> data = encode(value);
    if (data.size() > maxValueBytes()) {
      // What load would not read back is not written: the value stored before stays.
      flash::storage::reportOnce("the value \"" + key + "\" is not saved: it takes " + std::to_string(data.size()) +
                                 " bytes, more than " + std::to_string(maxValueBytes()));
      return;
    }
    if (!secure) {
      try {
        // The new file replaces the old one in a single step.
        flash::storage::writeFileAtomic(keyFile(key)->path(), data);
        return;
      } catch (...) {
        // Kept in the encrypted store instead.
      }
    }
    EncryptedLocalStore::setItem(itemName(key), ByteArray(std::move(data)), false);
  } catch (...) {
    // A write that failed has been reported on stderr by the storage layer.
  }
}

Value GameIO::load(const std::string& key, bool secure) {
  if (!secure) {
    try {
      if (auto value = loadFile(*keyFile(key))) return *value;
    } catch (...) {
    }
  }
  try {
    if (auto item = EncryptedLocalStore::getItem(itemName(key))) return decode(item->bytes());
  } catch (...) {
  }
  return Value::null();
}

Value GameIO::update(const std::string& key, bool secure, const std::function<Value(const Value&)>& change) {
  std::unique_ptr<flash::storage::FileLock> lock;
  try {
    lock = std::make_unique<flash::storage::FileLock>(flash::storage::DataDirectory::get() / "locks" / itemName(key));
  } catch (...) {
    // Without a data folder there is nobody to share it with.
  }
  Value next = change(load(key, secure));
  save(key, next, secure);
  return next;
}

bool GameIO::exists(const std::string& key, bool secure) {
  if (!secure) {
    try {
      if (isPlainFile(*keyFile(key))) return true;
    } catch (...) {
    }
  }
  try {
    return EncryptedLocalStore::getItem(itemName(key)) != nullptr;
  } catch (...) {
    return false;
  }
}

void GameIO::remove(const std::string& key, bool secure) {
  if (!secure) {
    try {
      auto file = keyFile(key);
      if (file->exists()) {
        file->deleteFile();
        return;
      }
    } catch (const std::exception& e) {
      flash::storage::reportOnce("cannot remove the saved value \"" + key + "\": " + e.what());
    }
  }
  try {
    EncryptedLocalStore::removeItem(itemName(key));
  } catch (...) {
  }
}

bool GameIO::saveBytes(const std::string& name, const ByteArray& data, bool) {
  try {
    auto file = File::applicationStorageDirectory()->resolvePath(name);
    flash::storage::writeFileAtomic(file->path(), data.bytes());
    if (debugLine()) debugLine()("file:", file->nativePath());
    return true;
  } catch (...) {
    return false;
  }
}

std::shared_ptr<ByteArray> GameIO::loadBytes(const std::string& name, bool) {
  try {
    auto file = File::applicationStorageDirectory()->resolvePath(name);
    if (!isPlainFile(*file)) return nullptr;
    auto data = flash::storage::readFile(file->path());
    if (!data) return nullptr;
    return std::make_shared<ByteArray>(std::move(*data));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quillhaven::core
