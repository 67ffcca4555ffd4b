#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/NativeExtensions.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "tests/support/StorageTestSupport.h"

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using flash::events::StatusEvent;
using flash::external::ExtensionContext;
using flash::runtime::Player;
using native::NativeExtensions;
using Mode = NativeExtensions::Mode;
namespace fs = std::filesystem;

namespace {

class NativeExtensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = mossgate::testing::freshPath("extensions");
    flash::storage::DataDirectory::set(dir);
    Player::instance().reset();
    NativeExtensions::reset();
  }
  void TearDown() override {
    NativeExtensions::reset();
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }
  std::vector<nlohmann::json> fileLines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "extensions.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  fs::path dir;
};

// ---- the settings document ----

TEST_F(NativeExtensionsTest, SettingsReadEveryKeyAndLeaveDefaultsForTheRest) {
  std::map<std::string, NativeExtensions::Settings> read;
  std::string error;
  ASSERT_TRUE(native::ExtensionSettings::parse(R"({
      "admob": {"mode": "scripted", "fillMs": 800, "fail": false, "failFirst": 2, "dismissMs": 3000.5, "clickMs": 0},
      "chartboost": {"mode": "absent"},
      "purchase": {"mode": "unsupported"}})",
                                               read, error))
      << error;
  ASSERT_EQ(read.size(), 3u);
  NativeExtensions::Settings admob;
  admob.mode = Mode::Scripted;
  admob.fillMs = 800;
  admob.failFirst = 2;
  admob.dismissMs = 3000.5;
  admob.clickMs = 0;
  EXPECT_EQ(read["admob"], admob);
  NativeExtensions::Settings absent;
  absent.mode = Mode::Absent;
  EXPECT_EQ(read["chartboost"], absent);
  EXPECT_EQ(read["purchase"].mode, Mode::Unsupported);
  // Nothing named: every extension stays unsupported, but for those the
  // game was built without: they are absent.
  EXPECT_EQ(NativeExtensions::settings("admob").mode, Mode::Unsupported);
  EXPECT_EQ(NativeExtensions::settings("adcolony").mode, Mode::Unsupported);
  for (const char* id : {"vungle", "amazon", "baidu"})
    EXPECT_EQ(NativeExtensions::settings(id).mode, Mode::Absent) << id;

  // The video networks also take the length of a video and whether its end is reported.
  ASSERT_TRUE(native::ExtensionSettings::parse(
      R"({"adcolony": {"mode": "scripted", "videoMs": 8000, "reportEnd": false}, "vungle": {"mode": "scripted"}})",
      read, error))
      << error;
  EXPECT_EQ(read["adcolony"].videoMs, 8000);
  EXPECT_FALSE(read["adcolony"].reportEnd);
  EXPECT_EQ(read["vungle"].videoMs, 15000);
  EXPECT_TRUE(read["vungle"].reportEnd);
  EXPECT_EQ(read["adcolony"].readyStatus, "active");
  // AdColony's zones can say that they have a video as "3".
  ASSERT_TRUE(native::ExtensionSettings::parse(R"({"adcolony": {"mode": "scripted", "readyStatus": "3"}})", read, error))
      << error;
  EXPECT_EQ(read["adcolony"].readyStatus, "3");
}

TEST_F(NativeExtensionsTest, ServiceSettingsReadTheirOwnKeys) {
  std::map<std::string, NativeExtensions::Settings> read;
  std::string error;
  ASSERT_TRUE(native::ExtensionSettings::parse(R"({
      "purchase": {"mode": "scripted", "fillMs": 250, "outcome": "defer", "approveMs": 3000, "products": [
          {"id": "gold", "title": "Gold", "description": "A bag of gold", "price": "$0.99"},
          {"id": "coins", "consumable": true}]},
      "social": {"mode": "scripted", "services": ["TWITTER", "SMS"]},
      "device": {"mode": "scripted", "resume": true}})",
                                               read, error))
      << error;
  const auto& purchase = read["purchase"];
  EXPECT_EQ(purchase.outcome, NativeExtensions::Settings::Outcome::Defer);
  EXPECT_EQ(purchase.fillMs, 250) << "the store's answer time, as for the ad networks";
  EXPECT_EQ(purchase.approveMs, 3000);
  ASSERT_EQ(purchase.products.size(), 2u);
  EXPECT_EQ(purchase.products[0], (NativeExtensions::Settings::Product{"gold", "Gold", "A bag of gold", "$0.99", false}));
  EXPECT_EQ(purchase.products[1], (NativeExtensions::Settings::Product{"coins", "", "", "", true}));
  EXPECT_EQ(read["social"].services, (std::vector<std::string>{"TWITTER", "SMS"}));
  EXPECT_TRUE(read["device"].resume);
  // Unnamed: a store that sells nothing and says yes, every service, no resume.
  NativeExtensions::Settings defaults;
  EXPECT_TRUE(defaults.products.empty());
  EXPECT_EQ(defaults.outcome, NativeExtensions::Settings::Outcome::Success);
  EXPECT_FALSE(defaults.approveMs.has_value()) << "a deferred purchase stays deferred";
  EXPECT_FALSE(defaults.services.has_value());
  EXPECT_FALSE(defaults.resume);
}

TEST_F(NativeExtensionsTest, MalformedSettingsAreRefusedWithWhatAndWhere) {
  struct Case {
    std::string text;
    std::string message;  // a part of the error
  } cases[] = {
      {"", "not JSON"},
      {"{\"admob\": {\"mode\": \"scripted\",}}", "not JSON"},
      {"[1, 2]", "one JSON object keyed by extension"},
      {"{\"admbo\": {\"mode\": \"scripted\"}}", "unknown extension \"admbo\""},
      {"{\"admob\": \"scripted\"}", "admob: must be an object"},
      {"{\"admob\": {}}", "admob: \"mode\" is missing"},
      {"{\"admob\": {\"mode\": \"on\"}}", "admob: mode: must be \"absent\", \"unsupported\" or \"scripted\""},
      {"{\"admob\": {\"mode\": \"scripted\", \"fillms\": 5}}", "admob: unknown setting \"fillms\""},
      {"{\"admob\": {\"mode\": \"scripted\", \"fillMs\": \"800\"}}", "admob: fillMs: must be a number of ms"},
      {"{\"admob\": {\"mode\": \"scripted\", \"fillMs\": -1}}", "admob: fillMs: must be a number of ms from 0 to"},
      {"{\"admob\": {\"mode\": \"scripted\", \"dismissMs\": 1e12}}", "admob: dismissMs: must be a number of ms"},
      {"{\"admob\": {\"mode\": \"scripted\", \"failFirst\": 1.5}}", "admob: failFirst: must be a whole number"},
      {"{\"admob\": {\"mode\": \"scripted\", \"fail\": 1}}", "admob: fail: must be true or false"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"fillMs\": \"5\"}}", "purchase: fillMs: must be a number of ms"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"dismissMs\": 5}}",
       "purchase: unknown setting \"dismissMs\" (mode, fillMs, products, outcome and approveMs are known)"},
      {"{\"device\": {\"mode\": \"scripted\", \"products\": []}}", "device: unknown setting \"products\" (mode and resume"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"outcome\": \"refund\"}}",
       "purchase: outcome: must be \"success\", \"fail\", \"cancel\" or \"defer\""},
      {"{\"purchase\": {\"mode\": \"scripted\", \"approveMs\": true}}", "purchase: approveMs: must be a number of ms"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"products\": {\"id\": \"a\"}}}", "purchase: products: must be a list"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"products\": [{\"title\": \"A\"}]}}",
       "purchase: products[0]: \"id\" is missing or empty"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"products\": [{\"id\": \"a\"}, {\"id\": \"a\"}]}}",
       "purchase: products[1]: the id \"a\" is given twice"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"products\": [{\"id\": \"a\", \"price\": 0.99}]}}",
       "purchase: products[0]: price: must be a text"},
      {"{\"purchase\": {\"mode\": \"scripted\", \"products\": [{\"id\": \"a\", \"cost\": \"1\"}]}}",
       "purchase: products[0]: unknown setting \"cost\""},
      {"{\"social\": {\"mode\": \"scripted\", \"services\": [\"SMS\", 3]}}", "social: services: every entry"},
      {"{\"device\": {\"mode\": \"scripted\", \"resume\": \"yes\"}}", "device: resume: must be true or false"},
      {"{\"admob\": {\"mode\": \"absent\"}, \"admob\": {\"mode\": \"scripted\"}}", "the key \"admob\" is given twice"},
      {"{\"admob\": {\"mode\": \"absent\", \"mode\": \"scripted\"}}", "the key \"mode\" is given twice"},
      {"{\"admob\": {\"mode\": [[[[[[[[[[1]]]]]]]]]]}}", "nested too deeply"},
      {"{\"admob\": {\"mode\": \"scripted\", \"videoMs\": 5}}", "admob: unknown setting \"videoMs\" (mode, fillMs"},
      {"{\"vungle\": {\"mode\": \"scripted\", \"videoMs\": -5}}", "vungle: videoMs: must be a number of ms"},
      {"{\"adcolony\": {\"mode\": \"scripted\", \"reportEnd\": 0}}", "adcolony: reportEnd: must be true or false"},
      {"{\"adcolony\": {\"mode\": \"scripted\", \"endMs\": 0}}", "videoMs, reportEnd and readyStatus are known"},
      {"{\"adcolony\": {\"mode\": \"scripted\", \"readyStatus\": 3}}",
       "adcolony: readyStatus: must be \"active\" or \"3\" (it is 3)"},
      {"{\"adcolony\": {\"mode\": \"scripted\", \"readyStatus\": \"ready\"}}", "adcolony: readyStatus: must be"},
      {"{\"vungle\": {\"mode\": \"scripted\", \"readyStatus\": \"3\"}}", "vungle: unknown setting \"readyStatus\""},
  };
  for (const auto& c : cases) {
    std::map<std::string, NativeExtensions::Settings> read = {{"kept", {}}};
    std::string error;
    EXPECT_FALSE(native::ExtensionSettings::parse(c.text, read, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  error: " << error;
    EXPECT_EQ(read.size(), 1u) << "a refused document changes nothing: " << c.text;
  }
}

TEST_F(NativeExtensionsTest, ASettingsFileIsNamedInItsErrorAndAppliedOnlyWhole) {
  fs::create_directories(dir);
  const fs::path good = dir / "good.json", bad = dir / "bad.json";
  std::ofstream(good) << R"({"admob": {"mode": "scripted", "fillMs": 10}})";
  std::ofstream(bad) << R"({"chartboost": {"mode": "scripted"}, "admob": {"mode": "maybe"}})";
  std::string error;
  ASSERT_TRUE(NativeExtensions::useSettingsFile(good.string(), error)) << error;
  EXPECT_EQ(NativeExtensions::settings("admob").fillMs, 10);
  for (const fs::path& p : {bad, dir / "missing.json", dir}) {
    error.clear();
    EXPECT_FALSE(NativeExtensions::useSettingsFile(p.string(), error));
    EXPECT_EQ(error.rfind(p.string() + ": ", 0), 0u) << error;
  }
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  // The refused file set nothing, not even its good part.
  EXPECT_EQ(NativeExtensions::settings("chartboost").mode, Mode::Unsupported);
  EXPECT_EQ(NativeExtensions::settings("admob").fillMs, 10);
}

// ---- the bridge ----

TEST_F(NativeExtensionsTest, AnAbsentExtensionHasNoContextAndTheTryIsLogged) {
  NativeExtensions::setMode("admob", Mode::Absent);
  EXPECT_EQ(ExtensionContext::createExtensionContext("admob"), nullptr);
  // No stand-in at all: absent as well.
  EXPECT_EQ(ExtensionContext::createExtensionContext("vungle"), nullptr);
  EXPECT_THROW(ExtensionContext::createExtensionContext(""), flash::ArgumentError);
  auto log = NativeExtensions::log("admob");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["name"], "createExtensionContext");
  EXPECT_TRUE(log[0]["result"].is_null());
}

TEST_F(NativeExtensionsTest, EventsComeOnALaterTurnNeverInsideTheCall) {
  NativeExtensions::Settings s;
  s.mode = Mode::Scripted;
  s.fillMs = 0;
  NativeExtensions::set("chartboost", s);
  auto context = ExtensionContext::createExtensionContext("chartboost");
  ASSERT_TRUE(context);
  std::vector<std::string> heard;
  auto listener = Listener::fromFunction([&](Event& e) {
    auto& status = static_cast<StatusEvent&>(e);
    heard.push_back(status.code + "@" + status.level);
  });
  context->addEventListener(StatusEvent::STATUS, listener);
  context->call("startWith", {Value("app"), Value("signature")});
  context->call("cacheInterstitial", {Value("Default")});
  EXPECT_TRUE(heard.empty()) << "a fill of 0 ms still answers after the call";
  Player::instance().advance(1);
  EXPECT_EQ(heard, std::vector<std::string>{"didCacheInterstitial@Default"});
  EXPECT_TRUE(context->call("hasInterstitial", {Value("Default")}).asBool());

  // A disposed context takes no more calls and hears no more events.
  context->call("showInterstitial", {Value("Default")});
  context->dispose();
  EXPECT_THROW(context->call("hasInterstitial", {Value("Default")}), flash::IllegalOperationError);
  Player::instance().advance(100);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_THROW(ExtensionContext::createExtensionContext("chartboost")->call("rewind"), flash::ArgumentError);
}

TEST_F(NativeExtensionsTest, EveryCallAndEventIsALineOfTheLogWithSecretsHidden) {
  NativeExtensions::Settings s;
  s.mode = Mode::Scripted;
  s.fillMs = 250;
  NativeExtensions::set("chartboost", s);
  Player::instance().advance(1000);
  auto context = ExtensionContext::createExtensionContext("chartboost");
  context->call("startWith", {Value("app-1"), Value("0123456789")});
  context->call("cacheInterstitial", {Value("Main Menu")});
  try {
    context->call("rewind", {Value(1)});
  } catch (const flash::ArgumentError&) {
  }
  Player::instance().advance(300);

  const auto log = NativeExtensions::log("chartboost");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], nlohmann::json::parse(R"({"t":1000,"ext":"chartboost","kind":"call","name":"startWith",
      "args":["app-1","<secret, 10 characters>"],"result":null})"));
  EXPECT_EQ(log[2]["args"], nlohmann::json::parse(R"(["Main Menu"])"));
  EXPECT_EQ(log[3]["name"], "rewind");
  EXPECT_NE(log[3]["error"].get<std::string>().find("#3500"), std::string::npos);
  EXPECT_EQ(log[4], nlohmann::json::parse(R"({"t":1250,"ext":"chartboost","kind":"event",
      "name":"didCacheInterstitial","args":["Main Menu"]})"));
  // The file holds the same lines after the run's start line, fields in reading order.
  auto lines = fileLines();
  ASSERT_EQ(lines.size(), log.size() + 1);
  EXPECT_EQ(lines[0]["kind"], "start");
  EXPECT_EQ(std::vector<nlohmann::json>(lines.begin() + 1, lines.end()), log);
  std::ifstream in(dir / "extensions.jsonl");
  std::string first;
  std::getline(in, first);
  std::getline(in, first);
  EXPECT_EQ(first.rfind("{\"t\":1000,\"ext\":\"chartboost\",\"kind\":\"call\",\"name\":", 0), 0u) << first;
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("0123456789"), std::string::npos);
}

TEST_F(NativeExtensionsTest, EachRunsPartOfTheLogFileBeginsWithAStartLine) {
  // A run that calls nothing writes nothing.
  Player::instance().advance(500);
  EXPECT_FALSE(fs::exists(dir / "extensions.jsonl"));

  // The bounds come from the clock the start line reads (the system clock,
  // to the millisecond): std::time reads a coarser clock that can lag it by
  // a tick, and near a second's boundary the two disagree.
  const auto msNow = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // A start line's time ("2026-12-17T21:58:12.001Z") in ms since 1970, -1 when it is not one.
  const auto msOf = [](const std::string& text) -> long long {
    std::tm utc{};
    int ms = -1;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &ms) != 7)
      return -1;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<long long>(::timegm(&utc)) * 1000 + ms;
  };
  const long long before = msNow();
  // Two runs on one data folder, each a fresh runtime whose clock starts again.
  for (int run = 0; run < 2; ++run) {
    Player::instance().reset();
    NativeExtensions::reset();
    NativeExtensions::setMode("chartboost", Mode::Scripted);
    Player::instance().advance(700);
    auto context = ExtensionContext::createExtensionContext("chartboost");
    context->call("startWith", {Value("app"), Value("signature")});
  }
  const long long after = msNow();

  const auto lines = fileLines();
  ASSERT_EQ(lines.size(), 6u);
  for (size_t at : {0u, 3u}) {
    const auto& start = lines[at];
    EXPECT_EQ(start.size(), 4u) << start;
    EXPECT_EQ(start["t"], 0) << start;
    EXPECT_EQ(start["kind"], "start") << start;
    EXPECT_EQ(start["pid"], static_cast<int>(::getpid())) << start;
    const std::string time = start["time"];
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << time;
    EXPECT_LE(before, msOf(time)) << time;
    EXPECT_LE(msOf(time), after) << time;
    EXPECT_EQ(lines[at + 1]["name"], "createExtensionContext");
    EXPECT_EQ(lines[at + 1]["t"], 700) << "the clock of the run";
    EXPECT_EQ(lines[at + 2]["name"], "startWith");
  }
  // The start line is the file's: the log kept in memory holds the calls alone.
  for (const auto& line : NativeExtensions::log()) EXPECT_EQ(line["kind"], "call") << line;
}

}  // namespace
