#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/core/Date.h"
#include "platform/data/EncryptedLocalStore.h"
#include "platform/net/URLLoader.h"
#include "platform/storage/SharedFile.h"
#include "platform/storage/StorageFiles.h"
#include "shell/GameIO.h"
#include "tests/support/StorageTestSupport.h"

using flash::Value;
using flash::utils::ByteArray;
using quillhaven::core::GameIO;
namespace fs = std::filesystem;

namespace {

class GameIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: what is reported once per file is
    // reported again when a test is repeated in the same process.
    static int made = 0;
    dir = fs::temp_directory_path() /
          ("mossgate-gameio-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    fs::remove_all(dir);
    flash::storage::DataDirectory::set(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
    flash::net::URLLoader::resetLimits();
  }
  fs::path keyFile(const std::string& key) { return dir / "documents" / "TVR2014" / ("TVR2014_" + key); }
  fs::path dir;
};

TEST_F(GameIOTest, ValuesComeBackAsTheyWereStored) {
  auto bytes = std::make_shared<ByteArray>(std::vector<uint8_t>{1, 2, 3});
  Value obj = Value::object({{"a", 1}, {"b", "two"}, {"c", Value::array({true, Value::null()})}});
  struct Case {
    const char* key;
    Value value;
    bool secure;
  } cases[] = {{"S", Value("text"), false}, {"N", Value(2.5), true}, {"O", obj, false}, {"B", Value(bytes), true},
               {"NUL", Value::null(), false}};
  for (auto& c : cases) GameIO::save(c.key, c.value, c.secure);
  for (auto& c : cases) {
    Value got = GameIO::load(c.key, c.secure);
    EXPECT_EQ(got.typeOf(), c.value.typeOf()) << c.key;
    EXPECT_EQ(got.toString(), c.value.toString()) << c.key;
    EXPECT_TRUE(GameIO::exists(c.key, c.secure)) << c.key;
  }
  EXPECT_EQ(GameIO::load("O", false).get("b").toString(), "two");
  auto back = GameIO::load("B", true).as<ByteArray>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bytes(), bytes->bytes());
  EXPECT_TRUE(fs::is_regular_file(keyFile("S")));  // plain keys are files named after the key
  EXPECT_FALSE(fs::exists(keyFile("N")));          // secure keys are not
}

TEST_F(GameIOTest, FallbacksBetweenFilesAndTheEncryptedStore) {
  EXPECT_TRUE(GameIO::load("never", false).isNull());
  EXPECT_FALSE(GameIO::exists("never", false));

  // A secure value is found by a plain read when no file exists; a secure read never reads files.
  GameIO::save("k", Value("secret"), true);
  EXPECT_EQ(GameIO::load("k", false).toString(), "secret");
  GameIO::save("k", Value("plain"), false);
  EXPECT_EQ(GameIO::load("k", false).toString(), "plain");
  EXPECT_EQ(GameIO::load("k", true).toString(), "secret");
  // Removing a plain key deletes only its file; the encrypted item shows through.
  GameIO::remove("k", false);
  EXPECT_EQ(GameIO::load("k", false).toString(), "secret");
  GameIO::remove("k", false);
  EXPECT_TRUE(GameIO::load("k", false).isNull());

  // A folder where the file would be: the value goes to the encrypted store.
  fs::create_directories(keyFile("dir"));
  GameIO::save("dir", Value(7), false);
  EXPECT_TRUE(GameIO::exists("dir", false));
  EXPECT_EQ(GameIO::load("dir", false).toString(), "7");
  EXPECT_TRUE(fs::is_directory(keyFile("dir")));

  // Saving again replaces the file completely.
  GameIO::save("long", Value(std::string(1000, 'x')), false);
  GameIO::save("long", Value("y"), false);
  EXPECT_EQ(GameIO::load("long", false).toString(), "y");
}

TEST_F(GameIOTest, KeysAndNamesStayInsideTheirFolders) {
  GameIO::save("../../outside", Value("v"), false);
  GameIO::save("a/b", Value("w"), false);
  EXPECT_EQ(GameIO::load("../../outside", false).toString(), "v");
  EXPECT_EQ(GameIO::load("a/b", false).toString(), "w");
  // Every file is in one of the store's own folders.
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    auto folder = e.path().parent_path().filename().string();
    EXPECT_TRUE(folder == "TVR2014" || folder == "items" || folder == "encrypted") << e.path();
  }
  EXPECT_FALSE(GameIO::saveBytes("../escape.bin", ByteArray(std::vector<uint8_t>{1}), false));
  EXPECT_FALSE(fs::exists(dir / "escape.bin"));
}

TEST_F(GameIOTest, AKilledSaveLeavesTheOldValueOrTheNew) {
  const std::string a(2 << 20, 'a'), b(2 << 20, 'b');
  for (bool secure : {false, true}) {
    GameIO::save("torn", Value(a), secure);
    for (int round = 0; round < 3; ++round) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (int i = 0;; ++i) GameIO::save("torn", Value(i % 2 ? a : b), secure);
      }
      usleep(30000 + round * 20000);
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      std::string got = GameIO::load("torn", secure).toString();
      EXPECT_TRUE(got == a || got == b) << "secure=" << secure << " round " << round << ": " << got.size()
                                        << " characters";
    }
  }
}

TEST_F(GameIOTest, AdditionsFromTwoProcessesAtOnceLoseNoChange) {
  // Each process adds its own numbers to one stored list, one addition at a time.
  constexpr int kEach = 60;
  for (bool secure : {false, true}) {
    const std::string key = secure ? "shared-secure" : "shared-plain";
    GameIO::save(key, Value::array(), secure);
    EXPECT_TRUE(mossgate::testing::runInChildProcesses(2, [&](int process) {
      for (int i = 0; i < kEach; ++i) {
        GameIO::addToList(key, secure, Value::array({Value(process * kEach + i)}));
        // What waits for the other process's lock is made in a later frame.
        flash::storage::SharedFile::deliver();
      }
    })) << "secure=" << secure;
    const auto numbers = [&] {
      const Value list = GameIO::load(key, secure);
      std::multiset<int> seen;
      for (size_t i = 0; i < list.length(); ++i) seen.insert(list.at(i).toInt());
      return seen;
    };
    std::multiset<int> all;
    for (int i = 0; i < 2 * kEach; ++i) all.insert(i);
    EXPECT_EQ(numbers(), all) << "secure=" << secure << ": each once, read with what still waits";
    // What a process left waiting when it ended is made by the next start.
    GameIO::finishAdditions(key, secure);
    EXPECT_EQ(numbers(), all) << "secure=" << secure;
    size_t waiting = 0;
    for (const auto& e : fs::directory_iterator(dir / "locks"))
      waiting += e.path().filename().string().find(".pending-") != std::string::npos;
    EXPECT_EQ(waiting, 0u) << "secure=" << secure << ": everything was made in the list itself";
  }
}

TEST(GameIO, EachSaveThatFailsIsReportedOncePerFileAndReason) {
  // The data folder's place is taken by a plain file: no save can succeed.
  const fs::path base = mossgate::testing::makeFreshDir("gameio-unwritable"), data = base / "data";
  { std::ofstream(data) << "not a folder"; }
  flash::storage::DataDirectory::set(data);
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    GameIO::save("plain", Value(1), false);  // tries its file, then the encrypted store
    GameIO::save("secure", Value(2), true);
    EXPECT_FALSE(GameIO::saveBytes("b.bin", ByteArray(std::vector<uint8_t>{1}), false));
  }
  const auto reported = mossgate::testing::lines(::testing::internal::GetCapturedStderr());
  flash::storage::DataDirectory::reset();
  fs::remove_all(base);
  const std::string because = ": its folder cannot be made (Not a directory)";
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "mossgate: cannot write " + (data / "documents/TVR2014/TVR2014_plain").string() + because,
                          "mossgate: cannot write " + (data / "encrypted/store.key").string() + because,
                          "mossgate: cannot write " + (data / "storage/b.bin").string() + because,
                      }));
}

TEST_F(GameIOTest, AValueLargerThanADownloadIsNeitherReadNorWritten) {
  // Every value the shell keeps is at most a download's document and its framing.
  flash::net::URLLoader::setMaxBytes(4096);
  const uint64_t most = GameIO::maxValueBytes();
  EXPECT_EQ(most, 4096 + GameIO::kValueFramingBytes);
  struct Case {
    const char* what;
    uint64_t fileBytes;  // a file of this many bytes stands in the key's place
    bool encrypted;      // the key also has an encrypted item (holding 7)
    bool setAside;
    const char* loaded;
  } cases[] = {
      // The file's first byte, 0, is AMF3's undefined: the file was read.
      {"at the bound", most, false, false, "undefined"},
      {"past the bound", most + 1, false, true, "null"},
      {"250 MB", 250u << 20, false, true, "null"},
      {"past the bound, an encrypted item", most + 1, true, true, "7"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A key of its own: each file is reported once.
    const std::string key = "cache" + std::to_string(n++);
    const fs::path file = keyFile(key);
    if (c.encrypted) {
      GameIO::save(key, Value(7), true);
    }
    fs::create_directories(file.parent_path());
    {
      std::ofstream out(file, std::ios::binary);
      out.seekp(static_cast<std::streamoff>(c.fileBytes) - 1);
      out.put('\x01');
    }
    ::testing::internal::CaptureStderr();
    const Value got = GameIO::load(key, false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.toString(), c.loaded);
    EXPECT_EQ(fs::exists(file), !c.setAside);
    size_t asides = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      asides += e.path().filename().string().rfind("TVR2014_" + key + ".bad-", 0) == 0;
    EXPECT_EQ(asides, c.setAside ? 1u : 0u);
    EXPECT_EQ(err.find("is larger than " + std::to_string(most) + " bytes") != std::string::npos, c.setAside) << err;
  }

  // A document of the download bound is kept and read back; a value larger
  // than what load reads is not written, and the value before stays.
  fs::remove_all(dir);
  // Its message names the key alone: a key of each repetition's own.
  static int repetition = 0;
  const std::string big = "cache-" + std::to_string(repetition++);
  const auto document = std::make_shared<ByteArray>(std::vector<uint8_t>(4096, 'x'));
  GameIO::save(big, Value(document), false);
  const Value back = GameIO::load(big, false);
  ASSERT_TRUE(back.as<ByteArray>());
  EXPECT_EQ(back.as<ByteArray>()->bytes(), document->bytes());
  ::testing::internal::CaptureStderr();
  GameIO::save(big, Value(std::make_shared<ByteArray>(std::vector<uint8_t>(most, 'y'))), false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the value \"" + big + "\" is not saved"), std::string::npos) << err;
  EXPECT_EQ(GameIO::load(big, false).as<ByteArray>()->bytes(), document->bytes());
}

TEST_F(GameIOTest, RawBytes) {
  EXPECT_TRUE(GameIO::saveBytes("empty.bin", ByteArray(), false));
  auto empty = GameIO::loadBytes("empty.bin", false);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
  EXPECT_TRUE(GameIO::saveBytes("data.bin", ByteArray(std::vector<uint8_t>{9, 8, 7}), true));
  EXPECT_EQ(GameIO::loadBytes("data.bin", false)->bytes(), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(GameIO::loadBytes("missing.bin", false), nullptr);
}

}  // namespace
