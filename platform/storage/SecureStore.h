#pragma once
// Named items kept encrypted and authenticated (AES-256-GCM) in the data
// folder. The key lives in a per-install key file made on first use, readable
// by the owner only; it is never part of the program.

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

  // Nothing when the item is missing or does not decrypt (tampered, or
  // written under another key).
  std::optional<std::vector<uint8_t>> get(const std::string& name) const;
  // Throws std::runtime_error when the item cannot be written.
  void set(const std::string& name, const std::vector<uint8_t>& value);
  void remove(const std::string& name);
  void clear();

 private:
  std::filesystem::path itemPath(const std::string& name) const;
  const std::vector<uint8_t>& key() const;

  std::filesystem::path folder_;
  mutable std::vector<uint8_t> key_;
};

}  // namespace flash::storage
