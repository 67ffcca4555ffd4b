/*
 * Checks the way from a JSON source to a configuration record built into a program. recordValues
 * turns the JSON into a list of values whose places follow GameConfig::RECORD_FIELDS, and throws
 * RecordError for a source it cannot accept. writeRecord packs such a list into bytes tied to an
 * application id, which descriptorAppId reads from a descriptor, and cppSource turns bytes into
 * C++ text. The tests take these steps separately, with small inputs of their own.
 */
#include "tools/configrec/ConfigRec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Date.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"

using flash::Value;
using flash::utils::ByteArray;
using json = nlohmann::ordered_json;
using quillhaven::core::GameConfig;
namespace configrec = mossgate::configrec;
namespace fs = std::filesystem;

namespace {

// Converts a source with this one field and picks its value out by position, since the list
// carries no names. A name not in RECORD_FIELDS fails the test and yields a default value.
Value only(const char* field, const json& value, const fs::path& dir = {}) {
  auto values = configrec::recordValues({{field, value}}, dir);
  for (size_t i = 0; i < values.size(); ++i)
    if (GameConfig::RECORD_FIELDS[i] == field) return values[i];
  ADD_FAILURE() << "no field " << field;
  return Value();
}

TEST(ConfigRec, ValuesInRecordOrderWithMissingOnesNull) {
  // The source names isTV first, yet publisher comes out in front and isTV at the back: the order
  // is the record's, not the JSON's.
  auto values = configrec::recordValues(json::parse(R"({"isTV": true, "publisher": "P"})"), {});
  ASSERT_EQ(values.size(), GameConfig::FIELD_COUNT);
  EXPECT_EQ(values.front().toString(), "P");
  EXPECT_TRUE(values.back().strictEquals(Value(true)));
  for (size_t i = 1; i + 1 < values.size(); ++i) EXPECT_TRUE(values[i].isNull()) << GameConfig::RECORD_FIELDS[i];

  // The list ends after the given number of values instead of being filled up with nulls; 0 leaves
  // it empty.
  EXPECT_EQ(configrec::recordValues({{"_cutAfter", 13}}, {}).size(), 13u);
  EXPECT_EQ(configrec::recordValues({{"_cutAfter", 0}}, {}).size(), 0u);
}

TEST(ConfigRec, DatesAndBytes) {
  // A date alone means midnight UTC, and a number is taken as milliseconds as it stands. An offset
  // is subtracted: 19:30 at -0430 is 00:00 UTC on the next day, and the .250 adds 250 ms. Times
  // before 1970 come out negative.
  struct Case {
    json date;
    double ms;
  } dates[] = {
      {"2024-05-01", 1714521600000.0},
      {"2024-05-01T00:00:00Z", 1714521600000.0},
      {"2024-05-01T02:00+02:00", 1714521600000.0},
      {"2024-04-30T19:30:00.250-0430", 1714521600250.0},
      {"2024-02-29T00:00:00Z", 1709164800000.0},
      {"1969-12-31T23:59:59Z", -1000.0},
      {1714521600000, 1714521600000.0},
  };
  for (auto& c : dates) {
    auto d = only("adStartDate", {{"date", c.date}}).as<flash::Date>();
    ASSERT_TRUE(d) << c.date.dump();
    EXPECT_EQ(d->getTime(), c.ms) << c.date.dump();
  }

  // AAEC decodes to 0, 1, 2, and /w== to the single byte 255.
  auto bytes = only("icon", {{"base64", "AAEC/w=="}}).as<ByteArray>();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes(), (std::vector<uint8_t>{0, 1, 2, 255}));

  fs::path dir = fs::temp_directory_path() / ("mossgate-configrec-" + std::to_string(::getpid()));
  fs::create_directories(dir / "art");
  std::ofstream(dir / "art" / "icon.png", std::ios::binary) << "PNGDATA";
  // Receives the paths of the files that were read, already joined to the folder against which the
  // source's relative names are resolved.
  std::vector<fs::path> read;
  auto values = configrec::recordValues(json::parse(R"({"icon": {"file": "art/icon.png"}})"), dir, &read);
  EXPECT_EQ(values[4].as<ByteArray>()->toString(), "PNGDATA");
  EXPECT_EQ(read, (std::vector<fs::path>{dir / "art" / "icon.png"}));
  fs::remove_all(dir);

  // An object with more than the one key is a plain object.
  Value plain = only("reservedList", json::array({{{"date", "x"}, {"ui", 1}}}));
  EXPECT_EQ(plain[0].get("date").toString(), "x");
}

TEST(ConfigRec, MistakesInTheSourceAreReported) {
  // The text in mentions must occur in the error, so that it leads to the mistake: the field, the
  // file, or the list element counted from 0, as in reservedList[1]. 2024-02-30 has the right form
  // but is no day of the calendar.
  struct Case {
    const char* source;
    const char* mentions;
  } cases[] = {
      {R"([])", "JSON object"},
      {R"({"publsher": "P"})", "publsher"},
      {R"({"_cutAfter": 37})", "_cutAfter"},
      {R"({"_cutAfter": 1.5})", "_cutAfter"},
      {R"({"adStartDate": {"date": "2024-02-30"}})", "adStartDate"},
      {R"({"adStartDate": {"date": "2024-05-01 10:00"}})", "bad date"},
      {R"({"adStartDate": {"date": true}})", "adStartDate"},
      {R"({"icon": {"base64": "A==="}})", "bad base64"},
      {R"({"icon": {"base64": "AA=A"}})", "bad base64"},
      {R"({"icon": {"file": "no/such/file.png"}})", "no/such/file.png"},
      {R"({"reservedList": [1, {"file": 2}]})", "reservedList[1]"},
  };
  for (auto& c : cases) {
    // Only a RecordError counts as a report; an exception of another type leaves the loop and
    // fails the test.
    try {
      configrec::recordValues(json::parse(c.source), fs::temp_directory_path());
      ADD_FAILURE() << "accepted " << c.source;
    } catch (const configrec::RecordError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

TEST(ConfigRec, RecordIsScrambledCompressedAmf) {
  std::vector<Value> values = {Value("Quillhaven"), Value(2.5), Value::array({Value(1)})};
  auto record = configrec::writeRecord(values, "ios.com.example.game");
  // scramble works in place, so it gets a copy and record stays as written for the last check.
  auto plain = record;
  // Scrambling a second time with the same key restores the bytes. The key is the application id
  // without its "ios." prefix, although writeRecord was given the full id.
  GameConfig::scramble(plain, "com.example.game");
  ByteArray data(plain);
  data.uncompress();
  EXPECT_EQ(data.readObject().toString(), "Quillhaven");
  EXPECT_EQ(data.readObject().toNumber(), 2.5);
  EXPECT_EQ(data.readObject()[0].toNumber(), 1);
  // The three values were read in the order written, and nothing may follow them.
  EXPECT_EQ(data.bytesAvailable(), 0u);
  // The scrambled bytes are not a zlib stream.
  ByteArray raw(record);
  EXPECT_THROW(raw.uncompress(), flash::Error);
}

TEST(ConfigRec, DescriptorIdAndGeneratedSource) {
  EXPECT_EQ(configrec::descriptorAppId("<application>\n  <id>ios.com.a.b</id>\n</application>"), "ios.com.a.b");
  // White space inside the id element is refused, not trimmed.
  EXPECT_THROW(configrec::descriptorAppId("<application><id>\nios.com.a</id></application>"), configrec::RecordError);

  std::string cpp = configrec::cppSource(std::vector<uint8_t>{0x00, 0x7f, 0xff}, "configRecord");
  // The doubled backslashes look for the escapes as text in the generated source, where every
  // byte, zero included, is written as a two-digit hex escape.
  EXPECT_NE(cpp.find("\"\\x00\\x7f\\xff\""), std::string::npos) << cpp;
  EXPECT_NE(cpp.find("std::span<const uint8_t> configRecord()"), std::string::npos) << cpp;
}

}  // namespace
