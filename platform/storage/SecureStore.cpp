/*
 * Keeps named values as encrypted files and manages the one key that opens them. Reading, writing,
 * sealing and opening get that key from key(), which caches it in key_ or leaves the reason in
 * keyProblem_. encrypt and decrypt share one layout (mark, nonce, cipher text, tag), so a change
 * in one must be matched in the other. Reading helpers tell two failures apart through `why`:
 * empty means there is no item, filled means the item is there but unusable, and get and set then
 * move it aside. Removing items needs no key.
 */
#include "platform/storage/SecureStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/storage/StorageFiles.h"

namespace flash::storage {

namespace fs = std::filesystem;

namespace {
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;
constexpr uint64_t kMaxItemBytes = 64u << 20;
// A plain array with no closing zero, so sizeof kMagic is 4, the offset at which the nonce starts.
const uint8_t kMagic[4] = {'M', 'G', 'S', '1'};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Gives 64 lower-case digits, two for each byte with the high half first: byte 0x3f becomes "3f".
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

// Looks at the entry itself and not at what a link points to, so a dangling link counts as there.
bool isThere(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// What is in the key file: nothing there, a key, something that is not one
// (and why), or nothing that can be told right now (out of file handles).
struct KeyFile {
  // The state decides what key() does: Missing leads to a new key, Bad to moving the file aside
  // first, and Unavailable leaves everything where it is.
  enum State { Missing, Good, Bad, Unavailable } state = Missing;
  std::vector<uint8_t> bytes;
  std::string problem;
};

KeyFile readKeyFile(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    // Only these two mean that no key exists. A dangling link passes lstat and fails in open
    // instead, so it counts as Bad and is moved aside.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {KeyFile::Bad, {}, std::string("it cannot be examined: ") + std::strerror(errno)};
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the type is
  // checked on the descriptor below.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // These errors say nothing about the file. Taken as Bad, they would move a good key aside
    // together with every item it opens.
    const bool passing = errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == EINTR;
    return {
        passing ? KeyFile::Unavailable : KeyFile::Bad, {}, std::string("it cannot be read: ") + std::strerror(errno)};
  }
  KeyFile k{KeyFile::Bad, {}, {}};
  // Asks the open descriptor rather than the path, so the checks hold for the file that is read
  // even if another took its name since lstat.
  if (::fstat(fd, &st) != 0) {
    k.problem = std::string("it cannot be read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    k.problem = "it is a folder";
  } else if (!S_ISREG(st.st_mode)) {
    k.problem = "it is not a regular file";
  } else if (st.st_size == 0) {
    k.problem = "it is empty";
  } else if (static_cast<uint64_t>(st.st_size) != kKeyBytes) {
    k.problem = "it holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(kKeyBytes);
  } else {
    // Asks for one byte more than a key, so a file that grew after fstat shows itself: got becomes
    // 33 and the key is refused.
    k.bytes.resize(kKeyBytes + 1);
    size_t got = 0;
    while (got < k.bytes.size()) {
      ssize_t n = ::read(fd, k.bytes.data() + got, k.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        k.problem = std::string("it cannot be read: ") + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (k.problem.empty() && got != kKeyBytes)
      k.problem = "it holds " + std::to_string(got) + " bytes, not " + std::to_string(kKeyBytes);
    if (k.problem.empty()) {
      k.bytes.resize(kKeyBytes);
      k.state = KeyFile::Good;
    }
  }
  ::close(fd);
  if (k.state != KeyFile::Good) k.bytes.clear();
  return k;
}

// The item's bytes; nothing with `why` empty when there is no item, with `why` set when it cannot be read.
std::optional<std::vector<uint8_t>> readItem(const fs::path& item, std::string& why) {
  std::error_code ec;
  const auto st = fs::symlink_status(item, ec);
  if (!fs::exists(st)) return std::nullopt;
  if (!fs::is_regular_file(st)) {
    why = "is not a regular file";
    return std::nullopt;
  }
  auto blob = readFile(item, kMaxItemBytes);
  // An item that vanished between the check and the read counts as missing, so `why` stays empty
  // and nothing is moved aside.
  if (!blob && isThere(item)) why = "cannot be read";
  return blob;
}

// The plain value of a stored item, or nothing with `why` set.
std::optional<std::vector<uint8_t>> decrypt(const std::vector<uint8_t>& blob, const std::string& name,
                                            const std::vector<uint8_t>& key, std::string& why) {
  // The least size is 4 + 12 + 16 = 32 bytes, which is what an empty value gives. Testing the size
  // first keeps the comparison inside the blob and the subtraction for cipherLen from wrapping.
  if (blob.size() < sizeof kMagic + kNonceBytes + kTagBytes || !std::equal(kMagic, kMagic + 4, blob.begin())) {
    why = "is not an encrypted item";
    return std::nullopt;
  }
  // Set before the first step that can fail, so each early return below carries it; only a
  // complete success clears it.
  why = "does not open with this installation's key (damaged, or written under another key)";
  const uint8_t* nonce = blob.data() + 4;
  const uint8_t* cipher = nonce + kNonceBytes;
  // In a blob of 40 bytes the nonce is at 4 to 15, the cipher text at 16 to 23 (8 bytes) and the
  // tag at 24 to 39.
  size_t cipherLen = blob.size() - 4 - kNonceBytes - kTagBytes;
  const uint8_t* tag = cipher + cipherLen;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The spare bytes also keep data() from being null for an empty value: OpenSSL takes a null
  // output pointer to mean that the input is additional data, as in the call for the name.
  std::vector<uint8_t> plain(cipherLen + 16);
  int len = 0, total = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    return std::nullopt;
  // The item's name is authenticated with it: a file moved to another name does not decrypt.
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size())) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher, static_cast<int>(cipherLen)) != 1) return std::nullopt;
  total = len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<uint8_t*>(tag)) != 1)
    return std::nullopt;
  // This step compares the tag, which has to be set before it. Until it succeeds the bytes in
  // `plain` are unproven, so none are returned earlier.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) != 1) return std::nullopt;
  total += len;
  plain.resize(static_cast<size_t>(total));
  why.clear();
  return plain;
}

// `value` encrypted and authenticated, bound to `name`: "MGS1", the nonce,
// the cipher text and the tag. Throws std::runtime_error.
std::vector<uint8_t> encrypt(const std::vector<uint8_t>& value, const std::string& name,
                             const std::vector<uint8_t>& key) {
  std::vector<uint8_t> out(sizeof kMagic + kNonceBytes + value.size() + 16 + kTagBytes);
  std::copy(kMagic, kMagic + 4, out.begin());
  uint8_t* nonce = out.data() + 4;
  // GCM breaks down when a nonce is used twice under one key, so each call draws a new one.
  // Encrypting the same value again therefore gives different bytes.
  if (RAND_bytes(nonce, kNonceBytes) != 1) throw std::runtime_error("no random source");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, total = 0;
  uint8_t* cipher = nonce + kNonceBytes;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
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
  // Cuts off the spare 16 bytes: a value of 8 bytes starts with room for 56 and ends as 4 + 12 + 8
  // + 16 = 40.
  out.resize(4 + kNonceBytes + static_cast<size_t>(total) + kTagBytes);
  return out;
}

// An item moved aside ends in ".bad-" and a stamp, so its extension is no longer ".bin" and it is
// passed over. Links need their own test because is_regular_file follows them.
bool isItemFile(const fs::directory_entry& e) {
  std::error_code ec;
  return e.path().extension() == ".bin" && !e.is_symlink(ec) && e.is_regular_file(ec);
}
}  // namespace

// Touches no file: the key is read or made when a method first needs it.
SecureStore::SecureStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path SecureStore::itemPath(const std::string& name) const {
  // Item names are hashed: whatever a name holds, it stays inside the folder.
  return folder_ / "items" / (hexDigest(name) + ".bin");
}

// Each round reads the key file and, when there is none or a bad one was moved aside, tries to
// create it. If another process created it first, the next round reads that key. Only success is
// cached, so a later call tries again after a failure.
const std::vector<uint8_t>* SecureStore::key() const {
  if (!key_.empty()) return &key_;
  const fs::path file = keyFile();
  // A few rounds: another process may move or make the key at the same time.
  for (int round = 0; round < 3; ++round) {
    KeyFile k = readKeyFile(file);
    if (k.state == KeyFile::Good) {
      key_ = std::move(k.bytes);
      return &key_;
    }
    if (k.state == KeyFile::Unavailable) {
      keyProblem_ = "the store key " + file.string() + " cannot be read now (" + k.problem + ")";
      return nullptr;
    }
    if (k.state == KeyFile::Bad && !setAsideBadKey(k.problem)) return nullptr;
    std::vector<uint8_t> fresh(kKeyBytes);
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
      keyProblem_ = "no random source for a new store key";
      return nullptr;
    }
    try {
      // Never over a key that appeared meanwhile.
      if (writeFileExclusive(file, fresh, fs::perms::owner_read | fs::perms::owner_write)) {
        // The key is taken into use only once it is in its file; items written under an unsaved
        // key could not be opened in the next run.
        key_ = std::move(fresh);
        return &key_;
      }
    } catch (const std::exception& e) {
      keyProblem_ = e.what();
      return nullptr;
    }
  }
  keyProblem_ = "the store key " + file.string() + " keeps changing";
  return nullptr;
}

// The key goes first: if it cannot be moved, the items keep their names and no new key is made.
// True means the path is free for a new key, even if some items could not be moved.
bool SecureStore::setAsideBadKey(const std::string& reason) const {
  const fs::path file = keyFile();
  // Key and items share one stamp, so that those which belong together can be matched later.
  const std::string stamp = utcStamp();
  std::error_code ec;
  const auto moved = moveAside(file, stamp, ec);
  if (!moved) {
    if (ec == std::errc::no_such_file_or_directory) return true;  // moved by another process meanwhile
    keyProblem_ = "the store key " + file.string() + " cannot be used (" + reason + ") and cannot be moved aside (" +
                  ec.message() + "): encrypted items are not saved";
    reportOnce(keyProblem_);
    return false;
  }
  // The items were made with that key: none opens without it.
  size_t count = 0;
  std::error_code listEc;
  for (fs::directory_iterator it(folder_ / "items", listEc), end; !listEc && it != end; it.increment(listEc)) {
    if (!isItemFile(*it)) continue;
    std::error_code moveEc;
    if (moveAside(it->path(), stamp, moveEc))
      ++count;
    else
      reportOnce("cannot move " + it->path().string() + " aside: " + moveEc.message());
  }
  reportOnce("the store key " + file.string() + " cannot be used (" + reason + "): it is kept as " + moved->string() +
             ", the " + std::to_string(count) + (count == 1 ? " item" : " items") + " it locked as " +
             (folder_ / "items").string() + "/*.bad-" + stamp + "; a new key is made");
  return true;
}

bool SecureStore::setAsideItem(const fs::path& item, const std::string& why) const {
  return setAside(item, "the encrypted item", why);
}

// The item is looked for before the key, so asking for a name that was never stored neither makes
// a key nor moves one aside.
std::optional<std::vector<uint8_t>> SecureStore::get(const std::string& name) const {
  const fs::path item = itemPath(name);
  if (!isThere(item)) return std::nullopt;
  // Without a usable key every item stays as it is.
  const auto* k = key();
  if (!k) return std::nullopt;
  std::string why;
  auto blob = readItem(item, why);
  if (blob)
    if (auto plain = decrypt(*blob, name, *k, why)) return plain;
  if (!why.empty()) setAsideItem(item, why);
  return std::nullopt;
}

// The old item is checked and the new one encrypted in memory before the final write, so a failure
// in either leaves the stored bytes unreplaced.
void SecureStore::set(const std::string& name, const std::vector<uint8_t>& value) {
  const auto* k = key();
  if (!k) {
    reportOnce(keyProblem_);
    throw std::runtime_error(keyProblem_);
  }
  const fs::path item = itemPath(name);
  // What is there and does not open is kept, not written over.
  std::string why;
  // The plain value is thrown away; decrypt runs only to fill `why` when the present item does not
  // open.
  if (auto blob = readItem(item, why)) decrypt(*blob, name, *k, why);
  if (!why.empty() && !setAsideItem(item, why)) failWrite(item, "the item there " + why + " and cannot be moved aside");

  std::vector<uint8_t> out;
  try {
    out = encrypt(value, name, *k);
  } catch (const std::runtime_error& e) {
    failWrite(item, e.what());
  }
  writeFileAtomic(item, out, fs::perms::owner_read | fs::perms::owner_write);
}

// Writes no item, but may create the key file, since key() makes a key when there is none.
std::vector<uint8_t> SecureStore::seal(const std::string& name, const std::vector<uint8_t>& value) const {
  const auto* k = key();
  if (!k) {
    reportOnce(keyProblem_);
    throw std::runtime_error(keyProblem_);
  }
  return encrypt(value, name, *k);
}

// Unlike get, this moves nothing aside on failure; the sealed bytes belong to the caller, who
// learns the reason from `why`.
std::optional<std::vector<uint8_t>> SecureStore::open(const std::string& name, const std::vector<uint8_t>& sealed,
                                                      std::string& why) const {
  const auto* k = key();
  if (!k) {
    why = keyProblem_;
    return std::nullopt;
  }
  return decrypt(sealed, name, *k, why);
}

// Each call gives a new store with an empty key_, so its first use of the key reads the key file
// again.
SecureStore SecureStore::ofDataDirectory() { return SecureStore(DataDirectory::get() / "encrypted"); }

// Removing a name that has no item is no error: fs::remove then leaves `ec` clear and nothing is
// reported.
void SecureStore::remove(const std::string& name) {
  const fs::path item = itemPath(name);
  std::error_code ec;
  fs::remove(item, ec);
  if (ec) reportOnce("cannot remove " + item.string() + ": " + ec.message());
}

// The key file lies outside "items" and stays, so values sealed earlier still open. An item that
// cannot be removed is reported and the rest are still tried.
void SecureStore::clear() {
  std::error_code ec;
  for (fs::directory_iterator it(folder_ / "items", ec), end; !ec && it != end; it.increment(ec)) {
    if (!isItemFile(*it)) continue;
    std::error_code removeEc;
    fs::remove(it->path(), removeEc);
    if (removeEc) reportOnce("cannot remove " + it->path().string() + ": " + removeEc.message());
  }
}

}  // namespace flash::storage
