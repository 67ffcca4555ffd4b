#include "platform/native/NativeExtensions.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>

#include "platform/core/Json.h"
#include "platform/native/AdMob.h"
#include "platform/native/AdColonyStandIn.h"
#include "platform/native/AdMobStandIn.h"
#include "platform/native/AmazonMobileAds.h"
#include "platform/native/AmazonStandIn.h"
#include "platform/native/BaiDu.h"
#include "platform/native/BaiduStandIn.h"
#include "platform/native/Chartboost.h"
#include "platform/native/ChartboostStandIn.h"
#include "platform/native/CoreMobile.h"
#include "platform/native/DeviceStandIn.h"
#include "platform/native/GoViral.h"
#include "platform/native/NativeExtension.h"
#include "platform/native/PurchaseStandIn.h"
#include "platform/native/SocialStandIn.h"
#include "platform/native/StoreKit.h"
#include "platform/native/Vungle.h"
#include "platform/native/VungleStandIn.h"
#include "platform/storage/StorageFiles.h"
#include "platform/utils/Scheduler.h"
#include "platform/utils/WallClock.h"

namespace native {

namespace {

// The stand-ins there are, by extension id.
using Factory = std::function<std::shared_ptr<NativeExtension>(const std::string&, const NativeExtensions::Settings&)>;
const std::map<std::string, Factory>& standIns() {
  static const std::map<std::string, Factory> table = {
      {"admob",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<admob::AdMobStandIn>(id, s);
       }},
      {"chartboost",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<chartboost::ChartboostStandIn>(id, s);
       }},
      {"device",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<coremobile::DeviceStandIn>(id, s);
       }},
      {"purchase",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<storekit::PurchaseStandIn>(id, s);
       }},
      {"social",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<goviral::SocialStandIn>(id, s);
       }},
      {"adcolony",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<adcolony::AdColonyStandIn>(id, s);
       }},
      {"vungle",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<vungle::VungleStandIn>(id, s);
       }},
      {"amazon",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<amazon::AmazonStandIn>(id, s);
       }},
      {"baidu",
       [](const std::string& id, const NativeExtensions::Settings& s) -> std::shared_ptr<NativeExtension> {
         return std::make_shared<baidu::BaiduStandIn>(id, s);
       }},
  };
  return table;
}

struct State {
  std::map<std::string, NativeExtensions::Settings> settings;
  std::map<std::string, std::shared_ptr<NativeExtension>> halves;
  std::deque<nlohmann::json> lines;
  // The log file this run has written its start line to (empty: none yet).
  std::filesystem::path startedFile;
};

// Never destroyed: adapters that outlive it at exit still reach it.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

bool NativeExtensions::useSettingsFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": cannot read the extensions file: it is a directory";
    return false;
  }
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size > Settings::kMaxBytes) {
    error = path + ": the extensions file is too large (" + std::to_string(size) + " bytes; at most " +
            std::to_string(Settings::kMaxBytes) + ")";
    return false;
  }
  auto bytes = flash::storage::readFile(path, Settings::kMaxBytes);
  if (!bytes) {
    error = path + ": cannot read the extensions file" + (std::filesystem::exists(path, ec) ? "" : ": no such file");
    return false;
  }
  std::map<std::string, Settings> read;
  std::string why;
  if (!Settings::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), read, why)) {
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
  return it == all.end() ? defaults(id) : it->second;
}

NativeExtensions::Settings NativeExtensions::defaults(const std::string& id) {
  Settings s;
  if (id == "vungle" || id == "amazon" || id == "baidu") s.mode = Mode::Absent;
  return s;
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
  auto textOf = [](const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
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
    const auto file = logFile();
    if (state().startedFile != file) {
      // The runs that share a data folder share its log: each begins with a line saying so.
      flash::storage::appendJsonLine(file, startLine());
      state().startedFile = file;
    }
    flash::storage::appendJsonLine(file, text);
  } catch (...) {
    // Reported by the storage layer; the line is kept in memory.
  }
}

std::string NativeExtensions::startLine() {
  const double now = flash::utils::wallClockMs();
  const auto seconds = static_cast<std::time_t>(std::floor(now / 1000));
  const auto ms = static_cast<int64_t>(now - static_cast<double>(seconds) * 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char time[40];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms));
  return "{\"t\":0,\"kind\":\"start\",\"pid\":" + std::to_string(::getpid()) + ",\"time\":\"" + time + millis +
         "\"}";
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
  coremobile::CoreMobile::reset();
  storekit::StoreKit::reset();
  goviral::GoViral::reset();
  vungle::Vungle::reset();
  amazon::AmazonMobileAds::reset();
  baidu::BaiDu::reset();
  for (auto& [id, half] : s.halves) half->takeDown();
  s.halves.clear();
  s.settings.clear();
  s.lines.clear();
  s.startedFile.clear();
}

}  // namespace native
