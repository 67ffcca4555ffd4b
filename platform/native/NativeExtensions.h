#pragma once
// The native halves of the extensions on this desktop: one stand-in for each
// extension id, in one of three modes.
//
//   absent       the extension is not packaged with the application:
//                ExtensionContext::createExtensionContext gives null, and the
//                extension's classes fail as they would without it;
//   unsupported  the extension is there, but this device has no service
//                behind it: its calls answer "nothing" (false, no ad) and no
//                event ever comes;
//   scripted     the stand-in plays a service that answers: an ad requested
//                fills (or fails) fillMs later; a shown ad is drawn over the
//                stage (AdOverlay) until the player closes it, dismissMs
//                passes or it is clicked (by the player, or by itself after
//                clickMs).
//
// Without settings every extension is unsupported: this desktop has no ad
// network. Vungle, Amazon and Baidu are absent instead: the game was built
// with their scripted interfaces but without their native halves. Tests set
// a mode in code (set, setMode); a person trying the program gives a
// settings file (--extensions FILE; ExtensionSettings says what it holds).
//
// The log: every call into a native half and every event it sends becomes
// one JSON line of "extensions.jsonl" in the data folder, also kept in
// memory (the most recent kMaxKeptLines) for tests:
//
//   {"t":2100,"ext":"admob","kind":"call","name":"loadInterstitial","args":["ca-1",false,null],"result":null}
//   {"t":3100,"ext":"admob","kind":"event","name":"onReceivedAd","args":["interstitial"]}
//
// Runs that share a data folder append to one file, so the first line a run
// writes there says that a run starts, with its process id and the UTC time
// (ISO 8601), and is not kept in memory:
//
//   {"t":0,"kind":"start","pid":4242,"time":"2026-12-17T17:45:05.120Z"}
//
// "t" is the runtime's clock (ms since start), "args" the values passed
// (JSON, see flash::json::toJson; a secret, such as an app signature, only
// as "<secret, N characters>"); a call line carries the "result" it gave or
// the "error" it threw. Making a context is logged as the call
// "createExtensionContext", with a null result when the extension is absent.
// A line that cannot be written is still kept in memory; the storage layer
// reports the failure on stderr.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"
#include "platform/native/ExtensionSettings.h"

namespace native {

class NativeExtension;

class NativeExtensions {
 public:
  using Settings = ExtensionSettings;
  using Mode = ExtensionSettings::Mode;

  static constexpr size_t kMaxKeptLines = 4096;
  static constexpr const char* kLogFileName = "extensions.jsonl";

  // ---- settings ----

  // Reads the settings file at `path` and uses what it names (the others
  // keep their settings). False, with `error` starting "PATH: ", when the file
  // cannot be read or ExtensionSettings::parse refuses it; nothing changes then.
  static bool useSettingsFile(const std::string& path, std::string& error);

  // The settings of `id` from now on (a native half made before keeps its own).
  static void set(const std::string& id, const Settings& settings);
  static void setMode(const std::string& id, Mode mode);
  static Settings settings(const std::string& id);
  // The settings of `id` when nothing sets them.
  static Settings defaults(const std::string& id);

  // ---- the native halves ----

  // The native half of `id` for this run, made at its first use with the
  // settings of that moment; null when the extension is absent or has no
  // stand-in.
  static std::shared_ptr<NativeExtension> find(const std::string& id);

  // ---- the log ----

  static void record(const std::string& ext, const std::string& kind, const std::string& name,
                     const flash::ValueList& args, const nlohmann::json* result = nullptr,
                     const std::string* error = nullptr);
  // The lines of this run, oldest first; those of one extension.
  static std::vector<nlohmann::json> log();
  static std::vector<nlohmann::json> log(const std::string& ext);
  static void clearLog();
  static std::filesystem::path logFile();
  // The line that begins a run's part of the log file.
  static std::string startLine();

  // Forgets the native halves (what they show is taken off the stage), the
  // settings and the kept log (a fresh runtime, or a test: its first line
  // in the log file is a start line again).
  static void reset();
};

}  // namespace native
