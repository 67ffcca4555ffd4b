/*
 * Funnels each recorded hit through one process-wide state: the support flag, the single instance,
 * the recent hits and their counter, all behind one mutex. A tracker builds a JSON object for a
 * screen view and passes it to record(), which numbers and stamps it, keeps it in memory and then
 * appends it to the log. create() has to succeed before analytics() returns the instance, but
 * recording needs no instance, since it touches only the shared state. The script bindings turn
 * absent or null arguments into empty text before they reach the C++ methods.
 */
#include "platform/native/GAnalytics.h"

#include <deque>
#include <mutex>

#include "platform/core/Error.h"
#include "platform/utils/WallClock.h"
#include "platform/storage/StorageFiles.h"

namespace native::analytics {

namespace {

// The mutex guards the other fields, and each function that reads or writes them takes it first.
// It is not recursive, so code that runs under the lock must not call back into a function that
// locks it.
struct State {
  std::mutex mutex;
  bool supported = true;
  std::shared_ptr<GAnalytics> instance;
  std::deque<nlohmann::json> hits;
  uint64_t seq = 0;
};

// A function-local static is built on first use, and the language makes that first use safe when
// several threads arrive together.
State& state() {
  static State s;
  return s;
}

double wallClockMs() { return flash::utils::wallClockMs(); }

// The value as text, as the script language writes it; "" when even that fails.
std::string textOf(const flash::Value& v) {
  try {
    return v.toString();
  } catch (...) {
    return std::string();
  }
}

}  // namespace

// ---- GATracker ----

GATracker::GATracker(std::string trackingId) : trackingId_(std::move(trackingId)) {}

void GATracker::trackScreenView(const std::string& screenName, const flash::Value& params) {
  nlohmann::json hit = {{"tracker", trackingId_}, {"type", "screenview"}, {"screen", screenName}};
  // Null, undefined and other non-object values count as no parameters, and the hit is recorded
  // without them.
  if (params.isObject()) {
    nlohmann::json extra = nlohmann::json::object();
    for (const auto& [name, value] : params.asObject()->dynamicProperties()) extra[name] = textOf(value);
    // An object with no properties leaves "params" out altogether. One with cd1 = 5 gives
    // "params":{"cd1":"5"}.
    if (!extra.empty()) hit["params"] = std::move(extra);
  }
  GAnalytics::record(std::move(hit));
}

flash::ClassInfo& GATracker::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GATracker>("native.analytics::GATracker", &flash::ScriptObject::classInfo())
          .prop("trackingId", &GATracker::trackingId)
          .rawMethod("trackScreenView",
                     [](GATracker& t, const flash::ValueList& args) {
                       // A missing, null or undefined name becomes an empty screen name instead of
                       // the word "null" or "undefined".
                       const flash::Value name = args.empty() ? flash::Value() : args[0];
                       t.trackScreenView(name.isNullish() ? std::string() : name.toString(),
                                         args.size() > 1 ? args[1] : flash::Value::null());
                       return flash::Value();
                     })
          .build();
  return ci;
}

// ---- GAnalytics ----

GAnalytics::GAnalytics(std::string defaultTrackerId) : defaultTrackerId_(std::move(defaultTrackerId)) {}

bool GAnalytics::isSupported() {
  std::lock_guard lock(state().mutex);
  return state().supported;
}

// The lock spans the checks and the assignment, so two threads cannot both create an instance. The
// order of the checks decides the error: a second call with an empty id reports that the instance
// exists, not that the id is empty.
std::shared_ptr<GAnalytics> GAnalytics::create(const std::string& defaultTrackerId) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.supported) throw flash::IllegalOperationError("GAnalytics is not supported on this device");
  if (s.instance) throw flash::IllegalOperationError("GAnalytics has already been created; use GAnalytics.analytics");
  if (defaultTrackerId.empty()) throw flash::ArgumentError("GAnalytics.create: the default tracking id is empty");
  s.instance = std::make_shared<GAnalytics>(defaultTrackerId);
  return s.instance;
}

std::shared_ptr<GAnalytics> GAnalytics::analytics() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.instance) throw flash::IllegalOperationError("GAnalytics has not been created; call GAnalytics.create first");
  return s.instance;
}

// Ids are compared exactly, in a linear search. trackers_ belongs to the instance and is not
// covered by the state's mutex, so calls on one instance must not overlap.
std::shared_ptr<GATracker> GAnalytics::getTracker(const std::string& trackingId) {
  if (trackingId.empty()) throw flash::ArgumentError("GAnalytics.getTracker: the tracking id is empty");
  for (const auto& t : trackers_)
    if (t->trackingId() == trackingId) return t;
  trackers_.push_back(std::make_shared<GATracker>(trackingId));
  return trackers_.back();
}

// The lock is held until the line is appended, so lines reach the file in the order of their
// "seq".
void GAnalytics::record(nlohmann::json hit) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  nlohmann::json line = {{"seq", ++s.seq}, {"time", wallClockMs()}};
  // Merges the hit's fields into the stamped line; a key present in both would take the hit's
  // value, so hits must not use "seq" or "time" for their own data.
  line.update(hit);
  // Texts that are not valid UTF-8 are written with replacement characters, never refused.
  // The line as the log takes it (addresses masked, long values cut).
  const std::string text =
      flash::storage::cutJsonLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // What is kept is what was written: parse the line back.
  s.hits.push_back(nlohmann::json::parse(text));
  while (s.hits.size() > kMaxKeptHits) s.hits.pop_front();
  try {
    flash::storage::appendJsonLine(flash::storage::DataDirectory::get() / kLogFileName, text);
  } catch (...) {
    // Reported by the storage layer; the hit is kept in memory.
  }
}

// Returns a copy made under the lock, so later hits do not change what the caller holds.
std::vector<nlohmann::json> GAnalytics::hits() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return {s.hits.begin(), s.hits.end()};
}

// The counter goes on: after hits 1 to 3 and a clear, the next one is 4.
void GAnalytics::clearHits() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.hits.clear();
}

std::filesystem::path GAnalytics::logFile() { return flash::storage::DataDirectory::get() / kLogFileName; }

// Affects later create() calls only; an instance that already exists is still returned by
// analytics().
void GAnalytics::setSupported(bool supported) {
  std::lock_guard lock(state().mutex);
  state().supported = supported;
}

void GAnalytics::reset() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.supported = true;
  s.instance.reset();
  s.hits.clear();
  // The next hit is number 1 again. The log file is not emptied here, so it can hold the same
  // number more than once.
  s.seq = 0;
}

flash::ClassInfo& GAnalytics::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GAnalytics>("native.analytics::GAnalytics", &flash::ScriptObject::classInfo())
          .prop("defaultTrackerId", &GAnalytics::defaultTrackerId)
          .rawMethod("getTracker",
                     [](GAnalytics& a, const flash::ValueList& args) -> flash::Value {
                       // A missing or null id becomes empty text, which getTracker() refuses with
                       // an ArgumentError.
                       const flash::Value id = args.empty() ? flash::Value() : args[0];
                       return flash::Value(a.getTracker(id.isNullish() ? std::string() : id.toString()));
                     })
          .build();
  return ci;
}

}  // namespace native::analytics
