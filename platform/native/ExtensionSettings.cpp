#include "platform/native/ExtensionSettings.h"

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/core/Json.h"

namespace native {

namespace {

// How deep a settings document may nest.
constexpr int kMaxSettingsDepth = 8;

bool contains(const std::vector<std::string>& list, const std::string& s) {
  for (const auto& item : list)
    if (item == s) return true;
  return false;
}

// Dumping as JSON adds the quotes and escapes control characters, so an odd key stays on one line
// of the message. Bytes that are not valid UTF-8 are replaced instead of making the dump throw.
std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A short form of a JSON value for messages.
std::string shown(const nlohmann::json& j) {
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A text of 60 bytes becomes its first 37 and three dots, 40 in all; one of exactly 40 is kept
  // whole.
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Not derived from std::exception, so only the handler in parse() that names it catches it, and
// its message is passed on without a prefix.
struct SettingsError {
  std::string message;
};

// The most specific case comes first: adcolony is also a video and an ad extension, and a video
// extension is also an ad one. Each text ends in "are" or "is" because the caller adds "known".
// Keep it in step with the keys readSettings() accepts.
std::string knownKeys(const std::string& id, bool ad, bool video) {
  if (id == "adcolony")
    return "mode, fillMs, fail, failFirst, dismissMs, clickMs, videoMs, reportEnd and readyStatus are";
  if (video) return "mode, fillMs, fail, failFirst, dismissMs, clickMs, videoMs and reportEnd are";
  if (ad) return "mode, fillMs, fail, failFirst, dismissMs and clickMs are";
  if (id == "purchase") return "mode, fillMs, products, outcome and approveMs are";
  if (id == "social") return "mode and services are";
  if (id == "device") return "mode and resume are";
  return "only mode is";
}

// `fail` must throw: the code after each call goes on as if the value were good. An empty list is
// accepted and gives no products.
std::vector<ExtensionSettings::Product> readProducts(const nlohmann::json& v,
                                                    const std::function<void(const std::string&)>& fail) {
  const std::string example = "{\"id\": \"gold\", \"title\": \"Gold\", \"price\": \"$0.99\"}";
  if (!v.is_array()) fail("products: must be a list of products such as " + example + " (it is " + shown(v) + ")");
  std::vector<ExtensionSettings::Product> products;
  std::set<std::string> ids;
  for (size_t i = 0; i < v.size(); ++i) {
    const nlohmann::json& p = v[i];
    // Positions count from 0, so trouble in the second product is reported at products[1].
    const std::string where = "products[" + std::to_string(i) + "]: ";
    if (!p.is_object()) fail(where + "must be an object such as " + example + " (it is " + shown(p) + ")");
    ExtensionSettings::Product product;
    bool hasId = false;
    for (const auto& [key, field] : p.items()) {
      // The one true-or-false field is dealt with first; the four that remain are texts and share
      // the checks below.
      if (key == "consumable") {
        if (!field.is_boolean()) fail(where + "consumable: must be true or false (it is " + shown(field) + ")");
        product.consumable = field.get<bool>();
        continue;
      }
      // Picks the member the key fills; null marks a key that no product has.
      std::string* text = key == "id"            ? &product.id
                          : key == "title"       ? &product.title
                          : key == "description" ? &product.description
                          : key == "price"       ? &product.price
                                                 : nullptr;
      if (!text)
        fail(where + "unknown setting " + quoted(key) + " (id, title, description, price and consumable are known)");
      if (!field.is_string()) fail(where + key + ": must be a text (it is " + shown(field) + ")");
      *text = field.get<std::string>();
      hasId = hasId || key == "id";
    }
    // Checked after the loop, as the keys may come in any order.
    if (!hasId || product.id.empty()) fail(where + "\"id\" is missing or empty");
    // insert() reports false for an id already in the set: with gold, silver, gold the error names
    // products[2].
    if (!ids.insert(product.id).second) fail(where + "the id " + (quoted)(product.id) + " is given twice");
    products.push_back(std::move(product));
  }
  return products;
}

// Turns one extension's object into settings. Keys left out keep the defaults of
// ExtensionSettings, and the first wrong one ends the reading.
ExtensionSettings readSettings(const std::string& id, const nlohmann::json& j) {
  // Puts the extension id in front of every message and never returns, which the checks below rely
  // on.
  auto fail = [&](const std::string& what) { throw SettingsError{id + ": " + what}; };
  // Comes before the search for "mode", so that a list or a number is told it is not an object,
  // not that its mode is missing.
  if (!j.is_object()) fail("must be an object such as {\"mode\": \"scripted\"} (it is " + shown(j) + ")");
  ExtensionSettings s;
  if (!j.contains("mode")) fail("\"mode\" is missing (absent, unsupported or scripted)");
  const bool ad = contains(ExtensionSettings::adExtensions(), id);
  const bool video = contains(ExtensionSettings::videoExtensions(), id);
  // Both ends of the range are allowed. With `whole`, 2 passes and 2.5 is refused; without it 2.5
  // is a valid time.
  auto number = [&](const std::string& key, const nlohmann::json& v, double max, bool whole) -> double {
    // The cast prints the limit as 86400000, where a double would come out with six decimals.
    const std::string range = whole ? "a whole number from 0 to " + std::to_string(static_cast<long long>(max))
                                    : "a number of ms from 0 to " + std::to_string(static_cast<long long>(max));
    if (!v.is_number()) fail(key + ": must be " + range + " (it is " + shown(v) + ")");
    const double d = v.get<double>();
    // The finite test is needed for NaN, which compares false with both bounds and would otherwise
    // pass as a time.
    if (!std::isfinite(d) || d < 0 || d > max || (whole && d != std::floor(d)))
      fail(key + ": must be " + range + " (it is " + shown(v) + ")");
    return d;
  };
  for (const auto& [key, v] : j.items()) {
    if (key == "mode") {
      // A mode that is not a text matches none of the names and is refused with its value shown.
      const std::string mode = v.is_string() ? v.get<std::string>() : std::string();
      if (mode == "absent")
        s.mode = ExtensionSettings::Mode::Absent;
      else if (mode == "unsupported")
        s.mode = ExtensionSettings::Mode::Unsupported;
      else if (mode == "scripted")
        s.mode = ExtensionSettings::Mode::Scripted;
      else
        fail("mode: must be \"absent\", \"unsupported\" or \"scripted\" (it is " + shown(v) + ")");
    } else if ((ad || id == "purchase") && key == "fillMs") {
      s.fillMs = number(key, v, ExtensionSettings::kMaxMs, false);
    } else if (ad && key == "fail") {
      if (!v.is_boolean()) fail("fail: must be true or false (it is " + shown(v) + ")");
      s.fail = v.get<bool>();
    } else if (ad && key == "failFirst") {
      // The cast loses nothing: number() has already held the value to a whole one from 0 to
      // kMaxCount.
      s.failFirst = static_cast<int>(number(key, v, ExtensionSettings::kMaxCount, true));
    } else if (ad && key == "dismissMs") {
      s.dismissMs = number(key, v, ExtensionSettings::kMaxMs, false);
    } else if (ad && key == "clickMs") {
      s.clickMs = number(key, v, ExtensionSettings::kMaxMs, false);
    } else if (video && key == "videoMs") {
      s.videoMs = number(key, v, ExtensionSettings::kMaxMs, false);
    } else if (video && key == "reportEnd") {
      if (!v.is_boolean()) fail("reportEnd: must be true or false (it is " + shown(v) + ")");
      s.reportEnd = v.get<bool>();
    } else if (id == "adcolony" && key == "readyStatus") {
      // Only the text "3" is accepted; the JSON number 3 is refused.
      const std::string status = v.is_string() ? v.get<std::string>() : std::string();
      if (status != "active" && status != "3")
        fail("readyStatus: must be \"active\" or \"3\" (it is " + shown(v) + ")");
      s.readyStatus = status;
    } else if (id == "purchase" && key == "products") {
      // Passing `fail` on gives product errors the same front, as in "purchase: products[1]: ...".
      s.products = readProducts(v, fail);
    } else if (id == "purchase" && key == "outcome") {
      const std::string outcome = v.is_string() ? v.get<std::string>() : std::string();
      if (outcome == "success")
        s.outcome = ExtensionSettings::Outcome::Success;
      else if (outcome == "fail")
        s.outcome = ExtensionSettings::Outcome::Fail;
      else if (outcome == "cancel")
        s.outcome = ExtensionSettings::Outcome::Cancel;
      else if (outcome == "defer")
        s.outcome = ExtensionSettings::Outcome::Defer;
      else
        fail("outcome: must be \"success\", \"fail\", \"cancel\" or \"defer\" (it is " + shown(v) + ")");
    } else if (id == "purchase" && key == "approveMs") {
      s.approveMs = number(key, v, ExtensionSettings::kMaxMs, false);
    } else if (id == "social" && key == "services") {
      if (!v.is_array()) fail("services: must be a list of service names (it is " + shown(v) + ")");
      // An empty list is stored as a list with no services, which differs from leaving the key
      // out, where the optional stays unset.
      std::vector<std::string> services;
      for (const auto& name : v) {
        if (!name.is_string() || name.get<std::string>().empty())
          fail("services: every entry must be a service name such as \"TWITTER\" (one is " + shown(name) + ")");
        services.push_back(name.get<std::string>());
      }
      s.services = std::move(services);
    } else if (id == "device" && key == "resume") {
      if (!v.is_boolean()) fail("resume: must be true or false (it is " + shown(v) + ")");
      s.resume = v.get<bool>();
    } else {
      // A key that belongs to another extension ends here too: fillMs under device gives 'unknown
      // setting "fillMs" (mode and resume are known)'.
      fail("unknown setting " + quoted(key) + " (" + knownKeys(id, ad, video) + " known)");
    }
  }
  return s;
}

}  // namespace

// parse() refuses an id that is not in this list, so a new ad or video extension must be added
// here as well as to its own list. The order is the one the error message shows.
const std::vector<std::string>& ExtensionSettings::knownExtensions() {
  static const std::vector<std::string> ids = {"admob", "chartboost", "adcolony", "vungle", "amazon",
                                               "baidu", "purchase",   "social",   "device"};
  return ids;
}

const std::vector<std::string>& ExtensionSettings::adExtensions() {
  static const std::vector<std::string> ids = {"admob", "chartboost", "adcolony", "vungle", "amazon", "baidu"};
  return ids;
}

// Both ids are in adExtensions() too, which is why they take the ad keys along with the video
// ones.
const std::vector<std::string>& ExtensionSettings::videoExtensions() {
  static const std::vector<std::string> ids = {"adcolony", "vungle"};
  return ids;
}

const char* ExtensionSettings::modeName(Mode mode) {
  switch (mode) {
    case Mode::Absent:
      return "absent";
    case Mode::Unsupported:
      return "unsupported";
    case Mode::Scripted:
      return "scripted";
  }
  // Reached only by a value outside the three enumerators.
  return "unsupported";
}

bool ExtensionSettings::parse(std::string_view text, std::map<std::string, ExtensionSettings>& out,
                              std::string& error) {
  // Tested before any reading, so an oversized text costs no parsing. Exactly 1048576 bytes still
  // pass.
  if (text.size() > kMaxBytes) {
    error = "too large (" + std::to_string(text.size()) + " bytes; at most " + std::to_string(kMaxBytes) + ")";
    return false;
  }
  // Keys given twice and nesting deeper than settings ever need are refused
  // while reading, before the document is built.
  const auto doc = flash::json::read(text, &error, {kMaxSettingsDepth, true});
  if (!doc) return false;
  try {
    // An empty object passes and yields an empty map.
    if (!doc->is_object())
      throw SettingsError{"must be one JSON object keyed by extension, such as {\"admob\": {\"mode\": \"scripted\"}}"};
    std::map<std::string, ExtensionSettings> read;
    for (const auto& [id, value] : doc->items()) {
      if (!contains(knownExtensions(), id)) {
        std::string known;
        for (const auto& k : knownExtensions()) known += (known.empty() ? "" : ", ") + k;
        throw SettingsError{"unknown extension " + quoted(id) + " (known: " + known + ")"};
      }
      read[id] = readSettings(id, value);
    }
    // Replaces the whole map, so entries the caller had from an earlier document do not survive a
    // successful read.
    out = std::move(read);
    return true;
  } catch (const SettingsError& e) {
    error = e.message;
  } catch (const std::exception& e) {
    error = std::string("not JSON: ") + e.what();
  }
  return false;
}

}  // namespace native
