#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/storage/SecureStore.h"
#include "platform/storage/StorageFiles.h"

using namespace flash::storage;
namespace fs = std::filesystem;

namespace {

fs::path freshDir(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("mossgate-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SecureStore, RoundTripMissingAndRemoval) {
  auto dir = freshDir("ss");
  SecureStore store(dir);
  EXPECT_FALSE(store.get("a"));
  store.set("a", bytes("secret value"));
  store.set("../../escape", bytes("x"));  // names are hashed: nothing leaves the folder
  EXPECT_EQ(store.get("a"), bytes("secret value"));
  EXPECT_EQ(SecureStore(dir).get("a"), bytes("secret value"));  // a new instance reads the same key
  store.remove("a");
  EXPECT_FALSE(store.get("a"));
  EXPECT_EQ(store.get("../../escape"), bytes("x"));
  for (auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_EQ(e.path().string().rfind(dir.string(), 0), 0u);
  auto keyPerms = fs::status(dir / "store.key").permissions();
  EXPECT_EQ(keyPerms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  fs::remove_all(dir);
}

TEST(SecureStore, TamperedOrForeignItemsDoNotDecrypt) {
  auto dir = freshDir("tamper");
  SecureStore store(dir);
  store.set("a", bytes("hello world"));
  // The stored bytes are not the plain text.
  fs::path item;
  for (auto& e : fs::recursive_directory_iterator(dir / "items")) item = e.path();
  auto raw = readFile(item);
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::search(raw->begin(), raw->end(), std::begin("hello"), std::end("hello") - 1), raw->end());
  // One flipped bit: no value, no crash.
  (*raw)[raw->size() / 2] ^= 1;
  writeFileAtomic(item, *raw);
  EXPECT_FALSE(store.get("a"));
  // Another install's key cannot read this one's items.
  store.set("b", bytes("mine"));
  fs::remove(dir / "store.key");
  EXPECT_FALSE(SecureStore(dir).get("b"));
  fs::remove_all(dir);
}

TEST(AtomicWrite, AKillDuringSavesLeavesTheOldOrTheNewValue) {
  auto dir = freshDir("kill");
  fs::path file = dir / "value.bin";
  const size_t size = 4 << 20;
  std::vector<uint8_t> a(size, 'A'), b(size, 'B');
  writeFileAtomic(file, a);
  for (int round = 0; round < 6; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int i = 0;; ++i) writeFileAtomic(file, i % 2 ? a : b);
      } catch (...) {
      }
      _exit(1);
    }
    usleep(20000 + round * 15000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: its saves failed";
    auto got = readFile(file);
    ASSERT_TRUE(got) << "round " << round;
    ASSERT_EQ(got->size(), size) << "round " << round;
    EXPECT_TRUE(*got == a || *got == b) << "torn value in round " << round;
  }
  fs::remove_all(dir);
}

TEST(DataDirectory, DefaultFollowsXdgAndKeepsTheIdInOneFolder) {
  DataDirectory::reset();
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  DataDirectory::setDefaultFor("ios.com.example/../evil");
  EXPECT_EQ(DataDirectory::get(), fs::path("/tmp/xdg-test/ios.com.example_.._evil"));
  DataDirectory::set("/tmp/chosen");
  DataDirectory::setDefaultFor("other");  // a chosen folder wins
  EXPECT_EQ(DataDirectory::get(), fs::path("/tmp/chosen"));
  DataDirectory::reset();
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
