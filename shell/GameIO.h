#pragma once
// Keyed persistence: single values under string keys, in small files of the
// documents folder or in the encrypted store, and raw byte files of the
// application's storage folder. No operation lets an error reach its caller;
// a write that fails is reported on stderr (by flash::storage) all the same.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/utils/ByteArray.h"

namespace quillhaven::core {

class GameIO {
 public:
  static constexpr const char* storagePrefix = "TVR2014";
  // What a stored value may take beyond the largest document a download
  // brings (flash::net::URLLoader::maxBytes()): the values stored are such
  // documents (the cached configuration, the store's games) or small ones.
  static constexpr uint64_t kValueFramingBytes = 64u << 10;
  static uint64_t maxValueBytes();

  // A value whose encoding takes more than maxValueBytes() is not saved
  // (reported once); the value stored before stays.
  static void save(const std::string& key, const flash::Value& value, bool secure);
  // The stored value, or null. A key's file larger than maxValueBytes() is
  // damaged: it is moved aside (flash::storage::setAside) unread, and the
  // encrypted store is read as for a missing file.
  static flash::Value load(const std::string& key, bool secure);
  static void remove(const std::string& key, bool secure);
  static bool exists(const std::string& key, bool secure);
  // Read-change-write of one value, under an advisory lock that every
  // update of `key` in any process on this data folder takes: `change` gets
  // the value stored now (null when none) and returns the value to store,
  // so a change another process made meanwhile is seen, not written over.
  // A process that keeps the lock holds this one up for a short while at
  // most (flash::storage::FileLock); the change is then made without it.
  // The value stored.
  static flash::Value update(const std::string& key, bool secure,
                             const std::function<flash::Value(const flash::Value& stored)>& change);
  static bool saveBytes(const std::string& name, const flash::utils::ByteArray& data, bool flag);
  static std::shared_ptr<flash::utils::ByteArray> loadBytes(const std::string& name, bool flag);

  // "TVR2014_" + key, with characters that could leave the folder encoded.
  static std::string itemName(const std::string& key);

  // Where saveBytes reports the file it wrote ("file:" and its path; the
  // shell writes it on the debug text panel).
  static void setDebugLine(std::function<void(const std::string&, const std::string&)> fn);
};

}  // namespace quillhaven::core
