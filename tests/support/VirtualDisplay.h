#pragma once
// A virtual X display (Xvfb, without a window manager) for a test's
// lifetime, and environment variables set for a test's lifetime.
//
//   VirtualDisplay display;
//   if (std::string why = display.start(1280, 800); !why.empty()) SKIP_OR_FAIL(why);
//   ScopedEnv env("DISPLAY", display.name());
//
// Window tests are skipped where they cannot run, except where the
// environment variable CI is set: there they fail (scripts/setup-deps
// installs Xvfb).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace mossgate::testing {

// Skips outside CI, fails in it.
#define SKIP_OR_FAIL(why)                                          \
  do {                                                             \
    if (std::getenv("CI")) FAIL() << (why) << " (required in CI)"; \
    GTEST_SKIP() << (why);                                         \
  } while (0)

// A virtual X display on a display number Xvfb itself finds free (other
// tests may start theirs at the same moment).
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { stop(); }

  // "" when a display of width x height runs, else why not.
  std::string start(int width = 1280, int height = 800) {
    int ready[2];
    if (pipe(ready) != 0) return "no pipe";
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Quiet: it tells on stderr of each display number it finds taken.
      if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (pid_ < 0) {
      close(ready[0]);
      return "cannot start Xvfb";
    }
    // Xvfb writes its display number once it takes connections.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{ready[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[16];
      const ssize_t n = read(ready[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(ready[0]);
    if (number.find('\n') != std::string::npos) {
      name_ = ":" + number.substr(0, number.find('\n'));
      return "";
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed" : "Xvfb ended at once";
    }
    return "Xvfb did not come up";
  }
  void stop() {
    name_.clear();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // ":N" while it runs.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace mossgate::testing
