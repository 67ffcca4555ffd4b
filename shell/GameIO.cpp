#include "shell/GameIO.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "platform/data/EncryptedLocalStore.h"
#include "platform/filesystem/File.h"
#include "platform/net/URLLoader.h"
#include "platform/storage/SharedFile.h"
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

// Keeps `value` under `key`: in its file, or, when that fails or `secure`,
// in the encrypted store. Throws when it is kept in neither (reported).
void store(const std::string& key, const Value& value, bool secure) {
  std::vector<uint8_t> data = encode(value);
  if (data.size() > GameIO::maxValueBytes()) {
    // What load would not read back is not written: the value stored before stays.
    const std::string why = "the value \"" + key + "\" is not saved: it takes " + std::to_string(data.size()) +
                            " bytes, more than " + std::to_string(GameIO::maxValueBytes());
    flash::storage::reportOnce(why);
    throw std::length_error(why);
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
  EncryptedLocalStore::setItem(GameIO::itemName(key), ByteArray(std::move(data)), false);
}

Value loadStored(const std::string& key, bool secure) {
  if (!secure) {
    try {
      if (auto value = loadFile(*keyFile(key))) return *value;
    } catch (...) {
    }
  }
  try {
    if (auto item = EncryptedLocalStore::getItem(GameIO::itemName(key))) return decode(item->bytes());
  } catch (...) {
  }
  return Value::null();
}

// The values a waiting addition adds, or nothing (it is then moved aside:
// a person may still read it).
std::optional<Value> additionOf(const flash::storage::PendingChange& change) {
  try {
    Value values = decode(change.data);
    if (values.isArray()) return values;
  } catch (...) {
  }
  flash::storage::setAside(change.record, "the waiting change", "is not a list of values");
  return std::nullopt;
}

// A text that stands for a value of a list, equal for strictly equal
// values; nothing for an object (compared one by one).
std::optional<std::string> entryKey(const Value& v) {
  if (v.isString()) return "s" + v.asString();
  if (v.isNumber() && !std::isnan(v.asNumber())) return "n" + v.toString();
  if (v.isBool()) return v.asBool() ? "t" : "f";
  if (v.isNull()) return "null";
  if (v.isUndefined()) return "undefined";
  return std::nullopt;
}

// Each of `values` that `list` lacks, added at its end.
void addMissing(const Value& list, const Value& values) {
  std::unordered_set<std::string> there;
  for (size_t j = 0; j < list.length(); ++j)
    if (auto key = entryKey(list.at(j))) there.insert(*key);
  for (size_t i = 0; i < values.length(); ++i) {
    const Value v = values.at(i);
    if (auto key = entryKey(v)) {
      if (there.insert(*key).second) list.push(v);
      continue;
    }
    bool found = false;
    for (size_t j = 0; j < list.length() && !found; ++j) found = list.at(j).strictEquals(v);
    if (!found) list.push(v);
  }
}

// The list under `key` as the programs on this data folder change it: the
// stored value with the waiting additions made (a value that is not a
// list counts as an empty one).
Value withAdditions(const Value& stored, const std::vector<flash::storage::PendingChange>& changes) {
  const Value list = stored.isArray() ? stored : Value::array();
  for (const auto& change : changes)
    if (auto values = additionOf(change)) addMissing(list, *values);
  return list;
}

// The list under `key`, changed by every program under one lock; its
// additions wait beside the lock file, sealed when the list is kept secure.
flash::storage::SharedFile sharedList(const std::string& key, bool secure) {
  return flash::storage::SharedFile(
      flash::storage::DataDirectory::get() / "locks" / GameIO::itemName(key),
      [key, secure](const std::vector<flash::storage::PendingChange>& changes) {
        store(key, withAdditions(loadStored(key, secure), changes), secure);
      },
      secure);
}

std::vector<flash::storage::PendingChange> waitingAdditions(const std::string& key, bool secure) {
  try {
    return sharedList(key, secure).pending();
  } catch (...) {
    return {};
  }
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
    store(key, value, secure);
  } catch (...) {
    // A write that failed has been reported on stderr by the storage layer.
  }
}

Value GameIO::load(const std::string& key, bool secure) {
  // The additions first: one gone by the time the value is read is in it.
  const auto waiting = waitingAdditions(key, secure);
  const Value stored = loadStored(key, secure);
  return waiting.empty() ? stored : withAdditions(stored, waiting);
}

void GameIO::addToList(const std::string& key, bool secure, const Value& values, std::function<void()> done) {
  try {
    std::vector<uint8_t> data = encode(values.isArray() ? values : Value::array());
    if (data.size() > maxValueBytes()) {
      flash::storage::reportOnce("the additions to \"" + key + "\" are not saved: they take " +
                                 std::to_string(data.size()) + " bytes, more than " +
                                 std::to_string(maxValueBytes()));
      return;
    }
    sharedList(key, secure).change(data, std::move(done));
  } catch (...) {
    // A write that failed has been reported on stderr by the storage layer.
  }
}

void GameIO::finishAdditions(const std::string& key, bool secure) {
  try {
    sharedList(key, secure).finish();
  } catch (...) {
  }
}

bool GameIO::exists(const std::string& key, bool secure) {
  if (!waitingAdditions(key, secure).empty()) return true;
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
  // Additions waiting for the lock go with the value.
  try {
    sharedList(key, secure).discardPending();
  } catch (...) {
  }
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
