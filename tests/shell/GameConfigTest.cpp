/*
 * Tests how a configuration record becomes the fields of GameConfig. A record is a run of AMF3
 * values in the order of RECORD_FIELDS, compressed and then XOR-ed with a key taken from the
 * application id; the tests build records from JSON with the configrec tool and read them back.
 * Choosing a record and reading it are separate steps: the use functions select one, and the first
 * call of instance() reads it. Reading goes field by field and stops at the first value that
 * cannot be taken, so earlier fields keep what was read and later ones their defaults. The chosen
 * record, the report callback and the application descriptor are shared by the process, so the
 * fixture restores them after a test.
 */
#include "shell/GameConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "app/Options.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/NativeApplication.h"
#include "platform/utils/AMF3.h"
#include "tools/configrec/ConfigRec.h"

using flash::Value;
using flash::utils::ByteArray;
using json = nlohmann::ordered_json;
using quillhaven::core::GameConfig;
namespace configrec = mossgate::configrec;
namespace fs = std::filesystem;

namespace {

constexpr size_t kFields = GameConfig::FIELD_COUNT;

// An unknown name fails the test and gives kFields, one past the last index, so a check for
// defaults starting there does nothing.
size_t fieldIndex(std::string_view name) {
  for (size_t i = 0; i < kFields; ++i)
    if (GameConfig::RECORD_FIELDS[i] == name) return i;
  ADD_FAILURE() << "no field " << name;
  return kFields;
}

// Deep equality of read values: primitives strictly, dates by time, byte
// arrays by content, arrays and plain objects element by element.
::testing::AssertionResult sameValue(const Value& got, const Value& want) {
  // The expected value picks the branch. Dates and byte arrays are matched before the general
  // object branch, which looks at dynamic properties alone.
  if (want.isArray()) {
    if (!got.isArray() || got.length() != want.length())
      return ::testing::AssertionFailure() << "array of " << want.length() << " expected, got " << got.toString();
    for (size_t i = 0; i < want.length(); ++i)
      if (auto r = sameValue(got[i], want[i]); !r) return r << " at [" << i << "]";
    return ::testing::AssertionSuccess();
  }
  if (auto d = want.as<flash::Date>()) {
    auto g = got.as<flash::Date>();
    if (!g || g->getTime() != d->getTime()) return ::testing::AssertionFailure() << "date " << d->getTime();
    return ::testing::AssertionSuccess();
  }
  if (auto b = want.as<ByteArray>()) {
    auto g = got.as<ByteArray>();
    if (!g || g->bytes() != b->bytes()) return ::testing::AssertionFailure() << "other bytes";
    return ::testing::AssertionSuccess();
  }
  if (want.isObject()) {
    if (!got.isObject()) return ::testing::AssertionFailure() << "object expected, got " << got.toString();
    const auto& w = want.asObject()->dynamicProperties();
    const auto& g = got.asObject()->dynamicProperties();
    if (w.size() != g.size()) return ::testing::AssertionFailure() << "object with other keys";
    // Keys are compared by position, so two objects with the same keys in another order count as
    // different.
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i].first != g[i].first) return ::testing::AssertionFailure() << "key " << w[i].first;
      if (auto r = sameValue(g[i].second, w[i].second); !r) return r << " at ." << w[i].first;
    }
    return ::testing::AssertionSuccess();
  }
  // Strict comparison keeps 1 and "1" apart, which is how the tests notice a field that was stored
  // without conversion.
  if (!got.strictEquals(want))
    return ::testing::AssertionFailure() << want.toString() << " (" << want.typeOf() << ") expected, got "
                                         << got.toString() << " (" << got.typeOf() << ")";
  return ::testing::AssertionSuccess();
}

// Defaults differ by type: 0 for the integers, false for the flags, "exactFit" for scaleMode and
// null for the rest.
Value defaultOf(std::string_view field) {
  static const std::set<std::string_view> ints = {"startDelay", "inputFlags"};
  static const std::set<std::string_view> flags = {"delayedKeyUp", "reservedFlag",       "launchAd", "rateMeEnabled",
                                                   "localNotifications", "isAmazon", "isTV"};
  if (field == "scaleMode") return Value("exactFit");
  if (ints.count(field)) return Value(0);
  if (flags.count(field)) return Value(false);
  return Value::null();
}

// Every field from `from` on holds its default.
void expectDefaultsFrom(GameConfig& config, size_t from) {
  for (size_t i = from; i < kFields; ++i) {
    std::string name(GameConfig::RECORD_FIELDS[i]);
    EXPECT_TRUE(sameValue(config.getProperty(name), defaultOf(name))) << name;
  }
}

// A source with every field set, each already of the field's type.
json fullSource() {
  // The position of a field matters to many tests: proxyDescriptors is value 7, adStartDate 13,
  // storeStartDate 14, gameTrackingId 28 and isTV the last. Dates are given both as ISO text and
  // as milliseconds.
  return json::parse(R"({
    "publisher": "Quillhaven", "remoteConfigUrl": "http://127.0.0.1:8765/config/game_en.xml",
    "scaleMode": "showAll", "aspectRatio": "portrait", "icon": {"base64": "iVBORw0KGgo="},
    "startDelay": 3000,
    "proxyDescriptors": [{"ui": ["root", "btn"], "todo": "waiting"}, {"ui": ["ad"], "call": "stop"}],
    "keyboardKeys": [["left", "up"], ["x"]], "delayedKeyUp": true, "tapKeyMap": "SPACE",
    "reservedList": [1, "two"], "referenceDate": {"date": "2024-01-01T00:00:00Z"},
    "adStartDate": {"date": 1714521600000}, "storeStartDate": {"date": "2024-06-01T12:30:00+02:00"},
    "admobIds": ["ca-int", "ca-ban", 2], "chartboostIds": ["cb-app", "cb-sig"], "facebookIds": [],
    "openButtonCorner": "TOP-LEFT", "productIds": ["com.quillhaven.hint"], "reservedText": "r",
    "amazonIds": ["amz"], "adColonyIds": ["ac-app", "vz1", "vz2"], "vungleIds": ["vg"], "baiduIds": ["bd"],
    "reservedFlag": true, "baiduApiKey": "bk", "inputFlags": 48, "gameTrackingId": "UA-00000000-2",
    "shellTrackingId": "UA-00000000-3", "launchAd": true, "appStoreId": "1000000001", "channelID": "desktop",
    "rateMeEnabled": true, "localNotifications": true, "isAmazon": true, "isTV": true
  })");
}

class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = flash::desktop::NativeApplication::nativeApplication();
    // Records are written for the id in the current descriptor, so that the key the reader derives
    // from it matches.
    appId = configrec::descriptorAppId(app->applicationDescriptor());
    // The callback captures the fixture, so TearDown has to remove it before the fixture is gone.
    GameConfig::report = [this](const std::string& line) { reports.push_back(line); };
  }
  void TearDown() override {
    GameConfig::report = nullptr;
    app->setApplicationDescriptor(flash::desktop::builtInApplicationDescriptor());
    // Drops the test's record, so the next user of GameConfig starts from the embedded one.
    GameConfig::useEmbeddedRecord();
  }

  // Without an id the record is made for the one taken in SetUp, even if a test has changed the
  // descriptor since. Some tests rely on that to get a mismatch.
  std::vector<uint8_t> record(const json& source, const std::string& id = "") {
    return configrec::writeRecord(configrec::recordValues(source, fs::path()), id.empty() ? appId : id);
  }
  // The full record with its stored values cut `into` bytes after the start
  // of value `field` (counted from 1).
  std::vector<uint8_t> cutInside(size_t field, uint32_t into) {
    // The record is unpacked, shortened and packed again. Cutting the packed bytes would instead
    // break the compression and make the whole record unreadable.
    const std::string key = GameConfig::keyFromAppId(appId);
    ByteArray values(record(fullSource()));
    GameConfig::scramble(values.bytes(), key);
    values.uncompress();
    // Reading the field - 1 values before it leaves the position at the start of the wanted one.
    for (size_t i = 1; i < field; ++i) values.readObject();
    values.setLength(values.position() + into);
    values.compress();
    // The XOR is its own inverse, so the same call that removed the key puts it back.
    GameConfig::scramble(values.bytes(), key);
    return values.bytes();
  }
  GameConfig& load(const json& source) { return GameConfig::loadFrom(record(source)); }

  std::shared_ptr<flash::desktop::NativeApplication> app;
  std::string appId;
  std::vector<std::string> reports;  // what GameConfig::report heard
};

TEST_F(GameConfigTest, FullRecordFillsEveryFieldWithItsType) {
  json source = fullSource();
  // The same values serve as input and as expectation, which covers every field by name. The
  // literal checks further down do not depend on the tool's conversion.
  auto values = configrec::recordValues(source, fs::path());
  GameConfig& config = GameConfig::loadFrom(configrec::writeRecord(values, appId));
  for (size_t i = 0; i < kFields; ++i) {
    std::string name(GameConfig::RECORD_FIELDS[i]);
    EXPECT_TRUE(sameValue(config.getProperty(name), values[i])) << name;
  }
  // The typed members.
  EXPECT_EQ(config.scaleMode, "showAll");
  EXPECT_EQ(config.aspectRatio, "portrait");
  ASSERT_TRUE(config.icon);
  EXPECT_EQ(config.icon->bytes(), (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(config.startDelay, 3000);
  EXPECT_EQ(config.proxyDescriptors.length(), 2u);
  ASSERT_TRUE(config.referenceDate && config.adStartDate && config.storeStartDate);
  EXPECT_EQ(config.referenceDate->getTime(), 1704067200000.0);
  EXPECT_EQ(config.adStartDate->getTime(), 1714521600000.0);
  // 12:30 at +02:00 is 10:30 UTC, so the offset has to be applied to arrive at this number.
  EXPECT_EQ(config.storeStartDate->getTime(), 1717237800000.0);
  EXPECT_EQ(config.facebookIds.length(), 0u);
  // An empty list stays an array and does not turn into null.
  EXPECT_TRUE(config.facebookIds.isArray());
  EXPECT_EQ(config.inputFlags, 0x30);
  EXPECT_EQ(config.shellTrackingId, "UA-00000000-3");
  EXPECT_TRUE(config.isTV);
  // Loading a record fills in the icon's bytes but makes no bitmap from them.
  EXPECT_FALSE(config.iconBitmap);
  // Read only by name.
  EXPECT_THROW(config.setProperty("publisher", Value("x")), flash::Error);
}

TEST_F(GameConfigTest, RecordEndingEarlyKeepsWhatWasRead) {
  json source = fullSource();
  // Writes the first 13 values, which end with adStartDate. storeStartDate is then the first field
  // without a value.
  source["_cutAfter"] = 13;
  GameConfig& config = load(source);
  ASSERT_TRUE(config.adStartDate);
  EXPECT_EQ(config.adStartDate->getTime(), 1714521600000.0);
  EXPECT_EQ(config.publisher, "Quillhaven");
  EXPECT_EQ(config.proxyDescriptors.length(), 2u);
  expectDefaultsFrom(config, fieldIndex("storeStartDate"));
}

TEST_F(GameConfigTest, UnreadableRecordsLeaveEveryDefault) {
  auto full = record(fullSource());
  struct Case {
    const char* name;
    std::function<void()> choose;
  } cases[] = {
      {"wrong key", [&] { GameConfig::useRecord(record(fullSource(), "ios.com.quillhaven.othergame")); }},
      {"no record", [] { GameConfig::useNoRecord(); }},
      {"empty record", [] { GameConfig::useRecord({}); }},
      {"descriptor without an id",
       [&] {
         app->setApplicationDescriptor("<application><name>x</name></application>");
         GameConfig::useRecord(full);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This selects the record and, in the last case, changes the descriptor. Nothing is read until
    // instance() below, so the key comes from the changed descriptor.
    c.choose();
    GameConfig& config = GameConfig::instance();
    expectDefaultsFrom(config, 0);
    EXPECT_EQ(config.scaleMode, "exactFit");
    // The built-in tracking id is not filled in either, because the reading did not get to that
    // field.
    EXPECT_FALSE(config.shellTrackingId.has_value());
    // Restored inside the loop, after the reading, so that a later case does not inherit the
    // descriptor.
    app->setApplicationDescriptor(flash::desktop::builtInApplicationDescriptor());
  }
}

TEST_F(GameConfigTest, ValueOfTheWrongTypeEndsTheReading) {
  // These fields insist on an array, a date or a byte array. In the JSON, an object with a "date"
  // or "base64" key becomes a date or a byte array, so the keyboardKeys and baiduIds cases store
  // real values of the wrong type.
  struct Case {
    const char* field;
    json value;
  } cases[] = {
      {"icon", "not bytes"},
      {"proxyDescriptors", {{"ui", "a"}}},
      {"keyboardKeys", {{"date", 0}}},
      {"referenceDate", 5},
      {"storeStartDate", json::array()},
      {"productIds", "one"},
      {"baiduIds", {{"base64", "AAAA"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.field);
    json source = fullSource();
    source[c.field] = c.value;
    // The expected values come from the unspoiled source, since the fields before the bad one must
    // not be affected by it.
    auto values = configrec::recordValues(fullSource(), fs::path());
    GameConfig& config = GameConfig::loadFrom(record(source));
    size_t at = fieldIndex(c.field);
    for (size_t i = 0; i < at; ++i) {
      std::string name(GameConfig::RECORD_FIELDS[i]);
      EXPECT_TRUE(sameValue(config.getProperty(name), values[i])) << name;
    }
    // Starts at the bad field itself: it keeps its default like those after it.
    expectDefaultsFrom(config, at);
  }
}

TEST_F(GameConfigTest, ReadingThatStopsIsReportedWithItsField) {
  json cutAfter13 = fullSource();
  cutAfter13["_cutAfter"] = 13;
  json wrongType = fullSource();
  wrongType["proxyDescriptors"] = "not a list";
  struct Case {
    const char* name;
    std::function<void()> choose;
    // The start of the expected line; the ending is checked separately because it depends on
    // whether any reading took place.
    std::string report;  // "": none
  } cases[] = {
      {"a whole record", [&] { GameConfig::useRecord(record(fullSource())); }, ""},
      // Values left out at the end keep their defaults without a word.
      {"a record that ends after value 13", [&] { GameConfig::useRecord(record(cutAfter13)); }, ""},
      {"an empty record", [] { GameConfig::useRecord({}); }, ""},
      {"a record cut inside value 14", [&] { GameConfig::useRecord(cutInside(14, 3)); },
       "the configuration record stops at field 14 (storeStartDate): "},
      {"a value of the wrong type", [&] { GameConfig::useRecord(record(wrongType)); },
       "the configuration record stops at field 7 (proxyDescriptors): Error #1034"},
      {"another application's record",
       [&] { GameConfig::useRecord(record(fullSource(), "ios.com.quillhaven.othergame")); },
       "the configuration record cannot be read ("},
      {"a descriptor without an id",
       [&] {
         app->setApplicationDescriptor("<application><name>x</name></application>");
         GameConfig::useRecord(record(fullSource()));
       },
       "the configuration record cannot be read (the application descriptor has no <id>"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the choice, so that the lines counted belong to this case.
    reports.clear();
    c.choose();
    GameConfig& config = GameConfig::instance();
    app->setApplicationDescriptor(flash::desktop::builtInApplicationDescriptor());
    if (c.report.empty()) {
      EXPECT_TRUE(reports.empty()) << reports.front();
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    // Finding the text at position 0 makes this a check of the beginning, which leaves room for
    // error details after it.
    EXPECT_EQ(reports[0].rfind(c.report, 0), 0u) << reports[0];
    // Tells a reading that stopped part of the way from a record that could not be opened at all.
    const bool read = reports[0].find("stops at field") != std::string::npos;
    EXPECT_NE(reports[0].find(read ? "; it and the fields after it keep their defaults"
                                   : "; every field keeps its default"),
              std::string::npos)
        << reports[0];
    // The reading rules are the same, reported or not.
    EXPECT_EQ(config.publisher.has_value(), read);
  }
  // Read once: the next uses report nothing more.
  GameConfig::useRecord(cutInside(14, 3));
  // Cleared after the record is chosen and before the first use, which is when the report is made.
  // Two uses with one line show that the result is kept.
  reports.clear();
  GameConfig::instance();
  GameConfig::instance();
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(GameConfigTest, ConversionsOfReadValues) {
  // Integers are cut toward zero, so 2500.9 gives 2500 and -3.7 gives -3. Text "no" is true as a
  // flag because it is not empty. A stored null replaces a text default: scaleMode becomes null
  // and not "exactFit". The three advertising lists turn a value that is not an array into null,
  // unlike the lists that end the reading.
  struct Case {
    const char* field;
    json stored;
    Value expected;
  } cases[] = {
      {"startDelay", 2500.9, Value(2500)},
      {"startDelay", -3.7, Value(-3)},
      {"startDelay", "42", Value(42)},
      {"startDelay", nullptr, Value(0)},
      {"inputFlags", true, Value(1)},
      {"publisher", 12.5, Value("12.5")},
      {"publisher", false, Value("false")},
      {"publisher", nullptr, Value::null()},
      {"scaleMode", nullptr, Value::null()},
      {"channelID", json::array({"a", "b"}), Value("a,b")},
      {"delayedKeyUp", "no", Value(true)},
      {"isTV", 0, Value(false)},
      {"launchAd", "", Value(false)},
      {"admobIds", "ca-app", Value::null()},
      {"chartboostIds", {{"a", 1}}, Value::null()},
      {"facebookIds", {{"date", 0}}, Value::null()},
  };
  for (auto& c : cases) {
    json source = fullSource();
    source[c.field] = c.stored;
    GameConfig& config = load(source);
    EXPECT_TRUE(sameValue(config.getProperty(c.field), c.expected)) << c.field << " from " << c.stored.dump();
    // Array-or-null and the plain conversions never end the reading.
    EXPECT_TRUE(config.isTV || std::string_view(c.field) == "isTV") << c.field;
  }
}

TEST_F(GameConfigTest, ProxyDescriptorsWithoutPathOrActionAreDropped) {
  json source = fullSource();
  source["proxyDescriptors"] = json::parse(
      R"([null, {"ui": ["a"]}, {"ui": ["b"], "todo": "waiting"}, {"property": {"visible": false}},
          {"ui": ["c"], "call": "stop"}, 0, {"ui": "", "event": "click"}, {"ui": ["d"], "event": ""},
          {"ui": ["e"], "property": {"x": 1}}, {"ui": ["f"], "event": "click"}])");
  GameConfig& config = load(source);
  json kept = json::parse(R"([{"ui": ["b"], "todo": "waiting"}, {"ui": ["c"], "call": "stop"},
                              {"ui": ["e"], "property": {"x": 1}}, {"ui": ["f"], "event": "click"}])");
  // Index 6 is proxyDescriptors, the seventh field. Passing the expected list through the same
  // tool gives both sides the same kinds of value.
  EXPECT_TRUE(sameValue(config.proxyDescriptors, configrec::recordValues({{"proxyDescriptors", kept}}, {})[6]));
  // keyboardKeys comes right after the filtered list, so dropping entries is not treated as an
  // error.
  EXPECT_EQ(config.keyboardKeys.length(), 2u);  // reading went on
}

TEST_F(GameConfigTest, ShellTrackingIdFallsBackWithoutGameTrackingId) {
  const std::string builtIn(GameConfig::defaultTrackingId());
  // Without this check an empty built-in id could make the fallback cases pass for the wrong
  // reason.
  ASSERT_FALSE(builtIn.empty());
  // The game's id decides. If it is null or empty, the built-in id wins even over a stored shell
  // id. If it is present, the stored shell id is taken as it is, including null.
  struct Case {
    json game, shell;
    std::optional<std::string> expected;
  } cases[] = {
      {"", "UA-00000000-3", builtIn},
      {nullptr, "UA-00000000-3", builtIn},
      {nullptr, nullptr, builtIn},
      {"UA-00000000-2", "UA-00000000-3", "UA-00000000-3"},
      {"UA-00000000-2", nullptr, std::nullopt},
  };
  for (auto& c : cases) {
    json source = fullSource();
    source["gameTrackingId"] = c.game;
    source["shellTrackingId"] = c.shell;
    EXPECT_EQ(load(source).shellTrackingId, c.expected) << c.game.dump() << " " << c.shell.dump();
  }
  // Only when the reading gets that far.
  json source = fullSource();
  source["gameTrackingId"] = "";
  // The record ends right after gameTrackingId, value 28. The fallback belongs to reading the next
  // field, so an empty game id alone does not bring it about.
  source["_cutAfter"] = 28;
  EXPECT_FALSE(load(source).shellTrackingId.has_value());
}

TEST_F(GameConfigTest, KeyIsTheApplicationIdWithoutThePlatformPrefix) {
  // The first "ios." is removed wherever it stands, so "com.ios.game" becomes "com.game". A second
  // one stays, as "ios.ios.game" shows, and other prefixes are left alone.
  struct Case {
    const char* id;
    const char* key;
  } cases[] = {
      {"ios.com.quillhaven.mossgate", "com.quillhaven.mossgate"},
      {"com.ios.game", "com.game"},
      {"ios.ios.game", "ios.game"},
      {"air.com.game", "air.com.game"},
      {"ios.", ""},
  };
  for (auto& c : cases) EXPECT_EQ(GameConfig::keyFromAppId(c.id), c.key) << c.id;

  // Each byte XOR-ed with the key's UTF-16 code units (low 8 bits), repeating.
  std::vector<uint8_t> data(5, 0);
  GameConfig::scramble(data, "a\u0141");  // U+0141: low byte 0x41
  EXPECT_EQ(data, (std::vector<uint8_t>{'a', 0x41, 'a', 0x41, 'a'}));

  // The record follows the descriptor's id.
  app->setApplicationDescriptor("<application>\n<id>ios.com.example.other</id>\n</application>");
  // load still writes for the id taken in SetUp, so the key from the new descriptor does not fit
  // and nothing is read.
  EXPECT_EQ(load(fullSource()).publisher, std::nullopt);
  GameConfig::useRecord(record(fullSource(), "ios.com.example.other"));
  EXPECT_EQ(GameConfig::instance().publisher, "Quillhaven");
}

TEST_F(GameConfigTest, EmptyKeyReadsTheRecordUnscrambled) {
  app->setApplicationDescriptor("<application><id>ios.</id></application>");
  // load uses the SetUp id here too, so the stored bytes are scrambled while the reader now has no
  // key to undo that.
  EXPECT_EQ(load(fullSource()).publisher, std::nullopt);  // scrambled for another key
  auto plain = record(fullSource(), "ios.");
  ByteArray inflated(plain);
  // Inflating directly, with no scramble call before it, works only if the writer left the
  // compressed bytes untouched.
  inflated.uncompress();
  EXPECT_EQ(inflated.readObject().toString(), "Quillhaven");  // nothing was scrambled
  EXPECT_EQ(GameConfig::loadFrom(plain).publisher, "Quillhaven");
}

TEST_F(GameConfigTest, EmbeddedRecordIsTheGamesSource) {
  // The embedded record is compared with the JSON in the source tree, so a change to that file
  // without a rebuilt record fails here.
  auto values = configrec::readSource(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json");
  GameConfig::useEmbeddedRecord();
  GameConfig& config = GameConfig::instance();
  // Has to stop the test when it fails, because the loop below indexes values up to kFields.
  ASSERT_EQ(values.size(), kFields);
  for (size_t i = 0; i < kFields; ++i) {
    std::string name(GameConfig::RECORD_FIELDS[i]);
    EXPECT_TRUE(sameValue(config.getProperty(name), values[i])) << name;
  }
  EXPECT_TRUE(config.adStartDate);
}

TEST_F(GameConfigTest, RecordFileFromTheCommandLine) {
  // The process id keeps test runs at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("mossgate-config-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  json source = fullSource();
  source["publisher"] = "From a file";
  auto bytes = record(source);
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before it is read.
  std::ofstream(dir / "game.rec", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  auto write = [&](const char* name, const std::vector<uint8_t>& data) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  };
  // game.rec is already written, so this change reaches only the files made after it.
  source["referenceDate"] = 5;
  write("bad-field.rec", record(source));
  write("empty.rec", {});
  write("garbage.rec", std::vector<uint8_t>(300, 0x5A));
  write("other-app.rec", record(source, "ios.com.quillhaven.othergame"));
  auto truncated = record(source);
  // Half of the compressed data cannot be inflated, unlike the record with a bad field, which
  // inflates and fails later during reading.
  truncated.resize(truncated.size() / 2);
  write("truncated.rec", truncated);
  struct Case {
    fs::path file;
    // The option parser checks that the file exists, is a regular file, is not empty and inflates
    // with this application's key. A bad field inside does not count as a command line error.
    int status;  // -1: parsed
    std::string message;  // on the error stream, or reported when the record is read
  } cases[] = {
      {dir / "game.rec", -1, ""},
      // It inflates: the game starts and says where the reading stopped.
      {dir / "bad-field.rec", -1, "stops at field 12 (referenceDate)"},
      {dir / "missing.rec", 2, "no such file"},
      {dir, 2, "not a file"},
      {dir / "empty.rec", 2, "is empty"},
      {dir / "garbage.rec", 2, "does not inflate"},
      {dir / "other-app.rec", 2, "does not inflate"},
      {dir / "truncated.rec", 2, "does not inflate"},
  };
  for (auto& c : cases) {
    // With no record chosen beforehand, an empty publisher after a refused file shows that the
    // refusal changed nothing.
    GameConfig::useNoRecord();
    reports.clear();
    // Kept in a variable because argv holds a pointer into it during parsing.
    std::string file = c.file.string();
    std::vector<const char*> argv = {"mossgate", "--config-record", file.c_str()};
    std::ostringstream out, err;
    int status = -1;
    auto options = mossgate::app::parseOptions(static_cast<int>(argv.size()), argv.data(), status, out, err);
    EXPECT_EQ(options.has_value(), c.status == -1) << file;
    if (options) {
      // This call does the reading, so a report can exist only after it. publisher comes before
      // the bad field 12 and is there in both accepted cases.
      EXPECT_EQ(GameConfig::instance().publisher, "From a file");
      if (c.message.empty()) {
        EXPECT_TRUE(reports.empty()) << reports.front();
      } else {
        ASSERT_EQ(reports.size(), 1u) << file;
        // A record from a file is named in the report, which the reports for records set in memory
        // do not do.
        EXPECT_EQ(reports[0].rfind("the configuration record '" + file + "' " + c.message, 0), 0u) << reports[0];
      }
    } else {
      EXPECT_EQ(status, c.status) << file;
      EXPECT_EQ(err.str().rfind("mossgate: ", 0), 0u) << err.str();
      EXPECT_NE(err.str().find("'" + file + "'"), std::string::npos) << err.str();
      EXPECT_NE(err.str().find(c.message), std::string::npos) << file << ": " << err.str();
      EXPECT_FALSE(GameConfig::instance().publisher.has_value());  // the record chosen before
    }
  }
  fs::remove_all(dir);
}

TEST_F(GameConfigTest, HostileBytesNeverCrash) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(20240501);
  auto full = record(fullSource());
  // Every truncation of a good record, and a flipped bit in each position.
  for (size_t n = 0; n < full.size(); ++n) {
    GameConfig::loadFrom(std::span<const uint8_t>(full.data(), n));
    auto flipped = full;
    flipped[n] ^= static_cast<uint8_t>(1u << (rng() % 8));
    GameConfig::loadFrom(flipped);
  }
  // Random bytes, raw and scrambled with the right key after compression.
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 299, so the empty record comes up here as well.
    std::vector<uint8_t> bytes(rng() % 300);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    GameConfig::loadFrom(bytes);
    ByteArray packed(bytes);
    // Raw random bytes are mostly refused when they are unpacked. Packing them with the right key
    // takes them through to the reader of the values.
    packed.compress();
    GameConfig::scramble(packed.bytes(), GameConfig::keyFromAppId(appId));
    GameConfig::loadFrom(packed.bytes());
  }
  // A value whose text would run to gigabytes (each level holds the one
  // below twice) ends the reading instead.
  Value bomb = Value::array({Value(std::string(1000, 'x'))});
  // Both elements are the same array, so 40 rounds add only 40 small arrays to the record, while
  // joining them as text would repeat the 1000 characters 2^40 times.
  for (int i = 0; i < 40; ++i) bomb = Value::array({bomb, bomb});
  Value cyclic = Value::array();
  cyclic.push(cyclic);
  // The bomb stands where publisher belongs, so the reading ends at the first field and the valid
  // "showAll" in third place is not reached.
  std::vector<Value> values = {bomb, cyclic, Value("showAll")};
  GameConfig& config = GameConfig::loadFrom(configrec::writeRecord(values, appId));
  EXPECT_FALSE(config.publisher.has_value());
  expectDefaultsFrom(config, 0);
  // The cycle is placed in two text fields and as an entry of proxyDescriptors, the seventh value.
  // All of these can be taken, so the reading goes on past them.
  values = {Value("p"), cyclic, cyclic, Value("landscape"), Value::null(), Value::null(), Value::array({cyclic})};
  GameConfig& second = GameConfig::loadFrom(configrec::writeRecord(values, appId));
  EXPECT_EQ(second.remoteConfigUrl, "");  // a cycle joins as empty text
  // An array that holds itself has neither a path nor an action, so it is dropped like other
  // incomplete entries.
  EXPECT_EQ(second.proxyDescriptors.length(), 0u);
  // The array holds a reference to itself, so the cycle has to be broken by hand for its memory to
  // be released.
  flash::amf3::releaseGraph(cyclic);
}

}  // namespace
