#include "platform/storage/StorageFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace flash::storage {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path>& chosen() {
  static std::optional<fs::path> dir;
  return dir;
}
}  // namespace

void DataDirectory::set(fs::path dir) { chosen() = std::move(dir); }

void DataDirectory::setDefaultFor(const std::string& appId) {
  if (chosen()) return;
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    base = fs::temp_directory_path();
  }
  std::string id = appId.empty() ? "mossgate" : appId;
  // The id names one folder; anything that could leave it is replaced.
  for (char& c : id)
    if (c == '/' || c == '\\') c = '_';
  if (id == "." || id == "..") id = "mossgate";
  chosen() = base / id;
}

fs::path DataDirectory::get() {
  if (!chosen()) setDefaultFor("");
  return *chosen();
}

void DataDirectory::reset() { chosen().reset(); }

void writeFileAtomic(const fs::path& file, const std::vector<uint8_t>& data, fs::perms perms) {
  fs::create_directories(file.parent_path());
  // A fresh temporary name; one left behind by a killed writer is skipped.
  fs::path tmp;
  int fd = -1;
  std::random_device rd;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = file;
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(rd());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(perms));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error("cannot create " + tmp.string() + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot flush " + tmp.string() + ": " + std::strerror(err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot replace " + file.string() + ": " + std::strerror(err));
  }
  // Make the rename itself durable.
  int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& file, uint64_t maxBytes) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto size = fs::file_size(file, ec);
  if (ec || size > maxBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> out(static_cast<size_t>(size));
  if (size && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) return std::nullopt;
  return out;
}

}  // namespace flash::storage
