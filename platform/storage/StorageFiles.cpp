#include "platform/storage/StorageFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/runtime/LogMask.h"
#include "platform/runtime/RuntimeLog.h"

namespace flash::storage {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path>& chosen() {
  static std::optional<fs::path> dir;
  return dir;
}

std::string errnoText(int err) { return std::strerror(err); }

void makeParentFolder(const fs::path& file) {
  if (file.parent_path().empty()) return;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) failWrite(file, "its folder cannot be made (" + ec.message() + ")");
}

// rename() that fails with EEXIST instead of replacing the target. 0 or an errno.
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: check, then rename.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes `data` to a fresh temporary file beside `file`, flushed to disk; its path.
fs::path writeTemporary(const fs::path& file, const std::vector<uint8_t>& data, fs::perms perms) {
  makeParentFolder(file);
  // A fresh temporary name; one left behind by a killed writer is skipped.
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = temporaryFileFor(file);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(perms));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) failWrite(file, errnoText(errno));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      failWrite(file, errnoText(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    failWrite(file, errnoText(err));
  }
  return tmp;
}

// Makes a rename in the folder of `file` durable.
void syncFolderOf(const fs::path& file) {
  int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool allDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The writer's process id when `name` is "BASE.tmp.PID.RANDOM", else 0.
pid_t temporaryFileWriter(std::string_view name) {
  const size_t randomDot = name.rfind('.');
  if (randomDot == std::string_view::npos || randomDot == 0 || !allDigits(name.substr(randomDot + 1))) return 0;
  const size_t pidDot = name.rfind('.', randomDot - 1);
  if (pidDot == std::string_view::npos) return 0;
  const std::string_view pidText = name.substr(pidDot + 1, randomDot - pidDot - 1);
  constexpr std::string_view kTmp = ".tmp";
  if (!allDigits(pidText) || pidDot <= kTmp.size() || name.substr(pidDot - kTmp.size(), kTmp.size()) != kTmp) return 0;
  pid_t pid = 0;
  auto [end, err] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  return err == std::errc() && end == pidText.data() + pidText.size() ? pid : 0;
}

bool processIsAlive(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// Why nothing can be written in `dir`, or "" when a file can be made there.
std::string writeProblem(const fs::path& dir) {
  std::error_code ec;
  if (auto st = fs::status(dir, ec); fs::exists(st) && !fs::is_directory(st)) return "it is not a folder";
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  const fs::path probe = temporaryFileFor(dir / ".write-check");
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errnoText(errno);
  std::string problem;
  if (::write(fd, "\n", 1) != 1) problem = errnoText(errno);
  if (::close(fd) != 0 && problem.empty()) problem = errnoText(errno);
  ::unlink(probe.c_str());
  return problem;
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

bool DataDirectory::prepare() {
  const fs::path dir = get();
  sweepTemporaryFiles(dir);
  const std::string problem = writeProblem(dir);
  if (problem.empty()) return true;
  reportOnce("the data directory " + dir.string() + " cannot be written (" + problem + "): nothing will be saved");
  return false;
}

WriteError::WriteError(fs::path file, std::string reason)
    : std::runtime_error("cannot write " + file.string() + ": " + reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

void reportOnce(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  if (said.insert(text).second) runtime::RuntimeLog::write(runtime::RuntimeLog::Level::Error, "mossgate: " + text);
}

void failWrite(const fs::path& file, const std::string& reason) {
  WriteError error(file, reason);
  reportOnce(error.what());
  throw error;
}

void writeFileAtomic(const fs::path& file, const std::vector<uint8_t>& data, fs::perms perms) {
  const fs::path tmp = writeTemporary(file, data, perms);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    failWrite(file, errnoText(err));
  }
  syncFolderOf(file);
}

bool writeFileExclusive(const fs::path& file, const std::vector<uint8_t>& data, fs::perms perms) {
  const fs::path tmp = writeTemporary(file, data, perms);
  const int err = renameNoReplace(tmp, file);
  if (err != 0) ::unlink(tmp.c_str());
  if (err == EEXIST) return false;
  if (err != 0) failWrite(file, errnoText(err));
  syncFolderOf(file);
  return true;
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

namespace {
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The length of the longest head of `s` at most `bytes` long that does not
// end inside a UTF-8 sequence.
size_t utf8Head(std::string_view s, size_t bytes) {
  if (bytes >= s.size()) return s.size();
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// `s` cut to at most `max` bytes, its mark included.
std::string cutText(std::string_view s, size_t max) {
  const std::string mark = std::string(kEllipsis) + "[cut from " + std::to_string(s.size()) + " bytes]";
  return std::string(s.substr(0, utf8Head(s, max > mark.size() ? max - mark.size() : 0))) + mark;
}

std::string dumped(const OrderedJson& j) { return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

// The size of a value's JSON text.
size_t textSize(const OrderedJson& j) { return dumped(j).size(); }

// The mark of a cut array or object takes at most this much of its text.
constexpr size_t kMarkRoom = 80;
// The least room a member of a cut array or object gets.
constexpr size_t kMinMemberRoom = 64;

// Cuts what is longer than `max` inside `j`, and `j` itself unless it is the
// record (whose fields are all kept, each cut on its own).
void cutValue(OrderedJson& j, size_t max, bool isRecord) {
  if (j.is_string()) {
    if (textSize(j) <= max) return;
    const std::string& s = j.get_ref<const std::string&>();
    // Quotes and escapes make the text longer than the string: keep less
    // until it fits.
    size_t keep = max > 2 ? max - 2 : 0;
    std::string cut = cutText(s, keep);
    while (keep > 0 && textSize(OrderedJson(cut)) > max) {
      keep = keep * 3 / 4;
      cut = cutText(s, keep);
    }
    j = std::move(cut);
    return;
  }
  if (!j.is_structured()) return;
  // The members of a value that may be cut itself get less room, so that
  // at least its first one fits beside the mark.
  const size_t memberMax = isRecord ? max : std::max(max > kMarkRoom + 8 ? max - kMarkRoom - 8 : 0, kMinMemberRoom);
  for (auto& member : j) cutValue(member, memberMax, false);
  if (isRecord || textSize(j) <= max) return;
  const size_t all = j.size();
  const bool isArray = j.is_array();
  const size_t budget = max > kMarkRoom ? max - kMarkRoom : 0;
  OrderedJson kept = isArray ? OrderedJson::array() : OrderedJson::object();
  size_t used = 2, count = 0;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const size_t size = textSize(*it) + 1 + (isArray ? 0 : textSize(OrderedJson(it.key())) + 1);
    if (used + size > budget) break;
    used += size;
    ++count;
    if (isArray)
      kept.push_back(std::move(*it));
    else
      kept[it.key()] = std::move(*it);
  }
  const std::string counts = std::to_string(all - count) + " of " + std::to_string(all);
  if (isArray)
    kept.push_back(std::string(kEllipsis) + "[cut: " + counts + " items]");
  else
    kept[std::string(kEllipsis)] = "[cut: " + counts + " members]";
  j = std::move(kept);
}
}  // namespace

std::string cutJsonLine(std::string_view record, size_t maxValueBytes) {
  std::string text = runtime::maskAddressSecrets(record);
  // No value is longer than the whole record.
  if (text.size() <= maxValueBytes) return text;
  OrderedJson doc = OrderedJson::parse(text, nullptr, false);
  if (doc.is_discarded()) return cutText(text, maxValueBytes);
  cutValue(doc, maxValueBytes, true);
  return dumped(doc);
}

namespace {
// A wait for an advisory lock, in the kernel's queue, on a thread of its own.
struct LockWait {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false, locked = false, abandoned = false;
  int err = 0;
};

// The lock files whose wait outlasted kLockWaitMs and is still queued: the
// other program keeps them. Later attempts on one try it once without
// waiting, so such a lock costs the wait once, not at every change; the
// queued wait takes itself out once it has had the lock.
std::mutex stuckMutex;
std::map<std::string, std::shared_ptr<LockWait>> stuckLocks;

std::string heldTooLong() { return "another program has held it for more than " + std::to_string(kLockWaitMs) + " ms"; }

// Waits for the lock through `waitFd`, a duplicate of the caller's
// descriptor (so the lock it takes is the caller's), and closes it. When the
// caller went on meanwhile, the lock had at last is let go at once.
void waitForHeldLock(const std::shared_ptr<LockWait>& wait, int waitFd, const std::string& name) {
  int result;
  while ((result = ::flock(waitFd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  const int err = result == 0 ? 0 : errno;
  bool abandoned;
  {
    std::lock_guard guard(wait->mutex);
    wait->done = true;
    wait->locked = result == 0;
    wait->err = err;
    abandoned = wait->abandoned;
    wait->changed.notify_all();
  }
  if (abandoned) {
    if (result == 0) ::flock(waitFd, LOCK_UN);
    std::lock_guard guard(stuckMutex);
    if (auto it = stuckLocks.find(name); it != stuckLocks.end() && it->second == wait) stuckLocks.erase(it);
  }
  // Closing a duplicate keeps the lock: it goes with the last descriptor.
  ::close(waitFd);
}

// Takes the advisory lock on `fd` (the file `name`): at once when it is
// free, else waiting for it, first come, first served among the waiters
// (waitForHeldLock), kLockWaitMs at most. False when it was not had in that
// time, or cannot be taken at all (`why` says).
bool lockWithin(int fd, const std::string& name, std::string& why) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) break;
    why = errnoText(errno);
    return false;
  }
  {
    std::lock_guard guard(stuckMutex);
    if (stuckLocks.count(name)) {
      why = heldTooLong();
      return false;
    }
  }
  auto wait = std::make_shared<LockWait>();
  const int waitFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (waitFd < 0) {
    why = errnoText(errno);
    return false;
  }
  try {
    std::thread(waitForHeldLock, wait, waitFd, name).detach();
  } catch (const std::exception& e) {
    ::close(waitFd);
    why = std::string("no thread to wait on: ") + e.what();
    return false;
  }
  std::unique_lock guard(wait->mutex);
  if (!wait->changed.wait_for(guard, std::chrono::milliseconds(kLockWaitMs), [&] { return wait->done; })) {
    wait->abandoned = true;
    std::lock_guard stuck(stuckMutex);
    stuckLocks[name] = wait;
    why = heldTooLong();
    return false;
  }
  if (!wait->locked) why = errnoText(wait->err);
  return wait->locked;
}

// Opens the log at `file` for appending, locked: never through a symbolic
// link, and only a plain file. -1 with `why` set on failure.
int openLog(const fs::path& file, std::string& why) {
  const int fd = openPlainFile(file, O_RDWR | O_APPEND | O_CREAT, 0644, "log", why);
  if (fd < 0) return -1;
  // Writers take turns between looking at the end and writing: another's
  // record, half copied, must not look like a cut one. A writer that keeps
  // the lock does not hold this one up for long: the record, a single
  // appending write, still goes in whole.
  std::string lockProblem;
  if (!lockWithin(fd, file.string(), lockProblem))
    reportOnce("cannot lock the log " + file.string() + ": " + lockProblem + " (writing without the lock)");
  return fd;
}

}  // namespace

void appendJsonLine(const fs::path& file, std::string_view record, const JsonLogLimits& limits) {
  if (record.find('\n') != std::string_view::npos)
    throw std::invalid_argument("a JSON-lines record holds a line break");
  const std::string cut = cutJsonLine(record, limits.maxValueBytes);
  makeParentFolder(file);
  int fd = -1;
  struct stat st {};
  for (int attempt = 0;; ++attempt) {
    std::string why;
    fd = openLog(file, why);
    if (fd < 0) failWrite(file, why);
    if (!isStillAt(fd, file)) {
      // Another writer rolled the log over while this one waited: the new file.
      ::close(fd);
      if (attempt < 8) continue;
      failWrite(file, "it keeps being replaced");
    }
    if (::fstat(fd, &st) != 0) st.st_size = 0;
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) + cut.size() + 2 > limits.maxFileBytes && attempt < 8) {
      // Rolled over: the full file becomes the older one.
      fs::path older = file;
      older += ".1";
      if (::rename(file.c_str(), older.c_str()) != 0) {
        const int renameErr = errno;
        ::close(fd);
        failWrite(file, "it cannot be rolled over (" + errnoText(renameErr) + ")");
      }
      ::close(fd);
      continue;
    }
    break;
  }
  std::string line;
  line.reserve(cut.size() + 2);
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line += '\n';
  line.append(cut);
  line += '\n';
  // One write: O_APPEND puts it at the end as a whole. Only a full disk or a
  // signal makes it short; the rest then follows.
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      int err = errno;
      ::close(fd);
      failWrite(file, errnoText(err));
    }
    done += static_cast<size_t>(n);
  }
  // Closing releases the lock.
  if (::close(fd) != 0) failWrite(file, errnoText(errno));
}

fs::path temporaryFileFor(const fs::path& file) {
  static std::random_device rd;
  static std::mutex mutex;
  unsigned random;
  {
    std::lock_guard lock(mutex);
    random = rd();
  }
  fs::path tmp = file;
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(random);
  return tmp;
}

size_t sweepTemporaryFiles(const fs::path& dir) {
  size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc) || it->is_symlink(typeEc)) continue;
    const pid_t writer = temporaryFileWriter(it->path().filename().native());
    if (writer <= 0 || processIsAlive(writer)) continue;
    std::error_code removeEc;
    if (fs::remove(it->path(), removeEc)) ++removed;
  }
  return removed;
}

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::optional<fs::path> moveAside(const fs::path& file, const std::string& stamp, std::error_code& ec) {
  ec.clear();
  for (int n = 1; n <= 1000; ++n) {
    fs::path target = file;
    target += ".bad-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    const int err = renameNoReplace(file, target);
    if (err == 0) {
      syncFolderOf(file);
      return target;
    }
    if (err != EEXIST) {
      ec.assign(err, std::generic_category());
      return std::nullopt;
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return std::nullopt;
}

bool setAside(const fs::path& file, const std::string& what, const std::string& why) {
  std::error_code ec;
  if (const auto moved = moveAside(file, utcStamp(), ec)) {
    reportOnce(what + " " + file.string() + " " + why + ": it is kept as " + moved->string());
    return true;
  }
  if (ec == std::errc::no_such_file_or_directory) return true;  // moved by another process meanwhile
  reportOnce(what + " " + file.string() + " " + why + " and cannot be moved aside (" + ec.message() + ")");
  return false;
}

bool isStillAt(int fd, const fs::path& file) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(file.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

int openPlainFile(const fs::path& file, int flags, unsigned mode, const std::string& what, std::string& why) {
  // O_NONBLOCK: a FIFO in the file's place does not hold the open up.
  const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) {
    const int err = errno;
    why = err == ELOOP ? "it is a symbolic link, which a " + what + " does not follow" : errnoText(err);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "it is not a plain file";
    return -1;
  }
  return fd;
}

}  // namespace flash::storage
