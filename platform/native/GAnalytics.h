#pragma once
// The analytics extension: trackers chosen by tracking id that record hits
// (screen views). This build has no analytics service behind it and sends
// nothing over the network: every hit is appended as one JSON line to
// "analytics.jsonl" in the application's data folder and kept in memory
// (the most recent kMaxKeptHits), where tests read it.
//
// A hit line is one JSON object:
//   {"seq":1,"time":1767225600000,"tracker":"UA-1","type":"screenview",
//    "screen":"/Game_Init/gameId=...","params":{"cd1":"x"}}
// "seq" counts the hits of the run from 1, "time" is the wall clock in ms
// since 1970, "params" is present only when extra parameters were given
// (their values as text). Lines are kept as the log writes them: user
// information of addresses masked, values over 1 KB cut, and the file rolls
// over at 10 MB (flash::storage::cutJsonLine, appendJsonLine).
//
// Failures: create() throws IllegalOperationError when the extension is not
// supported or already created and ArgumentError for an empty tracking id;
// analytics() throws IllegalOperationError before create(); getTracker()
// throws ArgumentError for an empty tracking id. A hit that cannot be written
// to the log file is still kept in memory (the file is a record, not a queue);
// the failure is reported on stderr. A last line cut short by a kill stays as
// it is: the next hit starts on a new line (flash::storage::appendJsonLine).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/ScriptObject.h"
#include "platform/core/Value.h"

namespace native::analytics {

class GAnalytics;

class GATracker : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  explicit GATracker(std::string trackingId);

  const std::string& trackingId() const { return trackingId_; }
  // Records a screen view named `screenName`. `params` (an object, or null
  // or undefined for none) adds custom fields: its own properties, values
  // as text.
  void trackScreenView(const std::string& screenName, const flash::Value& params = flash::Value::null());

 private:
  std::string trackingId_;
};

class GAnalytics : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  // The hits kept in memory at most; older ones are dropped from memory (not from the file).
  static constexpr size_t kMaxKeptHits = 4096;
  static constexpr const char* kLogFileName = "analytics.jsonl";

  static bool isSupported();
  // Creates the one extension instance with its default tracker.
  static std::shared_ptr<GAnalytics> create(const std::string& defaultTrackerId);
  // The instance made by create().
  static std::shared_ptr<GAnalytics> analytics();

  const std::string& defaultTrackerId() const { return defaultTrackerId_; }
  std::shared_ptr<GATracker> defaultTracker() { return getTracker(defaultTrackerId_); }
  // The tracker for `trackingId`, the same object for the same id.
  std::shared_ptr<GATracker> getTracker(const std::string& trackingId);

  // ---- What the stand-in adds (tests, tools) ----

  // The hits recorded in this run, oldest first.
  static std::vector<nlohmann::json> hits();
  static void clearHits();
  // The log file: "analytics.jsonl" in the data folder (flash::storage::DataDirectory).
  static std::filesystem::path logFile();
  // false makes create() fail, as on a device without the extension's native half.
  static void setSupported(bool supported);
  // Forgets the instance and the kept hits, supported again (a fresh runtime, or a test).
  static void reset();

  explicit GAnalytics(std::string defaultTrackerId);

 private:
  friend class GATracker;
  static void record(nlohmann::json hit);

  std::string defaultTrackerId_;
  std::vector<std::shared_ptr<GATracker>> trackers_;
};

}  // namespace native::analytics
