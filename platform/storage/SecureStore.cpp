#include "platform/storage/SecureStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

#include "platform/storage/StorageFiles.h"

namespace flash::storage {

namespace fs = std::filesystem;

namespace {
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;
const uint8_t kMagic[4] = {'M', 'G', 'S', '1'};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string hexDigest(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}
}  // namespace

SecureStore::SecureStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path SecureStore::itemPath(const std::string& name) const {
  // Item names are hashed: whatever a name holds, it stays inside the folder.
  return folder_ / "items" / (hexDigest(name) + ".bin");
}

const std::vector<uint8_t>& SecureStore::key() const {
  if (!key_.empty()) return key_;
  fs::path file = folder_ / "store.key";
  if (auto bytes = readFile(file, 1024); bytes && bytes->size() == kKeyBytes) {
    key_ = *bytes;
    return key_;
  }
  std::vector<uint8_t> fresh(kKeyBytes);
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) throw std::runtime_error("no random source");
  writeFileAtomic(file, fresh, fs::perms::owner_read | fs::perms::owner_write);
  key_ = std::move(fresh);
  return key_;
}

std::optional<std::vector<uint8_t>> SecureStore::get(const std::string& name) const {
  auto blob = readFile(itemPath(name), 64u << 20);
  if (!blob || blob->size() < sizeof kMagic + kNonceBytes + kTagBytes) return std::nullopt;
  if (!std::equal(kMagic, kMagic + 4, blob->begin())) return std::nullopt;
  const auto& k = key();
  const uint8_t* nonce = blob->data() + 4;
  const uint8_t* cipher = nonce + kNonceBytes;
  size_t cipherLen = blob->size() - 4 - kNonceBytes - kTagBytes;
  const uint8_t* tag = cipher + cipherLen;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::vector<uint8_t> plain(cipherLen + 16);
  int len = 0, total = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k.data(), nonce) != 1)
    return std::nullopt;
  // The item's name is authenticated with it: a file moved to another name does not decrypt.
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size())) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher, static_cast<int>(cipherLen)) != 1) return std::nullopt;
  total = len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<uint8_t*>(tag)) != 1)
    return std::nullopt;
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) != 1) return std::nullopt;
  total += len;
  plain.resize(static_cast<size_t>(total));
  return plain;
}

void SecureStore::set(const std::string& name, const std::vector<uint8_t>& value) {
  const auto& k = key();
  std::vector<uint8_t> out(sizeof kMagic + kNonceBytes + value.size() + 16 + kTagBytes);
  std::copy(kMagic, kMagic + 4, out.begin());
  uint8_t* nonce = out.data() + 4;
  if (RAND_bytes(nonce, kNonceBytes) != 1) throw std::runtime_error("no random source");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, total = 0;
  uint8_t* cipher = nonce + kNonceBytes;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), cipher, &len, value.data(), static_cast<int>(value.size())) != 1)
    throw std::runtime_error("encryption failed");
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) != 1) throw std::runtime_error("encryption failed");
  total += len;
  uint8_t* tag = cipher + total;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
    throw std::runtime_error("encryption failed");
  out.resize(4 + kNonceBytes + static_cast<size_t>(total) + kTagBytes);
  writeFileAtomic(itemPath(name), out, fs::perms::owner_read | fs::perms::owner_write);
}

void SecureStore::remove(const std::string& name) {
  std::error_code ec;
  fs::remove(itemPath(name), ec);
}

void SecureStore::clear() {
  std::error_code ec;
  fs::remove_all(folder_ / "items", ec);
}

}  // namespace flash::storage
