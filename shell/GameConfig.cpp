/*
 * Reads the application's configuration from a packed record into the fields of one shared
 * instance. unpack turns the bytes back into plain data with a key made from the application id,
 * and readConfig then takes the values one by one in a fixed order. Which record to read and the
 * current instance are file-wide state: the use functions change the choice and drop the instance,
 * and the next instance() reads anew. A failure part way keeps the fields already read and leaves
 * the others at their defaults.
 */
#include "shell/GameConfig.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "platform/core/RegExp.h"
#include "platform/display/BitmapData.h"
#include "platform/system/NativeApplication.h"
#include "platform/utils/AMF3.h"

#ifndef MOSSGATE_DEFAULT_TRACKING_ID
#error "MOSSGATE_DEFAULT_TRACKING_ID (the shell's built-in tracking id) is a build setting"
#endif

namespace mossgate::assets {
// The embedded record, in the source the build writes from
// assets/config/record.json.
std::span<const uint8_t> configRecord();
}  // namespace mossgate::assets

namespace quillhaven::core {

using flash::Value;
using flash::utils::ByteArray;

namespace {

constexpr const char* DEFAULT_TRACKING_ID = MOSSGATE_DEFAULT_TRACKING_ID;

// Text made from a read value is bounded: an array of references to one
// array of references ... would join into gigabytes of text from a few bytes.
constexpr size_t kMaxTextLength = size_t{1} << 20;
// Counted apart from the length, because empty strings and empty arrays cost a visit without
// adding any text.
constexpr size_t kMaxTextVisits = size_t{1} << 20;

// ---- Which record the next instance reads ----

enum class Source { Embedded, Given, None };

// `bytes` counts only for Source::Given. `name` opens the reports, so it has to read as the
// subject of a sentence.
struct RecordChoice {
  Source source = Source::Embedded;
  std::vector<uint8_t> bytes;
  std::string name = "the built-in configuration record";  // for reports
};

RecordChoice& recordChoice() {
  static RecordChoice choice;
  return choice;
}

// Empty until the first instance() call, and again after each change of record.
std::shared_ptr<GameConfig>& current() {
  static std::shared_ptr<GameConfig> config;
  return config;
}

// ---- Conversions of read values ----

// Measures the text String(v) would make, throwing when it passes the bounds.
// Arrays join as String() joins them: a cycle adds nothing.
class TextMeasure {
 public:
  // Adds up lengths without building the joined text. For ["ab", null, "c"] it counts 2
  // separators, then 2 and 1 characters: 5, the length of "ab,,c".
  void add(const Value& v) {
    if (++visits_ > kMaxTextVisits) tooLong();
    if (v.isArray()) {
      const flash::Array* a = v.asArray().get();
      // Holds just the arrays being walked at the moment. Meeting one of them again is a cycle and
      // ends there, while an array that appears twice side by side has left the set by then and is
      // counted both times, as its text would be.
      if (!onStack_.insert(a).second) return;
      if (a->items.size() > 1) grow(a->items.size() - 1);
      for (const Value& e : a->items)
        if (!e.isNullish()) add(e);
      onStack_.erase(a);
    } else if (auto bytes = v.as<ByteArray>()) {
      // The byte count is used as the measure, so no text is made from a possibly large array of
      // bytes.
      grow(bytes->length());
    } else if (v.isString()) {
      grow(v.asString().size());
    } else {
      grow(v.toString().size());
    }
  }

 private:
  void grow(size_t n) {
    // Compared by subtraction so that a huge n cannot overflow the sum. total_ stays at or below
    // the limit, so the difference cannot wrap: with 1048570 counted, 6 more pass and 7 throw.
    if (n > kMaxTextLength - total_) tooLong();
    total_ += n;
  }
  [[noreturn]] static void tooLong() {
    throw flash::RangeError("The configuration record holds a value too long for text.");
  }
  size_t total_ = 0;
  size_t visits_ = 0;
  std::unordered_set<const flash::Array*> onStack_;
};

void checkTextLength(const Value& v) {
  // Other values skip the measure; a string's text, for one, is already in memory at its full
  // length.
  if (v.isArray() || v.isObject()) TextMeasure().add(v);
}

[[noreturn]] void coercionFailed(const Value& v, const char* type) {
  // The class name only: the value's own text may be huge.
  throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + flash::getQualifiedClassName(v) +
                             " to " + type + ".",
                         1034);
}

// String(v), with null and undefined giving null.
std::optional<std::string> toText(const Value& v) {
  if (v.isNullish()) return std::nullopt;
  checkTextLength(v);
  return v.toString();
}

int32_t toInteger(const Value& v) {
  // In ActionScript an array becomes a number by way of its text, so the same bound is applied
  // before the conversion.
  checkTextLength(v);
  return v.toInt();
}

// The value as an Array; null and undefined give null, anything else is a
// type error.
Value asArray(const Value& v) {
  // A missing value is allowed and gives null, but a value of another class throws, which ends the
  // reading of the record at this field.
  if (v.isNullish()) return Value::null();
  if (!v.isArray()) coercionFailed(v, "Array");
  return v;
}

// The value as an Array, or null for anything else.
Value arrayOrNull(const Value& v) { return v.isArray() ? v : Value::null(); }

template <class T>
std::shared_ptr<T> asObject(const Value& v, const char* type) {
  if (v.isNullish()) return nullptr;
  auto p = v.as<T>();
  if (!p) coercionFailed(v, type);
  return p;
}

// ---- Reflection ----

Value toValue(const std::optional<std::string>& s) { return s ? Value(*s) : Value::null(); }
// Together with the string and pointer overloads these let readOnly wrap a field of any type
// listed in classInfo; a missing string or an empty pointer reads as null.
Value toValue(int32_t n) { return Value(n); }
Value toValue(bool b) { return Value(b); }
Value toValue(const Value& v) { return v; }
template <class T>
Value toValue(const std::shared_ptr<T>& p) {
  return p ? Value(std::static_pointer_cast<flash::ScriptObject>(p)) : Value::null();
}

template <class F>
flash::PropertyInfo readOnly(F GameConfig::*member) {
  flash::PropertyInfo p;
  // Only the getter is filled in. The cast is unchecked and relies on the property being
  // registered on GameConfig alone.
  p.get = [member](flash::ScriptObject& o) { return toValue(static_cast<GameConfig&>(o).*member); };
  return p;
}

}  // namespace

flash::ClassInfo& GameConfig::classInfo() {
  using C = GameConfig;
  // Built on the first call and shared from then on. The order here has no bearing on how a record
  // is read; readConfig sets that by itself.
  static flash::ClassInfo ci = flash::ClassBuilder<GameConfig>("com.quillhaven.core::GameConfig",
                                                               &flash::ScriptObject::classInfo())
                                   .property("publisher", readOnly(&C::publisher))
                                   .property("remoteConfigUrl", readOnly(&C::remoteConfigUrl))
                                   .property("scaleMode", readOnly(&C::scaleMode))
                                   .property("aspectRatio", readOnly(&C::aspectRatio))
                                   .property("icon", readOnly(&C::icon))
                                   .property("startDelay", readOnly(&C::startDelay))
                                   .property("proxyDescriptors", readOnly(&C::proxyDescriptors))
                                   .property("keyboardKeys", readOnly(&C::keyboardKeys))
                                   .property("delayedKeyUp", readOnly(&C::delayedKeyUp))
                                   .property("tapKeyMap", readOnly(&C::tapKeyMap))
                                   .property("reservedList", readOnly(&C::reservedList))
                                   .property("referenceDate", readOnly(&C::referenceDate))
                                   .property("adStartDate", readOnly(&C::adStartDate))
                                   .property("storeStartDate", readOnly(&C::storeStartDate))
                                   .property("admobIds", readOnly(&C::admobIds))
                                   .property("chartboostIds", readOnly(&C::chartboostIds))
                                   .property("facebookIds", readOnly(&C::facebookIds))
                                   .property("openButtonCorner", readOnly(&C::openButtonCorner))
                                   .property("productIds", readOnly(&C::productIds))
                                   .property("reservedText", readOnly(&C::reservedText))
                                   .property("amazonIds", readOnly(&C::amazonIds))
                                   .property("adColonyIds", readOnly(&C::adColonyIds))
                                   .property("vungleIds", readOnly(&C::vungleIds))
                                   .property("baiduIds", readOnly(&C::baiduIds))
                                   .property("reservedFlag", readOnly(&C::reservedFlag))
                                   .property("baiduApiKey", readOnly(&C::baiduApiKey))
                                   .property("inputFlags", readOnly(&C::inputFlags))
                                   .property("gameTrackingId", readOnly(&C::gameTrackingId))
                                   .property("shellTrackingId", readOnly(&C::shellTrackingId))
                                   .property("launchAd", readOnly(&C::launchAd))
                                   .property("appStoreId", readOnly(&C::appStoreId))
                                   .property("channelID", readOnly(&C::channelID))
                                   .property("rateMeEnabled", readOnly(&C::rateMeEnabled))
                                   .property("localNotifications", readOnly(&C::localNotifications))
                                   .property("isAmazon", readOnly(&C::isAmazon))
                                   .property("isTV", readOnly(&C::isTV))
                                   .property("iconBitmap", readOnly(&C::iconBitmap))
                                   .build();
  return ci;
}

// ---- The instance and its record ----

GameConfig& GameConfig::instance() {
  auto& config = current();
  // The constructor catches a record's read errors, so a bad record still yields an instance and
  // is not tried again until a use function drops it.
  if (!config) config.reset(new GameConfig());
  return *config;
}

void GameConfig::useRecord(std::span<const uint8_t> bytes) {
  // The bytes are copied because the record is read later, at the next instance() call, when the
  // caller's buffer may be gone.
  recordChoice() = {Source::Given, std::vector<uint8_t>(bytes.begin(), bytes.end()), "the configuration record"};
  current().reset();
}

void GameConfig::useEmbeddedRecord() {
  // A default RecordChoice is the embedded record, with its own name for reports.
  recordChoice() = {};
  current().reset();
}

void GameConfig::useNoRecord() {
  // No name is needed: the constructor returns before it could report anything.
  recordChoice() = {Source::None, {}, {}};
  current().reset();
}

// Checks the file fully before touching the choice, so on failure the record in use and the
// current instance stay as they were and `error` says why.
bool GameConfig::useRecordFile(const std::string& path, std::string& error) {
  std::error_code ec;
  // The error_code forms return false on a file system error, where the plain ones would throw.
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "cannot read the configuration record '" + path + "': " +
            (std::filesystem::exists(path, ec) ? "not a file" : "no such file");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) {
    char chunk[64 * 1024];
    // The last read usually comes up short and fails, yet gcount still tells how much arrived. A
    // file of 150000 bytes comes as 65536, 65536 and 18928, and the next read brings 0 and ends
    // the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      bytes.insert(bytes.end(), chunk, chunk + in.gcount());
      // Tested after each chunk, so an oversized file is given up at most one chunk past the limit
      // instead of being read whole.
      if (bytes.size() > MAX_RECORD_LENGTH) {
        error = "the configuration record '" + path + "' is too large";
        return false;
      }
    }
  }
  // The loop ends on a read error as well as at the end of the file; only the end-of-file flag
  // shows that everything was read. A file that could not be opened lacks the flag too and gets
  // the same message.
  if (!in.eof()) {
    error = "cannot read the configuration record '" + path + "'";
    return false;
  }
  if (bytes.empty()) {
    error = "the configuration record '" + path + "' is empty";
    return false;
  }
  try {
    // A trial run whose result is thrown away. It proves only that the data inflates; a wrong
    // value inside still passes here and comes up when the constructor reads the fields.
    unpack(ByteArray(bytes), std::nullopt);
  } catch (const std::exception& e) {
    error = "the configuration record '" + path +
            "' does not inflate with this application's key (not a record, damaged, or written for another "
            "application id): " + e.what();
    return false;
  }
  useRecord(bytes);
  // Set after useRecord, which replaces the whole choice and would overwrite the name.
  recordChoice().name = "the configuration record '" + path + "'";
  return true;
}

GameConfig& GameConfig::loadFrom(std::span<const uint8_t> bytes) {
  useRecord(bytes);
  return instance();
}

std::string_view GameConfig::defaultTrackingId() { return DEFAULT_TRACKING_ID; }

GameConfig::GameConfig() {
  const RecordChoice& choice = recordChoice();
  // Nothing to read: every field keeps its default.
  if (choice.source == Source::None) return;
  try {
    std::span<const uint8_t> record =
        choice.source == Source::Given ? std::span<const uint8_t>(choice.bytes) : mossgate::assets::configRecord();
    readConfig(ByteArray(std::vector<uint8_t>(record.begin(), record.end())), std::nullopt);
  } catch (const std::exception& e) {
    // A record that cannot be read (further) leaves the defaults. One that
    // simply ends between two values is complete as far as it goes.
    if (atEnd_ || !report) return;
    // next() counts a value before reading it, so zero means that unpack failed and no field was
    // reached.
    if (valuesTaken_ == 0) {
      report(choice.name + " cannot be read (" + e.what() + "); every field keeps its default");
    } else {
      // The count includes the field that failed, hence the minus one: trouble with startDelay,
      // the sixth value, gives a count of 6 and index 5. RECORD_FIELDS therefore has to keep the
      // order in which readConfig reads.
      report(choice.name + " stops at field " + std::to_string(valuesTaken_) + " (" +
             std::string(RECORD_FIELDS[valuesTaken_ - 1]) + "): " + e.what() +
             "; it and the fields after it keep their defaults");
    }
  }
}

GameConfig::~GameConfig() {
  // Read values may hold themselves (AMF references); empty them so that
  // they are freed.
  for (const Value& v : graphs_) flash::amf3::releaseGraph(v);
}

// ---- Reading ----

std::vector<uint8_t> GameConfig::unpack(const ByteArray& bytes, std::optional<std::string> key) {
  // The same limit is applied twice: here to the packed bytes, and below to the inflated ones,
  // since a small record can inflate to a very large one.
  if (bytes.length() > MAX_RECORD_LENGTH) throw flash::IOError("The configuration record is too large.");
  // A working copy, because the steps below change the data in place and the caller's bytes are
  // const.
  ByteArray data(bytes.bytes());
  // A missing key and an empty one are treated alike: the application id from the descriptor is
  // used instead.
  if (!key || key->empty()) {
    // The lazy group stops at the first closing tag, so <id>com.example.app</id> gives
    // com.example.app in group 1; group 0 is the whole match with its tags.
    flash::RegExp idPattern("<id>(.*?)<\\/id>");
    auto found = idPattern.exec(flash::desktop::NativeApplication::nativeApplication()->applicationDescriptor());
    if (!found || found->groups.size() < 2 || !found->groups[1])
      throw flash::Error("the application descriptor has no <id> to make the key from");
    key = *found->groups[1];
  }
  // An empty key (an id that is only the prefix) leaves the data as it is,
  // rather than dividing by its length.
  scramble(data.bytes(), keyFromAppId(*key));
  // Throws on data that is not a zlib stream, which is how a record packed for another application
  // id normally shows itself.
  data.uncompress("zlib", MAX_RECORD_LENGTH);
  return std::move(data.bytes());
}

void GameConfig::readConfig(const ByteArray& bytes, std::optional<std::string> key) {
  ByteArray data(unpack(bytes, std::move(key)));

  // The order of these reads is the record's format, as the values carry no names. Each next()
  // takes exactly one value, so a read added, left out or moved shifts every field after it.
  publisher = toText(next(data));
  remoteConfigUrl = toText(next(data));
  scaleMode = toText(next(data));
  aspectRatio = toText(next(data));
  icon = asObject<ByteArray>(next(data), "flash.utils.ByteArray");
  startDelay = toInteger(next(data));
  proxyDescriptors = asArray(next(data));
  filterProxyDescriptors();
  keyboardKeys = asArray(next(data));
  delayedKeyUp = next(data).toBoolean();
  tapKeyMap = toText(next(data));
  reservedList = asArray(next(data));
  referenceDate = asObject<flash::Date>(next(data), "Date");
  adStartDate = asObject<flash::Date>(next(data), "Date");
  storeStartDate = asObject<flash::Date>(next(data), "Date");
  // These three accept a value of any type and turn what is not an array into null, so reading
  // goes on where asArray would stop it.
  admobIds = arrayOrNull(next(data));
  chartboostIds = arrayOrNull(next(data));
  facebookIds = arrayOrNull(next(data));
  openButtonCorner = toText(next(data));
  productIds = asArray(next(data));
  reservedText = toText(next(data));
  amazonIds = asArray(next(data));
  adColonyIds = asArray(next(data));
  vungleIds = asArray(next(data));
  baiduIds = asArray(next(data));
  reservedFlag = next(data).toBoolean();
  baiduApiKey = toText(next(data));
  inputFlags = toInteger(next(data));
  gameTrackingId = toText(next(data));
  shellTrackingId = toText(next(data));
  // Has to follow both reads. Without a gameTrackingId, shellTrackingId becomes the built-in one
  // even if the record held another.
  if (!gameTrackingId || gameTrackingId->empty()) shellTrackingId = std::string(DEFAULT_TRACKING_ID);
  launchAd = next(data).toBoolean();
  appStoreId = toText(next(data));
  channelID = toText(next(data));
  rateMeEnabled = next(data).toBoolean();
  localNotifications = next(data).toBoolean();
  isAmazon = next(data).toBoolean();
  isTV = next(data).toBoolean();
}

Value GameConfig::next(ByteArray& data) {
  // Counted before the read, so that a value that fails to read or convert is the one the
  // constructor names in its report.
  ++valuesTaken_;
  // Noted before readObject so that the constructor can tell a record that ends between two
  // values, which is accepted silently, from one cut off inside a value.
  atEnd_ = data.bytesAvailable() == 0;
  Value v = data.readObject();
  // Kept before the caller converts the value, so that the destructor can release it even when the
  // conversion throws.
  graphs_.push_back(v);
  return v;
}

// Keeps the descriptors that are set, have a `ui` path and say what to do
// (`property`, `event`, `call` or `todo`), in order.
void GameConfig::filterProxyDescriptors() {
  if (!proxyDescriptors.isArray()) return;
  // A reference into the array itself: the filtering changes the array that proxyDescriptors
  // holds, not a copy.
  auto& items = proxyDescriptors.asArray()->items;
  auto kept = items.begin();
  for (auto& d : items) {
    // A null entry fails the first test, so its properties are not asked for.
    bool keep = d.toBoolean() && d.get("ui").toBoolean() &&
                (d.get("property").toBoolean() || d.get("event").toBoolean() || d.get("call").toBoolean() ||
                 d.get("todo").toBoolean());
    if (keep) {
      // Moves an entry down over the gaps left by dropped ones; the test avoids moving an entry
      // onto itself. With [a, b, c] and b dropped, a stays, c moves to the second place and the
      // erase below removes the third.
      if (&*kept != &d) *kept = std::move(d);
      ++kept;
    } else {
      // Once out of the array, a dropped descriptor can no longer be reached through it, so it
      // gets its own entry for the destructor to release in case it refers to itself.
      graphs_.push_back(std::move(d));
    }
  }
  items.erase(kept, items.end());
}

}  // namespace quillhaven::core
