#pragma once
// Small helpers for tests of what the program keeps on disk: fresh folders,
// file contents, stderr lines, and running a scenario where file permissions
// hold even when the tests run as root.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mossgate::testing {

// A new, empty folder under the temporary folder (not created: see makeFreshDir).
inline std::filesystem::path freshPath(const std::string& tag) {
  static std::atomic<int> counter{0};
  auto d = std::filesystem::temp_directory_path() /
           ("mossgate-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(d);
  return d;
}

inline std::filesystem::path makeFreshDir(const std::string& tag) {
  auto d = freshPath(tag);
  std::filesystem::create_directories(d);
  return d;
}

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What may stand in the place of a file that is never written through
// (a log, a lock file): `make` puts it at `place`, where a link leads to
// `outside` (a file that must stay as it is) or to a missing file beside it,
// "none"; `reason` is what is said of it, for a file that is a `kind`.
struct NotAPlainFile {
  const char* what;
  std::function<void(const std::filesystem::path& place, const std::filesystem::path& outside)> make;
  std::string reason;
};
inline std::vector<NotAPlainFile> notPlainFiles(const std::string& kind) {
  const std::string link = "it is a symbolic link, which a " + kind + " does not follow";
  return {
      {"a symbolic link to a file outside",
       [](const std::filesystem::path& place, const std::filesystem::path& outside) {
         std::filesystem::create_symlink(outside, place);
       },
       link},
      {"a dangling symbolic link",
       [](const std::filesystem::path& place, const std::filesystem::path& outside) {
         std::filesystem::create_symlink(outside.parent_path() / "none", place);
       },
       link},
      {"a pipe",
       [](const std::filesystem::path& place, const std::filesystem::path&) { ::mkfifo(place.c_str(), 0600); },
       "it is not a plain file"},
      {"a folder",
       [](const std::filesystem::path& place, const std::filesystem::path&) {
         std::filesystem::create_directory(place);
       },
       "Is a directory"},
  };
}

// Runs body(0) … body(count - 1) at once, each in a child process of its
// own, and waits for them all: true when every one ran through (exit status 0).
inline bool runInChildProcesses(int count, const std::function<void(int)>& body) {
  std::vector<pid_t> children;
  bool ranThrough = true;
  for (int i = 0; i < count; ++i) {
    const pid_t child = ::fork();
    if (child < 0) {
      ranThrough = false;
      break;
    }
    if (child == 0) {
      body(i);
      std::_Exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ranThrough = false;
  }
  return ranThrough;
}

// Runs `scenario` where file permissions are enforced: here when this process
// is not root, else in a child process that gives root up (user and group
// 65534) first; whatever the scenario writes on stderr goes where this
// process's stderr goes. The scenario returns what it found wrong ("" for
// nothing); nothing comes back when root cannot be given up.
inline std::optional<std::string> runWherePermissionsHold(const std::function<std::string()>& scenario) {
  auto guarded = [&scenario]() -> std::string {
    try {
      return scenario();
    } catch (const std::exception& e) {
      return std::string("the scenario threw: ") + e.what();
    }
  };
  if (::geteuid() != 0) return guarded();
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    const std::string result = dropped ? "=" + guarded() : "!";
    size_t done = 0;
    while (done < result.size()) {
      ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || result.empty()) return "the unprivileged run ended abnormally";
  if (result == "!") return std::nullopt;
  return result.substr(1);
}

// Another program holding advisory locks (flock) on `files` (made when
// missing) until release(), or for `mostMs` at most, after which it lets them
// go by itself.
class LockHolder {
 public:
  explicit LockHolder(const std::vector<std::filesystem::path>& files, int mostMs = 10000) {
    // The release goes through a socket, whose sender is not killed when the other program is gone.
    if (::pipe(ready_) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
      }
      const char held = 1;
      if (::write(ready_[1], &held, 1) != 1) ::_exit(2);
      pollfd release{release_[0], POLLIN, 0};
      ::_exit(::poll(&release, 1, mostMs) == 1 ? 0 : 3);
    }
    // Only the child writes "held" and reads "release": an end it has not
    // written to reads as the end of the pipe when it is gone.
    ::close(ready_[1]);
    ::close(release_[0]);
    ready_[1] = release_[0] = -1;
    char held = 0;
    held_ = pid_ > 0 && ::read(ready_[0], &held, 1) == 1;
  }
  ~LockHolder() {
    release();
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool held() const { return held_; }
  // Lets the locks go: true when it held them until now, not let go on its own before.
  bool release() {
    if (pid_ <= 0) return false;
    const char go = 1;
    [[maybe_unused]] const auto sent = ::send(release_[1], &go, 1, MSG_NOSIGNAL);
    int status = 0;
    const bool waited = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace mossgate::testing
