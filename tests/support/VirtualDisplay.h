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

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace mossgate::testing {

// Skips outside CI, fails in it.
#define SKIP_OR_FAIL(why)                                          \
  do {                                                             \
    if (std::getenv("CI")) FAIL() << (why) << " (required in CI)"; \
    GTEST_SKIP() << (why);                                         \
  } while (0)

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { stop(); }

  // "" when a display of width x height runs, else why not.
  std::string start(int width = 1280, int height = 800) {
    for (int n = 90; n <= 140 && name_.empty(); ++n) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
          std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
        continue;
      name_ = ":" + std::to_string(n);
      socket_ = "/tmp/.X11-unix/X" + std::to_string(n);
    }
    if (name_.empty()) return "no free display number";
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return "cannot start Xvfb";
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed" : "Xvfb ended at once";
      }
      if (std::filesystem::exists(socket_)) return "";
      usleep(50000);
    }
    return "Xvfb did not come up";
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_, socket_;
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
