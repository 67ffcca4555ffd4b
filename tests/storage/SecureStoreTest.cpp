/*
 * Checks that encrypted items survive damage and that saves are whole. The tests break a key, an
 * item or a folder's permissions on disk, use the store again, and then compare bytes: what cannot
 * be opened must be moved aside unchanged under a ".bad-" name and reported on stderr. Helpers
 * take snapshots of folders and find the files moved aside. Two further tests kill a process in
 * the middle of its saves and check where the data folder is placed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "platform/storage/SecureStore.h"
#include "platform/storage/StorageFiles.h"
#include "tests/support/StorageTestSupport.h"

using namespace flash::storage;
using mossgate::testing::fileBytes;
using mossgate::testing::lines;
using mossgate::testing::runWherePermissionsHold;
using mossgate::testing::writeBytes;
namespace fs = std::filesystem;

namespace {

// The process id keeps parallel runs apart. Within one process the same tag gives the same path,
// and whatever was there is deleted.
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
  // The key file must give no access at all to group or others, since whoever reads it can open
  // the items.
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
  // One item has been stored so far, so the last path seen is the one wanted.
  for (auto& e : fs::recursive_directory_iterator(dir / "items")) item = e.path();
  auto raw = readFile(item);
  ASSERT_TRUE(raw);
  // The end of the literal is moved back by one to leave out its closing NUL, which would
  // otherwise be part of the search.
  EXPECT_EQ(std::search(raw->begin(), raw->end(), std::begin("hello"), std::end("hello") - 1), raw->end());
  // One flipped bit: no value, no crash.
  (*raw)[raw->size() / 2] ^= 1;
  writeFileAtomic(item, *raw);
  EXPECT_FALSE(store.get("a"));
  // Another install's key cannot read this one's items.
  store.set("b", bytes("mine"));
  // Without the key file the folder stands for another install: the item is still there, but the
  // key that locked it is gone.
  fs::remove(dir / "store.key");
  EXPECT_FALSE(SecureStore(dir).get("b"));
  fs::remove_all(dir);
}

// Everything under `root` (a file: "" for itself) by relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  // Adds read permission before reading, because one of the cases below takes all permissions
  // away. This changes the file on disk; it does not change the bytes being compared.
  auto readable = [](const fs::path& p) {
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_read, fs::perm_options::add, ec);
    return fileBytes(p);
  };
  if (!fs::is_directory(root)) {
    out[""] = readable(root);
    return out;
  }
  // Folders themselves are not recorded, so an empty one that appears or vanishes does not show in
  // a comparison.
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readable(e.path());
  return out;
}

// The files of `folder` moved aside: name before ".bad-" -> (stamp, path).
std::map<std::string, std::pair<std::string, fs::path>> movedAside(const fs::path& folder) {
  // "x.bad-S" becomes x -> (S, path), with 5 the length of ".bad-". The map is keyed by name, so
  // two copies of one file count once. A missing folder gives an empty map, as its error is taken
  // up by ec.
  std::map<std::string, std::pair<std::string, fs::path>> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (auto at = name.find(".bad-"); at != std::string::npos)
      out[name.substr(0, at)] = {name.substr(at + 5), e.path()};
  }
  return out;
}

struct KeyDamage {
  const char* what;
  // Damages the key file made by a good run; what should survive of it (as snapshot() gives it).
  std::function<std::map<std::string, std::vector<uint8_t>>(const fs::path& key, const std::vector<uint8_t>& good)>
      damage;
  // The words expected between the brackets of the report on stderr.
  const char* reason;
  bool needsPermissions;  // run where file permissions hold (not as root)
};

// A good store with two items, its key damaged, then used again: both items and
// the old key are kept aside byte for byte, a new key works. "" or what went wrong.
std::string damagedKeyScenario(const KeyDamage& c, const fs::path& dir) {
  // Problems are collected as text instead of being asserted here, so that the caller can run this
  // under runWherePermissionsHold and judge the result itself.
  std::ostringstream wrong;
  fs::create_directories(dir);
  SecureStore(dir).set("a", bytes("alpha"));
  SecureStore(dir).set("b", bytes("beta"));
  const fs::path key = dir / "store.key";
  const auto good = fileBytes(key);
  std::map<std::string, std::vector<uint8_t>> items;
  // The locked items are recorded before the damage, to be compared later with the copies moved
  // aside.
  for (auto& e : fs::directory_iterator(dir / "items")) items[e.path().filename().string()] = fileBytes(e.path());
  const auto expectedKey = c.damage(key, good);

  SecureStore store(dir);
  // The first use after the damage: with the old key lost, both reads must give nothing rather
  // than wrong bytes.
  if (store.get("a") || store.get("b")) wrong << "an item opened after the key was lost; ";
  store.set("a", bytes("again"));
  if (SecureStore(dir).get("a") != bytes("again")) wrong << "a new item does not read back under the new key; ";
  if (SecureStore(dir).get("b")) wrong << "an old item opened under the new key; ";
  auto fresh = fileBytes(key);
  if (fresh.size() != 32 || fresh == good) wrong << "no fresh 32-byte key; ";

  const auto keys = movedAside(dir);
  if (keys.size() != 1 || !keys.count("store.key")) {
    wrong << "not exactly one key moved aside; ";
    // Leaves early because at() below would throw without this entry.
    return wrong.str();
  }
  const auto& [stamp, keyCopy] = keys.at("store.key");
  // Eight digits, a T, six digits and a Z.
  if (!std::regex_match(stamp, std::regex("[0-9]{8}T[0-9]{6}Z"))) wrong << "stamp '" << stamp << "'; ";
  if (snapshot(keyCopy) != expectedKey) wrong << "the bad key did not survive byte for byte; ";
  const auto kept = movedAside(dir / "items");
  for (const auto& [name, data] : items) {
    auto it = kept.find(name);
    if (it == kept.end()) {
      wrong << "item " << name << " not moved aside; ";
      continue;
    }
    // The shared stamp is what ties the items to the key that locked them, so that they can be put
    // back together.
    if (it->second.first != stamp) wrong << "item " << name << " has another stamp; ";
    if (fileBytes(it->second.second) != data) wrong << "item " << name << " changed; ";
  }
  // The loop looks up just the expected names; comparing the counts catches anything else that was
  // moved.
  if (kept.size() != items.size()) wrong << kept.size() << " items moved aside, not " << items.size() << "; ";
  return wrong.str();
}

TEST(SecureStore, AKeyThatCannotBeUsedIsKeptAsideWithItsItemsAndReplaced) {
  // The shape snapshot() gives for a single file: one entry with an empty name.
  auto asFile = [](const std::vector<uint8_t>& data) {
    return std::map<std::string, std::vector<uint8_t>>{{"", data}};
  };
  const KeyDamage cases[] = {
      {"truncated",
       [&](const fs::path& key, const std::vector<uint8_t>& good) {
         std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
         writeBytes(key, cut);
         return asFile(cut);
       },
       "it holds 20 bytes, not 32", false},
      {"a byte too many",
       [&](const fs::path& key, std::vector<uint8_t> longer) {
         // The key is taken by value here, so a copy is lengthened, from 32 bytes to 33.
         longer.push_back('\n');
         writeBytes(key, longer);
         return asFile(longer);
       },
       "it holds 33 bytes, not 32", false},
      {"empty",
       [&](const fs::path& key, const std::vector<uint8_t>&) {
         writeBytes(key, {});
         return asFile({});
       },
       "it is empty", false},
      {"a folder in its place",
       [](const fs::path& key, const std::vector<uint8_t>& good) {
         fs::remove(key);
         // Here the whole folder has to move aside, with the old key still inside it.
         fs::create_directories(key / "inside");
         writeBytes(key / "inside" / "old.key", good);
         return std::map<std::string, std::vector<uint8_t>>{{"inside/old.key", good}};
       },
       "it is a folder", false},
      {"unreadable",
       [&](const fs::path& key, const std::vector<uint8_t>& good) {
         // Root can read a file whatever its permissions, which is why this case needs them to
         // hold. The contents stay as they were, so the good key is what should survive.
         fs::permissions(key, fs::perms::none);
         return asFile(good);
       },
       "it cannot be read: Permission denied", true},
  };
  for (const auto& c : cases) {
    // Just a path: the scenario creates the folder itself, as the user it runs under.
    const fs::path dir = mossgate::testing::freshPath("badkey");
    ::testing::internal::CaptureStderr();
    // An empty optional means that root could not be given up, while an empty string means that
    // the scenario found nothing wrong.
    std::optional<std::string> wrong = c.needsPermissions
                                           ? runWherePermissionsHold([&] { return damagedKeyScenario(c, dir); })
                                           : damagedKeyScenario(c, dir);
    const auto reported = lines(::testing::internal::GetCapturedStderr());
    fs::remove_all(dir);
    if (!wrong) {
      ADD_FAILURE() << c.what << ": root could not be given up to try it";
      continue;
    }
    EXPECT_EQ(*wrong, "") << c.what;
    // The scenario opens the store several times after the damage, yet the loss is reported once.
    ASSERT_EQ(reported.size(), 1u) << c.what << ": " << ::testing::PrintToString(reported);
    const std::string keyPath = (dir / "store.key").string();
    EXPECT_EQ(reported[0].rfind("mossgate: the store key " + keyPath + " cannot be used (" + c.reason +
                                    "): it is kept as " + keyPath + ".bad-",
                                0),
              0u)
        << reported[0];
    EXPECT_NE(reported[0].find("the 2 items it locked as " + (dir / "items").string() + "/*.bad-"), std::string::npos)
        << reported[0];
  }
}

TEST(SecureStore, AKeyThatCannotBeMovedAsideIsNeitherReplacedNorUsed) {
  const fs::path dir = mossgate::testing::freshPath("fixedkey");
  ::testing::internal::CaptureStderr();
  auto wrong = runWherePermissionsHold([&] {
    std::ostringstream w;
    fs::create_directories(dir);
    SecureStore(dir).set("a", bytes("alpha"));
    const fs::path key = dir / "store.key";
    auto good = fileBytes(key);
    std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
    writeBytes(key, cut);
    // Taken after the key was cut short, so the later comparison shows that the failed attempts
    // left even the bad key as it was.
    const auto before = snapshot(dir);
    // The folder cannot be written: the bad key cannot be moved, so no new key is made.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    SecureStore store(dir);
    if (store.get("a")) w << "an item opened; ";
    // Tried twice, because a failed first attempt must not let the second one through.
    for (int i = 0; i < 2; ++i) {
      try {
        store.set("b", bytes("beta"));
        w << "set did not fail; ";
      } catch (const std::runtime_error&) {
      }
    }
    if (SecureStore(dir).get("a")) w << "an item opened in another instance; ";
    // Write permission is given back before the comparison, and it is also needed to delete the
    // folder at the end.
    fs::permissions(dir, fs::perms::owner_all);
    if (snapshot(dir) != before) w << "the folder changed; ";
    // Once it can be written, the key goes aside as usual.
    SecureStore(dir).set("b", bytes("beta"));
    if (SecureStore(dir).get("b") != bytes("beta")) w << "no new key once the folder was writable; ";
    if (movedAside(dir).count("store.key") != 1 || movedAside(dir / "items").size() != 1) w << "nothing kept aside; ";
    return w.str();
  });
  const auto reported = lines(::testing::internal::GetCapturedStderr());
  fs::remove_all(dir);
  if (!wrong) GTEST_SKIP() << "running as root, and root could not be given up to make the folder read-only";
  EXPECT_EQ(*wrong, "");
  // One line covers the refusals in both instances, the other the move once the folder can be
  // written.
  ASSERT_EQ(reported.size(), 2u) << ::testing::PrintToString(reported);
  EXPECT_EQ(reported[0], "mossgate: the store key " + (dir / "store.key").string() +
                             " cannot be used (it holds 20 bytes, not 32) and cannot be moved aside (Permission "
                             "denied): encrypted items are not saved");
  EXPECT_NE(reported[1].find("a new key is made"), std::string::npos) << reported[1];
}

TEST(SecureStore, AnItemThatDoesNotOpenIsKeptAsideNotOverwritten) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>& blob)> damage;
    // Two different findings: the bytes do not have the form of an item, or they do but this key
    // does not open them.
    const char* reason;
  } cases[] = {
      {"one bit flipped", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 1; },
       "does not open with this installation's key"},
      {"cut short", [](std::vector<uint8_t>& b) { b.resize(10); }, "is not an encrypted item"},
      {"another kind of file", [](std::vector<uint8_t>& b) { b[0] = '{'; }, "is not an encrypted item"},
      {"another install's item",
       [](std::vector<uint8_t>& b) {
         // A properly made item of the same name, locked with a different folder's key, so its
         // form is right and the key alone is wrong.
         auto other = mossgate::testing::makeFreshDir("other");
         SecureStore(other).set("a", bytes("theirs"));
         b = fileBytes(SecureStore(other).itemPath("a"));
         fs::remove_all(other);
       },
       "does not open with this installation's key"},
  };
  for (const auto& c : cases) {
    // The bad item may be met by a read or straight away by a write; in both orders it must be
    // moved aside before the new value takes its place.
    for (bool readFirst : {true, false}) {
      const std::string label = std::string(c.what) + (readFirst ? ", read first" : ", written over");
      auto dir = mossgate::testing::makeFreshDir("baditem");
      SecureStore store(dir);
      store.set("a", bytes("alpha"));
      store.set("b", bytes("beta"));
      const auto key = fileBytes(store.keyFile());
      const fs::path item = store.itemPath("a");
      auto blob = fileBytes(item);
      c.damage(blob);
      writeBytes(item, blob);

      ::testing::internal::CaptureStderr();
      if (readFirst) {
        EXPECT_FALSE(SecureStore(dir).get("a")) << label;
      }
      SecureStore(dir).set("a", bytes("fresh"));
      EXPECT_EQ(SecureStore(dir).get("a"), bytes("fresh")) << label;
      const auto reported = lines(::testing::internal::GetCapturedStderr());

      EXPECT_EQ(SecureStore(dir).get("b"), bytes("beta")) << label;
      // One bad item is no reason to replace the key, which would lock out the good item "b".
      EXPECT_EQ(fileBytes(store.keyFile()), key) << label;
      const auto kept = movedAside(item.parent_path());
      ASSERT_EQ(kept.size(), 1u) << label;
      EXPECT_EQ(fileBytes(kept.at(item.filename().string()).second), blob) << label;
      // When the item was read first, that read already moved it, so the write after it has
      // nothing more to report.
      ASSERT_EQ(reported.size(), 1u) << label << ": " << ::testing::PrintToString(reported);
      EXPECT_EQ(reported[0].rfind("mossgate: the encrypted item " + item.string() + " " + c.reason, 0), 0u)
          << reported[0];
      EXPECT_NE(reported[0].find("it is kept as " + item.string() + ".bad-"), std::string::npos) << reported[0];
      fs::remove_all(dir);
    }
  }
}

TEST(AtomicWrite, AKillDuringSavesLeavesTheOldOrTheNewValue) {
  auto dir = freshDir("kill");
  fs::path file = dir / "value.bin";
  // 4 MiB, large enough for a save to take some time, so that the kill has a chance to land inside
  // one.
  const size_t size = 4 << 20;
  std::vector<uint8_t> a(size, 'A'), b(size, 'B');
  writeFileAtomic(file, a);
  for (int round = 0; round < 6; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        // Starts with b because a is already in the file, then alternates without end; an
        // exception is the one way out, leading to the exit below.
        for (int i = 0;; ++i) writeFileAtomic(file, i % 2 ? a : b);
      } catch (...) {
      }
      // _exit ends the child at once, without running the test framework's exit handlers or
      // flushing buffers copied from the parent.
      _exit(1);
    }
    // Waits 20 ms in the first round and 15 ms more each time, up to 95 ms, so the kills land at
    // different points of the saves.
    usleep(20000 + round * 15000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: its saves failed";
    auto got = readFile(file);
    ASSERT_TRUE(got) << "round " << round;
    ASSERT_EQ(got->size(), size) << "round " << round;
    // With the size already checked, this rules out a mixture of the two values.
    EXPECT_TRUE(*got == a || *got == b) << "torn value in round " << round;
  }
  fs::remove_all(dir);
}

TEST(DataDirectory, DefaultFollowsXdgAndKeepsTheIdInOneFolder) {
  DataDirectory::reset();
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  // Slashes become underscores while dots stay, so the ".." is merely part of one folder name and
  // cannot lead out of the data directory.
  DataDirectory::setDefaultFor("ios.com.example/../evil");
  EXPECT_EQ(DataDirectory::get(), fs::path("/tmp/xdg-test/ios.com.example_.._evil"));
  DataDirectory::set("/tmp/chosen");
  DataDirectory::setDefaultFor("other");  // a chosen folder wins
  EXPECT_EQ(DataDirectory::get(), fs::path("/tmp/chosen"));
  // Folder and environment variable belong to the whole process, so both are cleared for the tests
  // that follow.
  DataDirectory::reset();
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
