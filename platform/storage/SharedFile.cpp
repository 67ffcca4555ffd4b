#include "platform/storage/SharedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "platform/runtime/Player.h"
#include "platform/storage/SecureStore.h"
#include "platform/storage/StorageFiles.h"

namespace flash::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPendingMark = ".pending-";
// A record holds one change: a list of ids, a few values.
constexpr uint64_t kMaxRecordBytes = 64u << 20;

// What a holder writes at the start of the lock file: its pid where older
// copies of the program read it, then its start time.
struct HolderRecord {
  int32_t pid = 0;
  uint64_t startTime = 0;
};
constexpr size_t kPidBytes = 4, kHolderBytes = kPidBytes + 8;

void writeHolder(int fd, const HolderRecord& holder) {
  uint8_t bytes[kHolderBytes] = {};
  std::memcpy(bytes, &holder.pid, kPidBytes);
  std::memcpy(bytes + kPidBytes, &holder.startTime, sizeof holder.startTime);
  if (::pwrite(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Unnamed, the holder is taken by a waiter for another program: only what it says differs.
  }
}

HolderRecord readHolder(int fd) {
  uint8_t bytes[kHolderBytes] = {};
  HolderRecord holder;
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
  if (n >= static_cast<ssize_t>(kPidBytes)) std::memcpy(&holder.pid, bytes, kPidBytes);
  if (n >= static_cast<ssize_t>(kHolderBytes)) std::memcpy(&holder.startTime, bytes + kPidBytes, 8);
  return holder;
}

// The fields of /proc/PID/stat after the command name: the state first.
std::optional<std::vector<std::string>> statFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The name is in parentheses and may hold anything, parentheses too.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> fields;
  size_t at = close + 1;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t end = line.find(' ', at);
    if (at < line.size()) fields.push_back(line.substr(at, end - at));
    at = end == std::string::npos ? line.size() : end;
  }
  return fields;
}

// Field 22 of /proc/PID/stat is the start time; the fields here start at 3.
constexpr size_t kStateField = 0, kStartTimeField = 22 - 3;

// This process as it names itself in a lock file (a forked child anew).
HolderRecord self() {
  static HolderRecord me;
  if (me.pid != ::getpid())
    me = {static_cast<int32_t>(::getpid()), SharedFile::processStartTime(::getpid()).value_or(0)};
  return me;
}

// A lock another program holds, waited for on a thread of its own (in the
// kernel's queue) while the frames go on. Only `state` is shared with it.
struct Wait {
  int fd = -1;
  int err = 0;  // written before `state` says failed
  std::atomic<int> state{0};
  static constexpr int kWaiting = 0, kHad = 1, kFailed = 2;
};

void waitForLock(std::shared_ptr<Wait> wait) {
  int result;
  while ((result = ::flock(wait->fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (result != 0) wait->err = errno;
  wait->state.store(result == 0 ? Wait::kHad : Wait::kFailed, std::memory_order_release);
}

// One shared file of this run: its latest owner's fold, the wait for its
// lock, and what is to be told once its changes are made.
struct Target {
  std::optional<SharedFile> file;
  std::shared_ptr<Wait> wait;
  std::chrono::steady_clock::time_point waitingSince;
  bool waitReported = false;
  std::vector<std::function<void()>> done;
};

struct Registry {
  pid_t pid = ::getpid();
  std::map<std::string, Target> targets;
  bool hookInstalled = false;
};

// Drops the frame hook's claim when the runtime drops its hooks (a new run).
struct HookToken {
  ~HookToken();
};

Registry& registry() {
  // Never destroyed: waits may still run when the program ends.
  static Registry* r = new Registry;
  if (r->pid != ::getpid()) {
    // A forked child: the waits are its parent's. Their descriptors are
    // closed here so that the parent's lock goes when the parent lets it go.
    for (auto& [name, target] : r->targets)
      if (target.wait) ::close(target.wait->fd);
    r->targets.clear();
    r->pid = ::getpid();
    r->hookInstalled = false;
  }
  return *r;
}

HookToken::~HookToken() { registry().hookInstalled = false; }

void installHook() {
  Registry& r = registry();
  if (r.hookInstalled) return;
  r.hookInstalled = true;
  auto token = std::make_shared<HookToken>();
  runtime::Player::instance().addFrameHook([token] { SharedFile::deliver(); });
}

std::string randomDigits() {
  static std::random_device rd;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return std::to_string(rd());
}

// The record name's tail: "TIME-PID-RANDOM", all digits; the temporary file
// of a record being written ends otherwise.
bool isRecordTail(std::string_view tail) {
  int parts = 1;
  for (char c : tail) {
    if (c == '-')
      ++parts;
    else if (c < '0' || c > '9')
      return false;
  }
  return parts == 3 && !tail.starts_with('-') && !tail.ends_with('-') && tail.find("--") == std::string_view::npos;
}

std::string sealName(const SharedFile& file) { return file.file().filename().string() + ".pending"; }

// The records waiting beside `file`, oldest first (their names begin with
// the time they were made).
std::vector<fs::path> recordsOf(const fs::path& file) {
  const std::string mark = file.filename().string() + kPendingMark;
  std::vector<fs::path> records;
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(mark) && isRecordTail(std::string_view(name).substr(mark.size())))
      records.push_back(it->path());
  }
  std::sort(records.begin(), records.end());
  return records;
}

std::string lockProblem(const SharedFile& file, const std::string& why) {
  return "cannot lock " + file.lockFile().string() + ": " + why + " (changes of " + file.file().string() +
         " wait beside it and are made once the lock is had)";
}

void removeRecords(const std::vector<PendingChange>& changes) {
  for (const auto& c : changes) {
    std::error_code ec;
    fs::remove(c.record, ec);
  }
}

// Makes the changes waiting beside the file while this run holds its lock
// through `fd`, then lets the lock go. True when they were made.
bool foldHeld(Target& target, int fd) {
  const SharedFile file = *target.file;
  writeHolder(fd, self());
  bool made = false;
  try {
    const std::vector<PendingChange> changes = file.pending();
    if (SharedFile::whileHeld) SharedFile::whileHeld(file);
    if (!changes.empty()) {
      file.apply(changes);
      removeRecords(changes);
    }
    made = true;
  } catch (const std::exception& e) {
    // A write that failed was reported where it failed; the records stay.
    reportOnce("cannot make the changes of " + file.file().string() + " now: " + e.what() +
               " (they wait beside it)");
  } catch (...) {
    reportOnce("cannot make the changes of " + file.file().string() + " now (they wait beside it)");
  }
  writeHolder(fd, {});
  // Closing lets the lock go.
  ::close(fd);
  return made;
}

void tellDone(Target& target) {
  auto done = std::move(target.done);
  target.done.clear();
  for (auto& fn : done)
    if (fn) fn();
}

// Folds what waits beside `target`'s file when its lock can be had now;
// else leaves a thread waiting for it.
void attempt(Target& target) {
  if (target.wait) {
    if (target.wait->state.load(std::memory_order_acquire) == Wait::kWaiting) return;
    SharedFile::deliver();
    return;
  }
  const SharedFile file = *target.file;
  const fs::path lockFile = file.lockFile();
  std::error_code ec;
  if (!lockFile.parent_path().empty()) fs::create_directories(lockFile.parent_path(), ec);
  // A lock had on a lock file that was removed meanwhile is no lock: a few rounds.
  for (int round = 0; round < 4; ++round) {
    std::string why;
    const int fd = openPlainFile(lockFile, O_RDWR | O_CREAT, 0600, "lock", why);
    if (fd < 0) {
      reportOnce(lockProblem(file, why));
      return;
    }
    int result;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
      if (!isStillAt(fd, lockFile)) {
        ::close(fd);
        continue;
      }
      if (foldHeld(target, fd)) tellDone(target);
      return;
    }
    if (errno != EWOULDBLOCK) {
      reportOnce(lockProblem(file, std::strerror(errno)));
      ::close(fd);
      return;
    }
    auto wait = std::make_shared<Wait>();
    wait->fd = fd;
    try {
      std::thread(waitForLock, wait).detach();
    } catch (const std::exception& e) {
      ::close(fd);
      reportOnce(lockProblem(file, std::string("no thread to wait on: ") + e.what()));
      return;
    }
    target.wait = std::move(wait);
    target.waitingSince = std::chrono::steady_clock::now();
    target.waitReported = false;
    installHook();
    return;
  }
}

Target& targetOf(const SharedFile& file) {
  Target& target = registry().targets[file.lockFile().string()];
  target.file = file;
  return target;
}

}  // namespace

SharedFile::SharedFile(fs::path file, Fold fold, bool sealed)
    : file_(std::move(file)), fold_(std::move(fold)), sealed_(sealed) {}

fs::path SharedFile::lockFile() const {
  fs::path lock = file_;
  lock += ".lock";
  return lock;
}

void SharedFile::change(const std::vector<uint8_t>& data, std::function<void()> done) const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char time[24];
  std::snprintf(time, sizeof time, "%020lld",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  fs::path record = file_;
  record += std::string(kPendingMark) + time + "-" + std::to_string(::getpid()) + "-" + randomDigits();
  if (sealed_) {
    std::vector<uint8_t> sealed;
    try {
      sealed = SecureStore::ofDataDirectory().seal(sealName(*this), data);
    } catch (const std::exception& e) {
      failWrite(record, e.what());
    }
    writeFileAtomic(record, sealed, fs::perms::owner_read | fs::perms::owner_write);
  } else {
    writeFileAtomic(record, data);
  }
  Target& target = targetOf(*this);
  if (done) target.done.push_back(std::move(done));
  attempt(target);
}

void SharedFile::finish() const {
  if (!recordsOf(file_).empty()) attempt(targetOf(*this));
}

std::vector<PendingChange> SharedFile::pending() const {
  std::vector<PendingChange> changes;
  for (const auto& record : recordsOf(file_)) {
    std::error_code ec;
    const auto status = fs::symlink_status(record, ec);
    if (!fs::exists(status)) continue;  // folded meanwhile: the file holds it
    std::string why;
    std::optional<std::vector<uint8_t>> data;
    if (!fs::is_regular_file(status)) {
      why = "is not a plain file";
    } else if (!(data = readFile(record, kMaxRecordBytes))) {
      if (!fs::exists(fs::symlink_status(record, ec))) continue;
      why = "cannot be read";
    } else if (sealed_) {
      data = SecureStore::ofDataDirectory().open(sealName(*this), *data, why);
    }
    if (!data) {
      setAside(record, "the waiting change", why);
      continue;
    }
    changes.push_back({record, std::move(*data)});
  }
  return changes;
}

void SharedFile::discardPending() const {
  for (const auto& record : recordsOf(file_)) {
    std::error_code ec;
    fs::remove(record, ec);
  }
}

std::optional<uint64_t> SharedFile::processStartTime(pid_t pid) {
  const auto fields = statFields(pid);
  if (!fields || fields->size() <= kStartTimeField) return std::nullopt;
  try {
    return std::stoull((*fields)[kStartTimeField]);
  } catch (...) {
    return std::nullopt;
  }
}

std::string SharedFile::describeHolder(const fs::path& lockFile) {
  std::string why;
  const int fd = openPlainFile(lockFile, O_RDONLY, 0, "lock", why);
  if (fd < 0) return "another program";
  const HolderRecord holder = readHolder(fd);
  ::close(fd);
  if (holder.pid <= 0 || holder.startTime == 0) return "another program";
  const auto fields = statFields(holder.pid);
  if (!fields || fields->size() <= kStartTimeField || (*fields)[kStartTimeField] != std::to_string(holder.startTime))
    return "another program";
  const bool stopped = (*fields)[kStateField] == "T" || (*fields)[kStateField] == "t";
  return "a copy of this program (process " + std::to_string(holder.pid) + (stopped ? ", stopped" : "") + ")";
}

namespace {
// Says once that the changes of `target`'s file wait for a lock another program holds.
void reportWait(Target& target) {
  if (target.waitReported) return;
  target.waitReported = true;
  reportOnce(lockProblem(*target.file, SharedFile::describeHolder(target.file->lockFile()) + " holds it"));
}
}  // namespace

void SharedFile::deliver() {
  Registry& r = registry();
  for (auto& [name, target] : r.targets) {
    if (!target.wait) continue;
    const int state = target.wait->state.load(std::memory_order_acquire);
    if (state == Wait::kWaiting) {
      // A short wait (another copy of the program in the middle of a change) is not worth a word.
      if (std::chrono::steady_clock::now() - target.waitingSince >= std::chrono::milliseconds(kLockWaitMs))
        reportWait(target);
      continue;
    }
    const auto wait = std::move(target.wait);
    target.wait.reset();
    if (state == Wait::kFailed) {
      reportOnce(lockProblem(*target.file, std::strerror(wait->err)));
      ::close(wait->fd);
      continue;
    }
    if (!isStillAt(wait->fd, target.file->lockFile())) {
      // The lock file was removed while this run waited: the lock is taken anew.
      ::close(wait->fd);
      attempt(target);
      continue;
    }
    if (foldHeld(target, wait->fd)) tellDone(target);
  }
}

void SharedFile::endRun() {
  deliver();
  for (auto& [name, target] : registry().targets)
    if (target.wait) reportWait(target);
}

}  // namespace flash::storage
