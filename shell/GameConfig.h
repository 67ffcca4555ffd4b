#pragma once
// The game's settings record: ad networks and ids, the remote configuration
// URL, stage scale mode and aspect ratio, start screen, display-object proxy
// descriptors, on-screen keys, analytics and store ids and a few switches.
//
// The record is embedded in the program (built from assets/config/record.json
// by tools/configrec) and read once, at the first use of `instance()`. Its
// format, outermost layer first:
//   1. every byte XOR-ed with the key's UTF-16 code units, repeating (the low
//      8 bits kept); the key is the application id of the descriptor with the
//      first "ios." removed;
//   2. a zlib stream;
//   3. up to 36 AMF3 values one after the other, in the order of
//      RECORD_FIELDS, without header, count or checksum.
// Reading stops at the first fault (no record, wrong key, data ending early,
// a value of the wrong type); fields read before it keep their values, the
// rest keep their defaults. The game goes on either way; `report` hears where
// and why the reading stopped. A record that ends between two values is not
// at fault: the values it leaves out keep their defaults without a word.
//
// The fields are also readable by name (reflection), e.g. for replays.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/ScriptObject.h"
#include "platform/core/Value.h"
#include "platform/utils/ByteArray.h"

namespace flash::display {
class BitmapData;
}

namespace quillhaven::core {

class GameConfig : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  // ---- The record format (shared with the tool that writes records) ----

  static constexpr size_t FIELD_COUNT = 36;
  // The record's values, in the order in which they are stored.
  static constexpr std::array<std::string_view, FIELD_COUNT> RECORD_FIELDS = {
      "publisher",       "remoteConfigUrl", "scaleMode",      "aspectRatio",      "icon",
      "startDelay",      "proxyDescriptors", "keyboardKeys",  "delayedKeyUp",     "tapKeyMap",
      "reservedList",    "referenceDate",   "adStartDate",    "storeStartDate",   "admobIds",
      "chartboostIds",   "facebookIds",     "openButtonCorner", "productIds",     "reservedText",
      "amazonIds",       "adColonyIds",     "vungleIds",      "baiduIds",         "reservedFlag",
      "baiduApiKey",     "inputFlags",      "gameTrackingId", "shellTrackingId",  "launchAd",
      "appStoreId",      "channelID",       "rateMeEnabled",  "localNotifications", "isAmazon",
      "isTV"};
  // The platform's prefix of application ids; its first occurrence is
  // removed from the id to make the key.
  static constexpr std::string_view APP_ID_PREFIX = "ios.";
  // The most a record may hold, stored or inflated.
  static constexpr size_t MAX_RECORD_LENGTH = size_t{16} << 20;

  // The key for an application id: the id without the first APP_ID_PREFIX.
  static std::string keyFromAppId(std::string_view appId) {
    std::string key(appId);
    if (size_t at = key.find(APP_ID_PREFIX); at != std::string::npos) key.erase(at, APP_ID_PREFIX.size());
    return key;
  }
  // XORs `data` with the key's UTF-16 code units, repeating. Scrambling and
  // unscrambling are the same operation. An empty key leaves the data as it is.
  static void scramble(std::span<uint8_t> data, std::string_view key) {
    const std::vector<uint16_t> units = utf16Units(key);
    if (units.empty()) return;
    for (size_t i = 0; i < data.size(); ++i) data[i] ^= static_cast<uint8_t>(units[i % units.size()]);
  }
  // The UTF-16 code units of UTF-8 text; a malformed byte counts as one unit
  // of its own value.
  static std::vector<uint16_t> utf16Units(std::string_view s) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (i + n > s.size()) n = 1;
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 1;
      char32_t cp = n == 1 ? b : (b & (0x7F >> n));
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        out.push_back(static_cast<uint16_t>(cp));
      }
      i += n;
    }
    return out;
  }

  // ---- The one instance ----

  // Built at the first call from the current record (the embedded one unless
  // another was chosen below).
  static GameConfig& instance();
  // Chooses the record that the next instance reads and drops the current
  // instance, if any, so that the next instance() reads it.
  static void useRecord(std::span<const uint8_t> bytes);
  static void useEmbeddedRecord();
  static void useNoRecord();
  // useRecord with the bytes of `path`; false, with `error` naming the file
  // and saying why, when the file cannot be read, is empty, is larger than
  // MAX_RECORD_LENGTH or does not inflate with the application's key.
  static bool useRecordFile(const std::string& path, std::string& error);
  // useRecord, then instance().
  static GameConfig& loadFrom(std::span<const uint8_t> bytes);
  // What shellTrackingId falls back to when the record has no gameTrackingId.
  static std::string_view defaultTrackingId();
  // Hears one line when a record cannot be read to its end: which record,
  // the field where the reading stopped (or that nothing could be read) and
  // why. Empty: nowhere.
  static inline std::function<void(const std::string&)> report;

  ~GameConfig() override;
  bool isDynamic() const override { return false; }

  // ---- The record's fields, in record order ----

  std::optional<std::string> publisher;
  std::optional<std::string> remoteConfigUrl;
  std::optional<std::string> scaleMode = std::string("exactFit");  // a StageScaleMode value
  std::optional<std::string> aspectRatio;                          // a StageAspectRatio value
  std::shared_ptr<flash::utils::ByteArray> icon;  // image bytes of the start-screen icon
  int32_t startDelay = 0;                         // ms; 0: no start screen
  flash::Value proxyDescriptors = nullptr;        // Array of descriptors, filtered as read
  flash::Value keyboardKeys = nullptr;            // Array: [left keys, right keys]
  bool delayedKeyUp = false;
  std::optional<std::string> tapKeyMap;  // a Keyboard constant's name
  flash::Value reservedList = nullptr;   // Array
  std::shared_ptr<flash::Date> referenceDate;
  std::shared_ptr<flash::Date> adStartDate;
  std::shared_ptr<flash::Date> storeStartDate;
  flash::Value admobIds = nullptr;       // Array: [interstitial id, banner id, banner position]
  flash::Value chartboostIds = nullptr;  // Array: [app id, app signature]
  flash::Value facebookIds = nullptr;    // Array: [app id]
  std::optional<std::string> openButtonCorner;
  flash::Value productIds = nullptr;  // Array
  std::optional<std::string> reservedText;
  flash::Value amazonIds = nullptr;    // Array: [application key]
  flash::Value adColonyIds = nullptr;  // Array: [app id, zone ids ...]
  flash::Value vungleIds = nullptr;    // Array: [app id ...]
  flash::Value baiduIds = nullptr;     // Array: [app id ...]
  bool reservedFlag = false;
  std::optional<std::string> baiduApiKey;
  int32_t inputFlags = 0;  // 0x10 swipe, 0x20 tilt
  std::optional<std::string> gameTrackingId;
  std::optional<std::string> shellTrackingId;
  bool launchAd = false;
  std::optional<std::string> appStoreId;
  std::optional<std::string> channelID;
  bool rateMeEnabled = false;
  bool localNotifications = false;
  bool isAmazon = false;
  bool isTV = false;

  // Not in the record: the decoded icon, stored by the symbol library.
  std::shared_ptr<flash::display::BitmapData> iconBitmap;

 private:
  GameConfig();
  // Reads the record in `bytes` into the fields; a null or empty key means
  // the application id of the descriptor. Throws at the first fault.
  void readConfig(const flash::utils::ByteArray& bytes, std::optional<std::string> key);
  // The record's values as they were before scrambling and compression;
  // throws when there is no key or the bytes do not inflate.
  static std::vector<uint8_t> unpack(const flash::utils::ByteArray& bytes, std::optional<std::string> key);
  flash::Value next(flash::utils::ByteArray& data);
  void filterProxyDescriptors();

  // How far reading got: the values taken so far, and whether the last
  // attempt found the record at its end.
  size_t valuesTaken_ = 0;
  bool atEnd_ = false;

  // Every value read, kept so that cyclic graphs can be released with the
  // instance.
  std::vector<flash::Value> graphs_;
};

}  // namespace quillhaven::core
