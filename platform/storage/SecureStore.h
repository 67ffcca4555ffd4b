#pragma once
// Named items kept encrypted and authenticated (AES-256-GCM) in the data
// folder. The key lives in a per-install key file made on first use, readable
// by the owner only; it is never part of the program.
//
// Nothing that could still be recovered is overwritten or deleted. A key file
// that is there but cannot be used (cut short, of the wrong size, empty,
// unreadable, a folder) is moved aside as "store.key.bad-TIMESTAMP" together
// with every item, which only it could open ("items/*.bad-TIMESTAMP"), and a
// new key is made; when it cannot even be moved, no new key is made and
// nothing is stored in that run. An item that does not open is moved aside
// the same way. Each of these is reported once on stderr with the paths.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace flash::storage {

class SecureStore {
 public:
  // Items live in `folder`; the key in `folder`/store.key.
  explicit SecureStore(std::filesystem::path folder);

  // Nothing when the item is missing or cannot be opened (tampered, damaged,
  // written under another key: then moved aside), or when there is no usable key.
  std::optional<std::vector<uint8_t>> get(const std::string& name) const;
  // Throws std::runtime_error when the item cannot be written (no usable
  // key, the folder cannot be written: reported on stderr as well).
  void set(const std::string& name, const std::vector<uint8_t>& value);
  void remove(const std::string& name);
  // Removes every item; the ones moved aside stay.
  void clear();

  // `value` encrypted and authenticated under this installation's key, bound
  // to `name` (it opens under that name only), as an item holds it. Throws
  // std::runtime_error when there is no usable key (reported on stderr).
  std::vector<uint8_t> seal(const std::string& name, const std::vector<uint8_t>& value) const;
  // The value of what seal(`name`, ...) gave; nothing, with `why` set, when
  // it does not open (or there is no usable key).
  std::optional<std::vector<uint8_t>> open(const std::string& name, const std::vector<uint8_t>& sealed,
                                           std::string& why) const;
  // The store of the data folder (its folder "encrypted").
  static SecureStore ofDataDirectory();

  std::filesystem::path keyFile() const { return folder_ / "store.key"; }
  std::filesystem::path itemPath(const std::string& name) const;

 private:
  // The key, made when there is none; null when no key can be used (why in keyProblem_).
  const std::vector<uint8_t>* key() const;
  // Moves an unusable key and the items it locked aside; false when it stays where it is.
  bool setAsideBadKey(const std::string& reason) const;
  // Moves an item that does not open aside; false when it stays where it is.
  bool setAsideItem(const std::filesystem::path& item, const std::string& why) const;

  std::filesystem::path folder_;
  mutable std::vector<uint8_t> key_;
  mutable std::string keyProblem_;
};

}  // namespace flash::storage
