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
  // encrypted store is read as for a missing file. Additions to it that
  // wait for its lock (addToList) are in the list it returns.
  static flash::Value load(const std::string& key, bool secure);
  static void remove(const std::string& key, bool secure);
  static bool exists(const std::string& key, bool secure);
  // Adds to the list stored under `key` each of `values` (an array) that it
  // lacks, at its end, as one change that every program on this data folder
  // makes under the list's lock (flash::storage::SharedFile): what another
  // program added meanwhile stays. The change is kept on disk before this
  // returns and made at once when the lock is free, else once it is had,
  // while the frames go on; load() reads it either way. A stored value that
  // is not a list counts as an empty one. `done` runs once the list holding
  // the values is stored (at once, or in a later frame).
  static void addToList(const std::string& key, bool secure, const flash::Value& values,
                        std::function<void()> done = {});
  // Makes the additions to the list under `key` that an earlier run left
  // waiting for its lock: now when it is free, else once it is had.
  static void finishAdditions(const std::string& key, bool secure);
  static bool saveBytes(const std::string& name, const flash::utils::ByteArray& data, bool flag);
  static std::shared_ptr<flash::utils::ByteArray> loadBytes(const std::string& name, bool flag);

  // "TVR2014_" + key, with characters that could leave the folder encoded.
  static std::string itemName(const std::string& key);

  // Where saveBytes reports the file it wrote ("file:" and its path; the
  // shell writes it on the debug text panel).
  static void setDebugLine(std::function<void(const std::string&, const std::string&)> fn);
};

}  // namespace quillhaven::core
