#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/storage/StorageFiles.h"
#include "tests/support/StorageTestSupport.h"

using namespace flash::storage;
using mossgate::testing::fileBytes;
using mossgate::testing::freshPath;
using mossgate::testing::lines;
using mossgate::testing::makeFreshDir;
using mossgate::testing::runWherePermissionsHold;
namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& p) {
  auto b = fileBytes(p);
  return {b.begin(), b.end()};
}

void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// The id of a process that has ended.
pid_t endedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(TemporaryFiles, ThoseOfKilledWritesAreSweptEverythingElseStays) {
  auto dir = makeFreshDir("sweep");
  const std::string dead = std::to_string(endedProcess()), self = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {"value.bin.tmp." + dead + ".12345", true},
      {"documents/TVR2014/TVR2014_k.tmp." + dead + ".1", true},
      {"encrypted/items/ab.bin.tmp." + dead + ".4294967295", true},
      {"mine.tmp." + self + ".7", false},  // a writer of this very process
      {"notes.tmp.txt", false},
      {"a.tmp.12x.3", false},
      {".tmp." + dead + ".2", false},
      {"a.tmp." + dead + ".2.bak", false},
      {"a.tmp." + dead + ".", false},
      {"a.tmp.." + dead, false},
      {"a.TMP." + dead + ".2", false},
      {"a.bad-20260101T000000Z", false},
  };
  for (const auto& c : cases) writeText(dir / c.name, "x");
  fs::create_directories(dir / ("folder.tmp." + dead + ".3"));
  // The very names writeFileAtomic uses, left by a writer that is gone.
  pid_t writer = fork();
  if (writer == 0) {
    std::ofstream(temporaryFileFor(dir / "documents" / "real.bin")) << "half";
    _exit(0);
  }
  waitpid(writer, nullptr, 0);

  EXPECT_EQ(sweepTemporaryFiles(dir), 4u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ("folder.tmp." + dead + ".3")));
  for (auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind("real.bin", 0), std::string::npos) << e.path();
  EXPECT_EQ(sweepTemporaryFiles(dir / "missing"), 0u);
  fs::remove_all(dir);
}

TEST(DataDirectory, OneWarningAtStartWhenItCannotBeWrittenAndEachFailedWriteReportedOnce) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& base)> make;  // the data folder
    const char* reason;                                  // "" when it can be written
    bool needsPermissions;
  } cases[] = {
      {"writable", [](const fs::path& base) { return base / "data"; }, "", false},
      {"a file in its place",
       [](const fs::path& base) {
         writeText(base / "data", "a file");
         return base / "data";
       },
       "it is not a folder", false},
      {"a file above it",
       [](const fs::path& base) {
         writeText(base / "file", "a file");
         return base / "file" / "data";
       },
       "Not a directory", false},
      {"read-only",
       [](const fs::path& base) {
         fs::create_directories(base / "data");
         fs::permissions(base / "data", fs::perms::owner_read | fs::perms::owner_exec);
         return base / "data";
       },
       "Permission denied", true},
  };
  for (const auto& c : cases) {
    const fs::path base = freshPath("datadir");
    fs::path data;
    bool prepared[2] = {};
    ::testing::internal::CaptureStderr();
    auto scenario = [&] {
      fs::create_directories(base);
      data = c.make(base);
      DataDirectory::set(data);
      prepared[0] = DataDirectory::prepare();
      prepared[1] = DataDirectory::prepare();
      for (int i = 0; i < 2; ++i) {
        try {
          writeFileAtomic(data / "documents" / "k", {1, 2, 3});
        } catch (const WriteError&) {
        }
        try {
          appendJsonLine(data / "log.jsonl", "{}");
        } catch (const WriteError&) {
        }
      }
      std::string wrong = prepared[0] == prepared[1] ? "" : "prepare() changed its mind";
      std::error_code ec;
      fs::permissions(base / "data", fs::perms::owner_all, ec);
      return wrong;
    };
    auto wrong = c.needsPermissions ? runWherePermissionsHold(scenario) : scenario();
    const auto reported = lines(::testing::internal::GetCapturedStderr());
    const bool made = fs::is_directory(data);
    DataDirectory::reset();
    fs::remove_all(base);
    if (!wrong) {
      ADD_FAILURE() << c.what << ": root could not be given up to try it";
      continue;
    }
    EXPECT_EQ(*wrong, "") << c.what;
    if (!*c.reason) {
      EXPECT_TRUE(prepared[0]) << c.what;
      EXPECT_TRUE(reported.empty()) << c.what << ": " << ::testing::PrintToString(reported);
      EXPECT_TRUE(made) << c.what;
      continue;
    }
    const std::string folder = (c.needsPermissions ? base / "data" : data).string();
    ASSERT_EQ(reported.size(), 3u) << c.what << ": " << ::testing::PrintToString(reported);
    EXPECT_EQ(reported[0], "mossgate: the data directory " + folder + " cannot be written (" + c.reason +
                               "): nothing will be saved");
    EXPECT_EQ(reported[1].rfind("mossgate: cannot write " + folder + "/documents/k: ", 0), 0u) << reported[1];
    EXPECT_EQ(reported[2].rfind("mossgate: cannot write " + folder + "/log.jsonl: ", 0), 0u) << reported[2];
  }
}

TEST(JsonLines, ARecordCutByAKillIsFollowedOnANewLine) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file yet
    const char* after;
  } cases[] = {
      {"no file", nullptr, "{\"n\":2}\n"},
      {"an empty file", "", "{\"n\":2}\n"},
      {"a complete record", "{\"n\":1}\n", "{\"n\":1}\n{\"n\":2}\n"},
      {"a cut record", "{\"n\":1}\n{\"n\":1", "{\"n\":1}\n{\"n\":1\n{\"n\":2}\n"},
      {"a cut record of one character", "{", "{\n{\"n\":2}\n"},
  };
  for (const auto& c : cases) {
    auto dir = freshPath("jsonl");
    const fs::path log = dir / "logs" / "a.jsonl";
    if (c.before) writeText(log, c.before);
    appendJsonLine(log, "{\"n\":2}");
    EXPECT_EQ(text(log), c.after) << c.what;
    fs::remove_all(dir);
  }
  EXPECT_THROW(appendJsonLine(freshPath("jsonl") / "a.jsonl", "{}\n{}"), std::invalid_argument);
}

TEST(JsonLines, RecordsOfConcurrentWritersNeverMix) {
  auto dir = makeFreshDir("jsonl-mix");
  const fs::path log = dir / "a.jsonl";
  const int writers = 4, records = 150;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int r = 0; r < records; ++r)
        appendJsonLine(
            log,
            nlohmann::json{{"w", w}, {"r", r}, {"pad", std::string(3000 + 977 * r % 5000, static_cast<char>('a' + w))}}
                .dump());
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::pair<int, int>> seen;
  for (const auto& line : lines(text(log))) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << "a mixed line: " << line.substr(0, 80);
    seen.insert({record["w"].get<int>(), record["r"].get<int>()});
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(writers * records));
  fs::remove_all(dir);
}

// Runs the program headless for a few frames on `dataDir`: its exit status and stderr lines.
std::pair<int, std::vector<std::string>> runProgram(const fs::path& dataDir) {
  const std::string command = std::string("\"") + MOSSGATE_BINARY + "\" --headless --frames 60 --data-dir \"" +
                              dataDir.string() + "\" 2>&1 >/dev/null";
  std::string err;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, {}};
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) err.append(buffer, n);
  const int raw = ::pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, lines(err)};
}

TEST(MossgateBinary, StartsOnADamagedDataFolderWithoutLosingAnything) {
  auto dir = makeFreshDir("binary-data");
  const std::string dead = std::to_string(endedProcess());
  const std::vector<fs::path> leftovers = {dir / ("analytics.jsonl.tmp." + dead + ".5"),
                                           dir / "documents" / "TVR2014" / ("TVR2014_x.tmp." + dead + ".6")};
  for (const auto& t : leftovers) writeText(t, "half a write");
  writeText(dir / "analytics.jsonl", "{\"seq\":1,\"time\":1,\"tra");
  writeText(dir / "encrypted" / "store.key", "");
  const std::string junkItem = std::string(64, 'a') + ".bin";
  writeText(dir / "encrypted" / "items" / junkItem, "MGS1 and the rest of a value");

  auto [status, reported] = runProgram(dir);
  EXPECT_EQ(status, 0);
  for (const auto& t : leftovers) EXPECT_FALSE(fs::exists(t)) << t;
  ASSERT_EQ(reported.size(), 1u) << ::testing::PrintToString(reported);
  EXPECT_EQ(
      reported[0].rfind(
          "mossgate: the store key " + (dir / "encrypted" / "store.key").string() + " cannot be used (it is empty)", 0),
      0u)
      << reported[0];
  EXPECT_NE(reported[0].find("the 1 item it locked"), std::string::npos) << reported[0];
  int keptKeys = 0, keptItems = 0;
  for (auto& e : fs::directory_iterator(dir / "encrypted"))
    if (e.path().filename().string().rfind("store.key.bad-", 0) == 0 && fs::file_size(e.path()) == 0) ++keptKeys;
  for (auto& e : fs::directory_iterator(dir / "encrypted" / "items"))
    if (e.path().filename().string().rfind(junkItem + ".bad-", 0) == 0 &&
        text(e.path()) == "MGS1 and the rest of a value")
      ++keptItems;
  EXPECT_EQ(keptKeys, 1);
  EXPECT_EQ(keptItems, 1);
  const auto log = lines(text(dir / "analytics.jsonl"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "{\"seq\":1,\"time\":1,\"tra");
  for (size_t i = 1; i < log.size(); ++i)
    EXPECT_FALSE(nlohmann::json::parse(log[i], nullptr, false).is_discarded()) << log[i];
  fs::remove_all(dir);
}

TEST(MossgateBinary, SaysOnceThatItsDataFolderCannotBeWritten) {
  auto base = makeFreshDir("binary-file");
  const fs::path data = base / "data";
  writeText(data, "not a folder");
  auto [status, reported] = runProgram(data);
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0], "mossgate: the data directory " + data.string() +
                             " cannot be written (it is not a folder): nothing will be saved");
  EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()).size(), reported.size())
      << ::testing::PrintToString(reported);
  for (size_t i = 1; i < reported.size(); ++i)
    EXPECT_EQ(reported[i].rfind("mossgate: cannot write " + data.string() + "/", 0), 0u) << reported[i];
  EXPECT_EQ(text(data), "not a folder");
  fs::remove_all(base);
}

}  // namespace
