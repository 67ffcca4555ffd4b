#include "platform/data/EncryptedLocalStore.h"

#include "platform/storage/SecureStore.h"
#include "platform/storage/StorageFiles.h"

namespace flash::data {

namespace {
storage::SecureStore store() { return storage::SecureStore::ofDataDirectory(); }
}  // namespace

std::shared_ptr<utils::ByteArray> EncryptedLocalStore::getItem(const std::string& name) {
  auto bytes = store().get(name);
  if (!bytes) return nullptr;
  return std::make_shared<utils::ByteArray>(std::move(*bytes));
}

void EncryptedLocalStore::setItem(const std::string& name, const utils::ByteArray& data, bool) {
  try {
    store().set(name, data.bytes());
  } catch (const std::exception& e) {
    throw IOError(std::string("Error #2044: EncryptedLocalStore could not store the item: ") + e.what(), 2044);
  }
}

void EncryptedLocalStore::removeItem(const std::string& name) { store().remove(name); }

void EncryptedLocalStore::reset() { store().clear(); }

}  // namespace flash::data
