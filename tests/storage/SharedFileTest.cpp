// A file that programs sharing the data folder change together: a change
// made at once when its lock is free; kept beside the file and made once the
// lock is had when another program holds it; never lost when a copy of the
// program is stopped while it holds the lock, at any point of its change,
// whether this run goes on or ends first; lock files that are not plain files
// never written through; and who holds a lock told from what its file names.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/RuntimeLog.h"
#include "platform/storage/SharedFile.h"
#include "platform/storage/StorageFiles.h"
#include "tests/support/StorageTestSupport.h"

namespace {

using flash::storage::PendingChange;
using flash::storage::SharedFile;
using mossgate::testing::fileBytes;
using mossgate::testing::makeFreshDir;
namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Where a copy of the program stops while it holds the lock.
enum class Stop { None, BeforeReading, AfterReading, AfterWriting };

// The shared file of these tests: ids, one a line; a change adds one id.
// The fold stops this process (SIGSTOP) at `stop`, once.
SharedFile idList(const fs::path& file, Stop stop = Stop::None) {
  auto stopped = std::make_shared<bool>(false);
  auto stopAt = [stop, stopped](Stop here) {
    if (stop == here && !*stopped) {
      *stopped = true;
      ::raise(SIGSTOP);
    }
  };
  if (stop == Stop::BeforeReading) SharedFile::whileHeld = [stopAt](const SharedFile&) { stopAt(Stop::BeforeReading); };
  return SharedFile(file, [file, stopAt](const std::vector<PendingChange>& changes) {
    std::vector<std::string> ids = linesOf(file);
    stopAt(Stop::AfterReading);
    for (const auto& c : changes) {
      const std::string id(c.data.begin(), c.data.end());
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    std::string text;
    for (const auto& id : ids) text += id + "\n";
    flash::storage::writeFileAtomic(file, bytesOf(text));
    stopAt(Stop::AfterWriting);
  });
}

std::multiset<std::string> idsOf(const SharedFile& list) {
  // What waits first, then the file: as a reader reads them.
  std::multiset<std::string> ids;
  std::set<std::string> seen;
  for (const auto& c : list.pending()) seen.insert(std::string(c.data.begin(), c.data.end()));
  for (const auto& id : linesOf(list.file())) seen.insert(id);
  ids.insert(seen.begin(), seen.end());
  return ids;
}

// The changes waiting beside `file`, oldest first (not what was set aside).
std::vector<fs::path> records(const fs::path& file) {
  const std::string mark = file.filename().string() + ".pending-";
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(mark) && name.find_first_not_of("0123456789-", mark.size()) == std::string::npos)
      out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether another process finds `lockFile` locked.
bool lockedElsewhere(const fs::path& lockFile) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(lockFile.c_str(), O_RDWR);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child process running `body`, then ending (status 0 unless body says otherwise).
pid_t spawn(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(body());
  return child;
}

// Waits until `child` has stopped itself: false when it ended instead.
bool waitStopped(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

bool endsWell(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the frames' part of the shared files until `done` or 10 s of real time.
bool deliverUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    SharedFile::deliver();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SharedFile, AChangeIsMadeAtOnceWhenTheLockIsFree) {
  const fs::path dir = makeFreshDir("shared-free"), file = dir / "ids";
  const SharedFile list = idList(file);
  int done = 0;
  list.change(bytesOf("a"), [&done] { ++done; });
  list.change(bytesOf("b"), [&done] { ++done; });
  list.change(bytesOf("a"), [&done] { ++done; });
  EXPECT_EQ(linesOf(file), (std::vector<std::string>{"a", "b"})) << "each once";
  EXPECT_EQ(done, 3) << "told at once";
  EXPECT_TRUE(records(file).empty()) << "made in the file itself";
  EXPECT_FALSE(lockedElsewhere(list.lockFile())) << "and let go";
  // No one is named as its holder any more.
  EXPECT_EQ(fileBytes(list.lockFile()), std::vector<uint8_t>(12, 0));
  fs::remove_all(dir);
}

TEST(SharedFile, ACopyStoppedWhileItHoldsTheLockLosesNoChange) {
  struct Case {
    const char* what;
    Stop stop;
    bool thisRunEndsFirst;  // this run ends before the stopped copy goes on
  } cases[] = {
      {"stopped before reading the file", Stop::BeforeReading, false},
      {"stopped after reading the file", Stop::AfterReading, false},
      {"stopped after writing the file", Stop::AfterWriting, false},
      {"stopped after reading the file, this run ending first", Stop::AfterReading, true},
      {"stopped after writing the file, this run ending first", Stop::AfterWriting, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = makeFreshDir("shared-stop"), file = dir / "ids";
    flash::storage::writeFileAtomic(file, bytesOf("old\n"));
    // The other copy: its first change stops it while it holds the lock.
    const pid_t copy = spawn([&] {
      const SharedFile list = idList(file, c.stop);
      list.change(bytesOf("b1"));
      SharedFile::whileHeld = nullptr;
      bool made = false;
      list.change(bytesOf("b2"), [&made] { made = true; });
      return deliverUntil([&] { return made; }) ? 0 : 1;
    });
    ASSERT_TRUE(waitStopped(copy));
    ASSERT_TRUE(lockedElsewhere(SharedFile(file, {}).lockFile()));

    // This run changes the file meanwhile, without waiting for the lock: what
    // it found wrong, "" for nothing.
    const auto thisRun = [&]() -> std::string {
      const SharedFile list = idList(file);
      const auto started = std::chrono::steady_clock::now();
      list.change(bytesOf("a1"));
      list.change(bytesOf("a2"));
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) return "it waited";
      // Kept beside the file, read with it.
      const auto ids = idsOf(list);
      if (!ids.count("a1") || !ids.count("a2") || !ids.count("old")) return "the changes cannot be read";
      return "";
    };
    if (c.thisRunEndsFirst) {
      const pid_t run = spawn([&] { return thisRun().empty() ? 0 : 1; });
      ASSERT_TRUE(endsWell(run));
    } else {
      EXPECT_EQ(thisRun(), "");
    }
    ::kill(copy, SIGCONT);
    // The frames go on while the copy makes its changes and ends.
    int status = -1;
    bool ended = false;
    EXPECT_TRUE(deliverUntil([&] {
      if (!ended) ended = ::waitpid(copy, &status, WNOHANG) == copy;
      return ended && (c.thisRunEndsFirst || records(file).empty());
    }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy went on and made its changes";
    if (c.thisRunEndsFirst) {
      // The next start makes what the ended run left waiting (unless the copy made it meanwhile).
      idList(file).finish();
    }
    EXPECT_TRUE(records(file).empty()) << "everything was made in the file itself";
    std::vector<std::string> ids = linesOf(file);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "b1", "b2", "old"}));
    fs::remove_all(dir);
  }
}

TEST(SharedFile, ALockFileThatIsNotAPlainFileIsNeverWrittenThrough) {
  for (const auto& c : mossgate::testing::notPlainFiles("lock")) {
    SCOPED_TRACE(c.what);
    const fs::path dir = makeFreshDir("shared-link"), outside = dir / "outside.txt", file = dir / "data" / "ids";
    fs::create_directories(file.parent_path());
    std::ofstream(outside) << "keep";
    const SharedFile list = idList(file);
    c.make(list.lockFile(), outside);
    const uint64_t logged = flash::runtime::RuntimeLog::last();
    list.change(bytesOf("a"));
    list.change(bytesOf("b"));
    EXPECT_EQ(mossgate::testing::fileBytes(outside), bytesOf("keep")) << "the target is untouched";
    EXPECT_FALSE(fs::exists(dir / "none")) << "nothing is made where a link points";
    std::vector<std::string> said;
    for (const auto& line : flash::runtime::RuntimeLog::since(logged)) said.push_back(line.text);
    EXPECT_EQ(said, std::vector<std::string>{"mossgate: cannot lock " + list.lockFile().string() + ": " + c.reason +
                                             " (changes of " + file.string() +
                                             " wait beside it and are made once the lock is had)"})
        << "said once";
    // The changes wait, read with the file, until the lock can be had.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(idsOf(list), (std::multiset<std::string>{"a", "b"}));
    fs::remove(list.lockFile());
    list.finish();
    EXPECT_EQ(linesOf(file), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(records(file).empty());
    fs::remove_all(dir);
  }
}

TEST(SharedFile, WhoHoldsALockIsToldFromWhatItsFileNames) {
  const fs::path dir = makeFreshDir("shared-holder"), file = dir / "ids";
  const fs::path lockFile = SharedFile(file, {}).lockFile();
  const auto name = [&lockFile](int32_t pid, std::optional<uint64_t> start) {
    std::vector<uint8_t> bytes(4 + (start ? 8 : 0));
    std::memcpy(bytes.data(), &pid, 4);
    if (start) std::memcpy(bytes.data() + 4, &*start, 8);
    mossgate::testing::writeBytes(lockFile, bytes);
  };
  pid_t ended = ::fork();
  if (ended == 0) std::_Exit(0);
  const auto endedStart = SharedFile::processStartTime(ended);
  ::waitpid(ended, nullptr, 0);
  ASSERT_TRUE(SharedFile::processStartTime(1)) << "pid 1 is always there";
  struct Case {
    const char* what;
    std::function<void()> write;
  } others[] = {
      {"nothing", [&] { mossgate::testing::writeBytes(lockFile, {}); }},
      {"no one (let go)", [&] { name(0, 0); }},
      {"a live process, in an older copy's 4 bytes", [&] { name(1, std::nullopt); }},
      {"a live process with another start time (its pid given again)",
       [&] { name(1, *SharedFile::processStartTime(1) + 1); }},
      {"a process that has ended", [&] { name(ended, endedStart.value_or(1)); }},
  };
  for (const auto& c : others) {
    c.write();
    EXPECT_EQ(SharedFile::describeHolder(lockFile), "another program") << c.what;
  }
  // A copy of the program holding it, stopped there, then going on.
  const pid_t copy = spawn([&] {
    idList(file, Stop::BeforeReading).change(bytesOf("b"));
    return 0;
  });
  ASSERT_TRUE(waitStopped(copy));
  EXPECT_EQ(SharedFile::describeHolder(lockFile),
            "a copy of this program (process " + std::to_string(copy) + ", stopped)");
  ::kill(copy, SIGCONT);
  EXPECT_TRUE(endsWell(copy));
  EXPECT_EQ(SharedFile::describeHolder(lockFile), "another program") << "let go";
  fs::remove_all(dir);
}

TEST(SharedFile, ChangesOfASealedFileWaitSealedAndOneThatDoesNotOpenIsSetAside) {
  const fs::path dir = makeFreshDir("shared-sealed"), file = dir / "locks" / "list";
  fs::create_directories(file.parent_path());
  flash::storage::DataDirectory::set(dir);
  std::vector<std::string> made;
  const SharedFile list(file, [&made](const std::vector<PendingChange>& changes) {
    for (const auto& c : changes) made.emplace_back(c.data.begin(), c.data.end());
  }, true);
  {
    mossgate::testing::LockHolder holder({list.lockFile()});
    ASSERT_TRUE(holder.held());
    list.change(bytesOf("secret-one"));
    list.change(bytesOf("secret-two"));
    const auto waiting = records(file);
    ASSERT_EQ(waiting.size(), 2u);
    for (const auto& r : waiting) {
      const auto bytes = fileBytes(r);
      EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("secret"), std::end("secret") - 1), bytes.end())
          << "sealed: " << r;
    }
    // One of them is damaged on disk.
    auto damaged = fileBytes(waiting[1]);
    damaged.back() ^= 1;
    mossgate::testing::writeBytes(waiting[1], damaged);
    const uint64_t logged = flash::runtime::RuntimeLog::last();
    const auto pending = list.pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(std::string(pending[0].data.begin(), pending[0].data.end()), "secret-one");
    bool reported = false;
    for (const auto& line : flash::runtime::RuntimeLog::since(logged))
      reported |= line.text.find("the waiting change " + waiting[1].string()) != std::string::npos &&
                  line.text.find("it is kept as " + waiting[1].string() + ".bad-") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(holder.release());
  }
  EXPECT_TRUE(deliverUntil([&] { return !made.empty(); }));
  EXPECT_EQ(made, std::vector<std::string>{"secret-one"});
  EXPECT_TRUE(records(file).empty());
  flash::storage::DataDirectory::reset();
  fs::remove_all(dir);
}

}  // namespace
