#include "platform/native/NativeExtensions.h"

#include <cmath>
#include <deque>
#include <set>

#include "platform/core/Json.h"
#include "platform/native/AdMob.h"
#include "platform/native/AdMobStandIn.h"
#include "platform/native/Chartboost.h"
#include "platform/native/ChartboostStandIn.h"
#include "platform/native/NativeExtension.h"
#include "platform/storage/StorageFiles.h"
#include "platform/utils/Scheduler.h"

namespace native {

namespace {

// The stand-ins there are, by extension id.
using Factory = std::function<std::shared_ptr<NativeExtension>(const std::string&, const NativeExtensions::Settings&)>;
const std::map<std::string, Factory>& standIns() {
  static const std::map<std::string, Factory> table = {
      {"admob", [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<admob::AdMobStandIn>(id, s);
       }},
      {"chartboost",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<chartboost::ChartboostStandIn>(id, s);
       }},
  };
  return table;
}

struct State {
  std::map<std::string, NativeExtensions::Settings> settings;
  std::map<std::string, std::shared_ptr<NativeExtension>> halves;
  std::deque<nlohmann::json> lines;
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

// The most a settings document may hold, and how deep it may nest.
constexpr size_t kMaxSettingsBytes = 1 << 20;
constexpr int kMaxSettingsDepth = 8;

bool contains(const std::vector<std::string>& list, const std::string& s) {
  for (const auto& item : list)
    if (item == s) return true;
  return false;
}

std::string quoted(const std::string& s) { return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// A short form of a JSON value for messages.
std::string shown(const nlohmann::json& j) {
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

struct SettingsError {
  std::string message;
};

NativeExtensions::Settings readSettings(const std::string& id, const nlohmann::json& j) {
  auto fail = [&](const std::string& what) { throw SettingsError{id + ": " + what}; };
  if (!j.is_object()) fail("must be an object such as {\"mode\": \"scripted\"} (it is " + shown(j) + ")");
  NativeExtensions::Settings s;
  if (!j.contains("mode")) fail("\"mode\" is missing (absent, unsupported or scripted)");
  const bool ad = contains(NativeExtensions::adExtensions(), id);
  auto number = [&](const std::string& key, const nlohmann::json& v, double max, bool whole) -> double {
    const std::string range = whole ? "a whole number from 0 to " + std::to_string(static_cast<long long>(max))
                                    : "a number of ms from 0 to " + std::to_string(static_cast<long long>(max));
    if (!v.is_number()) fail(key + ": must be " + range + " (it is " + shown(v) + ")");
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < 0 || d > max || (whole && d != std::floor(d)))
      fail(key + ": must be " + range + " (it is " + shown(v) + ")");
    return d;
  };
  for (const auto& [key, v] : j.items()) {
    if (key == "mode") {
      const std::string mode = v.is_string() ? v.get<std::string>() : std::string();
      if (mode == "absent")
        s.mode = NativeExtensions::Mode::Absent;
      else if (mode == "unsupported")
        s.mode = NativeExtensions::Mode::Unsupported;
      else if (mode == "scripted")
        s.mode = NativeExtensions::Mode::Scripted;
      else
        fail("mode: must be \"absent\", \"unsupported\" or \"scripted\" (it is " + shown(v) + ")");
    } else if (ad && key == "fillMs") {
      s.fillMs = number(key, v, NativeExtensions::kMaxMs, false);
    } else if (ad && key == "fail") {
      if (!v.is_boolean()) fail("fail: must be true or false (it is " + shown(v) + ")");
      s.fail = v.get<bool>();
    } else if (ad && key == "failFirst") {
      s.failFirst = static_cast<int>(number(key, v, NativeExtensions::kMaxCount, true));
    } else if (ad && key == "dismissMs") {
      s.dismissMs = number(key, v, NativeExtensions::kMaxMs, false);
    } else if (ad && key == "clickMs") {
      s.clickMs = number(key, v, NativeExtensions::kMaxMs, false);
    } else {
      fail("unknown setting " + quoted(key) +
           (ad ? " (mode, fillMs, fail, failFirst, dismissMs and clickMs are known)" : " (only mode is known)"));
    }
  }
  return s;
}

}  // namespace

const std::vector<std::string>& NativeExtensions::knownExtensions() {
  static const std::vector<std::string> ids = {"admob",  "chartboost", "adcolony", "vungle", "amazon",
                                               "baidu",  "purchase",   "social",   "device"};
  return ids;
}

const std::vector<std::string>& NativeExtensions::adExtensions() {
  static const std::vector<std::string> ids = {"admob", "chartboost", "adcolony", "vungle", "amazon", "baidu"};
  return ids;
}

const char* NativeExtensions::modeName(Mode mode) {
  switch (mode) {
    case Mode::Absent:
      return "absent";
    case Mode::Unsupported:
      return "unsupported";
    case Mode::Scripted:
      return "scripted";
  }
  return "unsupported";
}

bool NativeExtensions::parseSettings(std::string_view text, std::map<std::string, Settings>& out,
                                     std::string& error) {
  if (text.size() > kMaxSettingsBytes) {
    error = "too large (" + std::to_string(text.size()) + " bytes; at most " + std::to_string(kMaxSettingsBytes) + ")";
    return false;
  }
  // Keys given twice and nesting deeper than settings ever need are refused
  // while reading, before the document is built.
  std::vector<std::set<std::string>> keys;
  std::string refused;
  auto check = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (!refused.empty()) return false;
    if (depth > kMaxSettingsDepth) {
      refused = "nested too deeply";
      throw SettingsError{refused};
    }
    if (event == E::object_start) keys.emplace_back();
    if (event == E::object_end && !keys.empty()) keys.pop_back();
    if (event == E::key && !keys.empty()) {
      const std::string key = parsed.get<std::string>();
      if (!keys.back().insert(key).second) {
        refused = "the key " + quoted(key) + " is given twice";
        throw SettingsError{refused};
      }
    }
    return true;
  };
  try {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), check);
    if (!doc.is_object())
      throw SettingsError{"must be one JSON object keyed by extension, such as {\"admob\": {\"mode\": \"scripted\"}}"};
    std::map<std::string, Settings> read;
    for (const auto& [id, value] : doc.items()) {
      if (!contains(knownExtensions(), id)) {
        std::string known;
        for (const auto& k : knownExtensions()) known += (known.empty() ? "" : ", ") + k;
        throw SettingsError{"unknown extension " + quoted(id) + " (known: " + known + ")"};
      }
      read[id] = readSettings(id, value);
    }
    out = std::move(read);
    return true;
  } catch (const SettingsError& e) {
    error = e.message;
  } catch (const nlohmann::json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ..." without its tag.
    std::string what = e.what();
    if (size_t end = what.find("] "); what.rfind("[json.exception", 0) == 0 && end != std::string::npos)
      what = what.substr(end + 2);
    error = "not JSON: " + what;
  } catch (const std::exception& e) {
    error = std::string("not JSON: ") + e.what();
  }
  return false;
}

bool NativeExtensions::useSettingsFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": cannot read the extensions file: it is a directory";
    return false;
  }
  auto bytes = flash::storage::readFile(path, kMaxSettingsBytes + 1);
  if (!bytes) {
    error = path + ": cannot read the extensions file" + (std::filesystem::exists(path, ec) ? "" : ": no such file");
    return false;
  }
  std::map<std::string, Settings> read;
  std::string why;
  if (!parseSettings(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), read, why)) {
    error = path + ": " + why;
    return false;
  }
  for (const auto& [id, s] : read) set(id, s);
  return true;
}

void NativeExtensions::set(const std::string& id, const Settings& settings) { state().settings[id] = settings; }

void NativeExtensions::setMode(const std::string& id, Mode mode) {
  Settings s = settings(id);
  s.mode = mode;
  set(id, s);
}

NativeExtensions::Settings NativeExtensions::settings(const std::string& id) {
  auto& all = state().settings;
  auto it = all.find(id);
  return it == all.end() ? Settings{} : it->second;
}

std::shared_ptr<NativeExtension> NativeExtensions::find(const std::string& id) {
  auto& s = state();
  if (auto it = s.halves.find(id); it != s.halves.end()) return it->second;
  const Settings settings = NativeExtensions::settings(id);
  if (settings.mode == Mode::Absent) return nullptr;
  auto factory = standIns().find(id);
  if (factory == standIns().end()) return nullptr;
  auto half = factory->second(id, settings);
  s.halves[id] = half;
  return half;
}

void NativeExtensions::record(const std::string& ext, const std::string& kind, const std::string& name,
                              const flash::ValueList& args, const nlohmann::json* result, const std::string* error) {
  // The fields in the order a person reads them; texts that are not valid
  // UTF-8 are written with replacement characters.
  auto textOf = [](const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  nlohmann::json logged = nlohmann::json::array();
  for (const auto& a : args) logged.push_back(flash::json::toJson(a));
  std::string text = "{\"t\":" + std::to_string(flash::utils::getTimer()) + ",\"ext\":" + textOf(ext) +
                     ",\"kind\":" + textOf(kind) + ",\"name\":" + textOf(name) + ",\"args\":" + textOf(logged);
  if (result) text += ",\"result\":" + textOf(*result);
  if (error) text += ",\"error\":" + textOf(*error);
  text += "}";
  auto& lines = state().lines;
  lines.push_back(nlohmann::json::parse(text));
  while (lines.size() > kMaxKeptLines) lines.pop_front();
  try {
    flash::storage::appendJsonLine(logFile(), text);
  } catch (...) {
    // Reported by the storage layer; the line is kept in memory.
  }
}

std::vector<nlohmann::json> NativeExtensions::log() { return {state().lines.begin(), state().lines.end()}; }

std::vector<nlohmann::json> NativeExtensions::log(const std::string& ext) {
  std::vector<nlohmann::json> out;
  for (const auto& line : state().lines)
    if (line["ext"] == ext) out.push_back(line);
  return out;
}

void NativeExtensions::clearLog() { state().lines.clear(); }

std::filesystem::path NativeExtensions::logFile() { return flash::storage::DataDirectory::get() / kLogFileName; }

void NativeExtensions::reset() {
  auto& s = state();
  // The scripted interfaces drop their contexts first.
  admob::AdMob::reset();
  chartboost::Chartboost::reset();
  for (auto& [id, half] : s.halves) half->takeDown();
  s.halves.clear();
  s.settings.clear();
  s.lines.clear();
}

}  // namespace native
