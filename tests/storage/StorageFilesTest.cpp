/*
 * Checks the storage functions on real files: the sweep of leftover temporary files, the reports
 * about a data folder that cannot be written, the JSON-lines log with its limits, and the whole
 * program started on damaged or unusable folders. A test sets up files in a folder of its own,
 * makes the calls, then reads back what is on disk and, where reports matter, what went to stderr.
 * The data folder is set through static calls, so that test resets it after each case. Child
 * processes play the writers that have died or that write at the same time.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // when the function returns. An existing file is replaced.
  std::ofstream(p, std::ios::binary) << s;
}

// The id of a process that has ended.
pid_t endedProcess() {
  pid_t child = fork();
  // _exit skips the exit handlers and buffers inherited from the test process, which would
  // otherwise run or be flushed twice.
  if (child == 0) _exit(0);
  // Collecting the child matters: until then it stays a zombie and its id still counts as an
  // existing process.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(TemporaryFiles, ThoseOfKilledWritesAreSweptEverythingElseStays) {
  auto dir = makeFreshDir("sweep");
  const std::string dead = std::to_string(endedProcess()), self = std::to_string(::getpid());
  struct Case {
    std::string name;
    // Only a nonempty name followed by ".tmp.", the id of a process that is gone, "." and a number
    // is to go; the false rows each break one part of that.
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
  // The name fits the pattern exactly, but it is a folder, and the sweep takes files only.
  fs::create_directories(dir / ("folder.tmp." + dead + ".3"));
  // The very names writeFileAtomic uses, left by a writer that is gone.
  pid_t writer = fork();
  // The name is asked for inside the child, so that it is made by a process that has ended when
  // the sweep runs. The folder "documents" is already there from the table's second row; the
  // stream would not create it.
  if (writer == 0) {
    std::ofstream(temporaryFileFor(dir / "documents" / "real.bin")) << "half";
    _exit(0);
  }
  waitpid(writer, nullptr, 0);

  // Three rows of the table marked true, plus the file the child left.
  EXPECT_EQ(sweepTemporaryFiles(dir), 4u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ("folder.tmp." + dead + ".3")));
  for (auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().rfind("real.bin", 0), std::string::npos) << e.path();
  // A folder that does not exist counts as nothing to sweep, not as an error.
  EXPECT_EQ(sweepTemporaryFiles(dir / "missing"), 0u);
  fs::remove_all(dir);
}

TEST(DataDirectory, OneWarningAtStartWhenItCannotBeWrittenAndEachFailedWriteReportedOnce) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& base)> make;  // the data folder
    const char* reason;                                  // "" when it can be written
    // Root passes over permission bits, so such a case proves something only when run without
    // root's rights.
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
    // Makes the base folder itself, so that it belongs to the user the scenario runs as. What it
    // finds wrong is returned as text, "" for nothing.
    auto scenario = [&] {
      fs::create_directories(base);
      data = c.make(base);
      DataDirectory::set(data);
      prepared[0] = DataDirectory::prepare();
      prepared[1] = DataDirectory::prepare();
      // Each write is tried twice, so that a report repeated for the same file would show as an
      // extra line.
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
      // Gives the owner's rights back before the cleanup. The error code is needed because base /
      // "data" does not exist in the case of a file above it, and the throwing form would leave
      // the scenario there.
      fs::permissions(base / "data", fs::perms::owner_all, ec);
      return wrong;
    };
    auto wrong = c.needsPermissions ? runWherePermissionsHold(scenario) : scenario();
    // Taken before any check or continue: gtest allows one stderr capture at a time, so the next
    // case could not start its own while this one is open.
    const auto reported = lines(::testing::internal::GetCapturedStderr());
    const bool made = fs::is_directory(data);
    // Reset and removal come before the checks, since an ASSERT that fails returns from the test
    // at once.
    DataDirectory::reset();
    fs::remove_all(base);
    // No value means the scenario could not be run without root, which is different from "", a run
    // that found nothing wrong.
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
    // For the permission case the path is built again from base, so the check does not rely on the
    // scenario having set data in this process.
    const std::string folder = (c.needsPermissions ? base / "data" : data).string();
    // One line from the two prepare() calls and one for each of the two files, though each was
    // tried twice.
    ASSERT_EQ(reported.size(), 3u) << c.what << ": " << ::testing::PrintToString(reported);
    EXPECT_EQ(reported[0], "mossgate: the data directory " + folder + " cannot be written (" + c.reason +
                               "): nothing will be saved");
    // Only the start is compared, as the reason that follows depends on the case.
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
    // With no earlier text even the folder "logs" is missing, so the append has to create it.
    if (c.before) writeText(log, c.before);
    appendJsonLine(log, "{\"n\":2}");
    EXPECT_EQ(text(log), c.after) << c.what;
    fs::remove_all(dir);
  }
  // A line break inside a record would make two lines of it, so it is refused as a wrong argument,
  // not reported as a failed write.
  EXPECT_THROW(appendJsonLine(freshPath("jsonl") / "a.jsonl", "{}\n{}"), std::invalid_argument);
}

TEST(JsonLines, RecordsOfConcurrentWritersNeverMix) {
  auto dir = makeFreshDir("jsonl-mix");
  const fs::path log = dir / "a.jsonl";
  const int writers = 4, records = 150;
  EXPECT_TRUE(mossgate::testing::runInChildProcesses(writers, [&](int w) {
    // The remainder is taken before the sum, so pads run from 3000 to at most 7999 bytes: r = 6
    // gives 5862 % 5000 = 862, hence 3862. The raised value limit keeps them whole, and 600 such
    // records stay under 5 MB, below the size at which the log rolls over.
    for (int r = 0; r < records; ++r)
      appendJsonLine(
          log,
          nlohmann::json{{"w", w}, {"r", r}, {"pad", std::string(3000 + 977 * r % 5000, static_cast<char>('a' + w))}}
              .dump(),
          JsonLogLimits{.maxValueBytes = 1u << 20});
  }));
  // Writer and number together name a record, so 4 * 150 = 600 different pairs mean that none was
  // lost.
  std::set<std::pair<int, int>> seen;
  for (const auto& line : lines(text(log))) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << "a mixed line: " << line.substr(0, 80);
    seen.insert({record["w"].get<int>(), record["r"].get<int>()});
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(writers * records));
  fs::remove_all(dir);
}

// Every value below the record's own fields: its JSON text is at most `max`.
void expectValuesWithin(const nlohmann::ordered_json& j, size_t max, bool isRecord, const std::string& what) {
  // The record as a whole may be longer than the limit; it is the values in it that are bounded, a
  // nested array or object counting with everything inside it. Invalid UTF-8 is replaced, as
  // dump() would otherwise throw.
  if (!isRecord) {
    EXPECT_LE(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).size(), max) << what;
  }
  if (j.is_structured())
    for (const auto& member : j) expectValuesWithin(member, max, false, what);
}

TEST(JsonLines, LongValuesAreCutAndMarkedWithinTheLimit) {
  constexpr size_t kMax = 256;
  std::string accents;
  // Two bytes a character, 1200 in all: a cut in the middle of one would leave broken UTF-8.
  for (int i = 0; i < 600; ++i) accents += "\xC3\xA9";
  nlohmann::ordered_json many = nlohmann::ordered_json::array();
  for (int i = 0; i < 1000; ++i) many.push_back(i);
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  for (int i = 0; i < 300; ++i) members["k" + std::to_string(i)] = i;
  struct Case {
    const char* what;
    std::string record;
    // Sizes in the marks are those of the value itself: 1000 quotes take 2000 bytes once escaped,
    // yet the mark says 1000, and the cut must not part a backslash from its quote.
    std::string expected;  // a part of the line as logged
  } cases[] = {
      {"a short record", R"({"b":1,"a":"x"})", R"({"b":1,"a":"x"})"},
      {"a long text", nlohmann::ordered_json{{"z", std::string(1000, 'x')}, {"a", 1}}.dump(),
       "\xE2\x80\xA6[cut from 1000 bytes]\",\"a\":1}"},
      {"a text of two-byte characters", nlohmann::ordered_json{{"t", accents}}.dump(),
       "\xC3\xA9\xE2\x80\xA6[cut from 1200 bytes]"},
      {"a text of escapes", nlohmann::ordered_json{{"q", std::string(1000, '"')}}.dump(),
       "\\\"\xE2\x80\xA6[cut from 1000 bytes]"},
      {"a long array", nlohmann::ordered_json{{"args", nlohmann::ordered_json::array({many})}}.dump(),
       " of 1000 items]\"]]}"},
      {"a large object", nlohmann::ordered_json{{"d", members}}.dump(), " of 300 members]\"}}"},
      {"a record of text", std::string(1000, 't'), "t\xE2\x80\xA6[cut from 1000 bytes]"},
  };
  for (const auto& c : cases) {
    const std::string logged = cutJsonLine(c.record, kMax);
    EXPECT_NE(logged.find(c.expected), std::string::npos) << c.what << ": " << logged;
    // Cutting a line that is already cut changes nothing, so a mark is not itself cut or counted
    // again.
    EXPECT_EQ(cutJsonLine(logged, kMax), logged) << c.what << ": cut twice";
    // A record that is not a JSON object has no fields to cut one by one, so the limit holds for
    // the whole line.
    if (c.record.front() != '{') {
      EXPECT_LE(logged.size(), kMax) << c.what;
      continue;
    }
    // Valid JSON and valid UTF-8 (the parser refuses broken sequences).
    auto doc = nlohmann::ordered_json::parse(logged, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << c.what << ": " << logged;
    expectValuesWithin(doc, kMax, true, c.what);
  }
  // What is kept of a cut array or object is its head, in order.
  auto array = nlohmann::ordered_json::parse(cutJsonLine(nlohmann::ordered_json{{"a", many}}.dump(), kMax))["a"];
  ASSERT_GT(array.size(), 2u);
  // Stops before the last element, which is the mark and not a number.
  for (size_t i = 0; i + 1 < array.size(); ++i) EXPECT_EQ(array[i], i);
  // The mark counts what was left out: an array of 61 elements holds 60 numbers and the mark,
  // which then says 940 of 1000.
  EXPECT_EQ(array.back(), "\xE2\x80\xA6[cut: " + std::to_string(1000 - (array.size() - 1)) + " of 1000 items]");
}

TEST(JsonLines, TheLogKeepsNoPasswordAndCutsValuesAt1KB) {
  auto dir = makeFreshDir("jsonl-cut");
  const fs::path log = dir / "extensions.jsonl";
  appendJsonLine(log, nlohmann::json{{"url", "http://user:pw@127.0.0.1/ad.json"}, {"descriptor", std::string(100000, 'd')}}
                          .dump());
  const auto written = lines(text(log));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].find("pw@"), std::string::npos) << written[0];
  auto record = nlohmann::json::parse(written[0]);
  EXPECT_EQ(record["url"], "http://***@127.0.0.1/ad.json");
  const std::string descriptor = record["descriptor"];
  // The limit applies to the JSON text, so the two quotes count. With 26 bytes of mark, at most
  // 1024 - 2 - 26 = 996 letters remain; the lower bound below shows that the room is used.
  EXPECT_LE(descriptor.size() + 2, 1024u);
  EXPECT_GT(descriptor.size(), 900u);
  const std::string mark = "\xE2\x80\xA6[cut from 100000 bytes]";
  ASSERT_GT(descriptor.size(), mark.size());
  EXPECT_EQ(descriptor.substr(descriptor.size() - mark.size()), mark);
  EXPECT_EQ(descriptor.find_first_not_of('d'), descriptor.size() - mark.size());
  fs::remove_all(dir);
}

TEST(JsonLines, TheLogRollsOverKeepingOneOlderFile) {
  auto dir = makeFreshDir("jsonl-roll");
  const fs::path log = dir / "a.jsonl", older = dir / "a.jsonl.1";
  // A record here takes 77 or 78 bytes with its newline, so three fit in 300 bytes and a fourth
  // does not.
  const JsonLogLimits limits{.maxValueBytes = 1024, .maxFileBytes = 300};
  auto numbers = [](const fs::path& file) {
    std::vector<int> out;
    for (const auto& line : lines(text(file))) out.push_back(nlohmann::json::parse(line)["n"].get<int>());
    return out;
  };
  for (int n = 0; n < 20; ++n) {
    appendJsonLine(log, nlohmann::json{{"n", n}, {"pad", std::string(60, 'p')}}.dump(), limits);
    EXPECT_LE(fs::file_size(log), limits.maxFileBytes) << n;
  }
  ASSERT_TRUE(fs::exists(older));
  EXPECT_FALSE(fs::exists(dir / "a.jsonl.2"));
  // The older file and the log hold the latest records, in order, none lost between them.
  std::vector<int> kept = numbers(older), current = numbers(log);
  EXPECT_FALSE(current.empty());
  kept.insert(kept.end(), current.begin(), current.end());
  // One more than a single file can hold, so the records must come from both.
  ASSERT_GE(kept.size(), 4u);
  EXPECT_EQ(kept.back(), 19);
  // Also compares the last record of the older file with the first of the log, where a roll-over
  // could drop one.
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i], kept[i - 1] + 1) << ::testing::PrintToString(kept);

  // The default bound: 10 MB.
  fs::remove(older);
  writeText(log, "");
  // Grows the file with zero bytes to 100 below the bound. The first record needs 8 bytes, or 9
  // with a newline before it, and fits; the second needs 111 and must start a new file.
  fs::resize_file(log, (10u << 20) - 100);
  appendJsonLine(log, "{\"n\":1}");
  EXPECT_FALSE(fs::exists(older)) << "rolled over below 10 MB";
  appendJsonLine(log, std::string("{\"pad\":\"") + std::string(100, 'p') + "\"}");
  ASSERT_TRUE(fs::exists(older));
  // Larger than it was set to, so the first small record went into the file that was then moved
  // aside.
  EXPECT_GT(fs::file_size(older), (10u << 20) - 100);
  EXPECT_EQ(lines(text(log)).size(), 1u);
  fs::remove_all(dir);
}

TEST(JsonLines, NothingButAPlainFileInTheLogsPlaceIsWritten) {
  for (const auto& c : mossgate::testing::notPlainFiles("log")) {
    auto dir = makeFreshDir("jsonl-link");
    const fs::path outside = dir / "outside.txt", log = dir / "data" / "a.jsonl";
    writeText(outside, "keep");
    fs::create_directories(log.parent_path());
    c.make(log, outside);
    ::testing::internal::CaptureStderr();
    // Both attempts must throw, while the single line expected below shows that only the first is
    // reported.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(appendJsonLine(log, "{\"n\":1}"), WriteError) << c.what;
    const auto reported = lines(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(reported, std::vector<std::string>{"mossgate: cannot write " + log.string() + ": " + c.reason})
        << c.what;
    EXPECT_EQ(text(outside), "keep") << c.what;
    EXPECT_FALSE(fs::exists(dir / "none")) << c.what;
    fs::remove_all(dir);
  }
}

// Runs the program headless for a few frames on `dataDir`: its exit status and stderr lines.
std::pair<int, std::vector<std::string>> runProgram(const fs::path& dataDir) {
  // The order of the redirections matters: stderr goes to the pipe first, and only then is stdout
  // dropped. The other way round both would be lost.
  const std::string command = std::string("\"") + MOSSGATE_BINARY + "\" --headless --frames 60 --data-dir \"" +
                              dataDir.string() + "\" 2>&1 >/dev/null";
  std::string err;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, {}};
  char buffer[4096];
  // Reads to the end before pclose(), so the program cannot block on a full pipe while it is being
  // waited for.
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
  // Cut in the middle of a record and without a newline, so the run has to begin its own records
  // on a new line.
  writeText(dir / "analytics.jsonl", "{\"seq\":1,\"time\":1,\"tra");
  writeText(dir / "encrypted" / "store.key", "");
  const std::string junkItem = std::string(64, 'a') + ".bin";
  writeText(dir / "encrypted" / "items" / junkItem, "MGS1 and the rest of a value");

  auto [status, reported] = runProgram(dir);
  EXPECT_EQ(status, 0);
  for (const auto& t : leftovers) EXPECT_FALSE(fs::exists(t)) << t;
  // Only the unusable key is worth a line: the swept files and the cut record are dealt with
  // silently.
  ASSERT_EQ(reported.size(), 1u) << ::testing::PrintToString(reported);
  EXPECT_EQ(
      reported[0].rfind(
          "mossgate: the store key " + (dir / "encrypted" / "store.key").string() + " cannot be used (it is empty)", 0),
      0u)
      << reported[0];
  EXPECT_NE(reported[0].find("the 1 item it locked"), std::string::npos) << reported[0];
  // The key and the item must each be found exactly once under a ".bad-" name with their content
  // unchanged, which shows they were set aside and not deleted.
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
  // The cut line and at least one record written by this run.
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
  // A set drops repeats, so equal sizes mean that no line was printed twice.
  EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()).size(), reported.size())
      << ::testing::PrintToString(reported);
  for (size_t i = 1; i < reported.size(); ++i)
    EXPECT_EQ(reported[i].rfind("mossgate: cannot write " + data.string() + "/", 0), 0u) << reported[i];
  // The file standing where the folder should be is neither replaced nor written to.
  EXPECT_EQ(text(data), "not a folder");
  fs::remove_all(base);
}

}  // namespace
