#pragma once
// What the stand-in of a native extension does, and the settings document
// that says it for each extension (the --extensions file).
//
// A settings document is one JSON object keyed by extension id:
//
//   {"admob": {"mode": "scripted", "fillMs": 800, "dismissMs": 3000},
//    "chartboost": {"mode": "absent"}}
//
//   mode       "absent", "unsupported" or "scripted" (required)
//   fillMs     ms from a request to its answer (default 1000)
//   fail       true: every request fails (default false)
//   failFirst  the first N requests fail, later ones fill (default 0)
//   dismissMs  a shown ad goes away by itself after this many ms
//              (default 0: it stays until it is closed or clicked)
//   clickMs    a shown ad is clicked by itself this many ms after it shows
//              (default: never)
//   videoMs    how long a video ad plays (default 15000)
//   reportEnd  false: the network never reports the end of a video (the
//              card goes, but no event says so; default true)
//   readyStatus  (adcolony only) the status a zone with a video to play
//              reports: "active" (default) or "3"
//
// The keys after "mode" belong to the ad extensions (adExtensions()),
// videoMs and reportEnd to those that play videos (videoExtensions()). The
// others take "mode" and their own keys:
//
//   "purchase": {"mode": "scripted", "fillMs": 1000,
//                "products": [{"id": "gold", "title": "Gold", "description": "...",
//                              "price": "$0.99", "consumable": false}],
//                "outcome": "success"}
//     fillMs     ms from a request to the store's answer, as for the ads
//     products   what the store sells (id required; the texts default to "",
//                consumable to false); no two with one id
//     outcome    how every purchase ends: "success", "fail", "cancel" or
//                "defer" (default "success")
//     approveMs  with "defer": the store lets each deferred purchase through
//                this many ms after deferring it (default: never)
//   "social": {"mode": "scripted", "services": ["TWITTER", "SMS"]}
//     services   the services this device offers (default: all four)
//   "device": {"mode": "scripted", "resume": true}
//     resume     a local notification that comes due brings the application
//                back (default false: it only comes due)
//
// Times are numbers from 0 to kMaxMs, failFirst a
// whole number from 0 to kMaxCount. Anything else (text that is not JSON or
// not an object, an unknown extension or key, a wrong type, a number out of
// range, a key given twice, nesting more than 8 levels deep) is refused, and
// the message says where. ExtensionSettings::parse is the one reader of these
// bytes; it reads them with flash::json::read.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native {

struct ExtensionSettings {
  // What the modes mean: NativeExtensions.
  enum class Mode { Absent, Unsupported, Scripted };

  Mode mode = Mode::Unsupported;
  double fillMs = 1000;
  bool fail = false;
  int failFirst = 0;
  double dismissMs = 0;
  std::optional<double> clickMs;
  double videoMs = 15000;
  bool reportEnd = true;
  // ---- adcolony ----
  std::string readyStatus = "active";

  // ---- purchase ----
  struct Product {
    std::string id, title, description, price;
    bool consumable = false;
    bool operator==(const Product&) const = default;
  };
  enum class Outcome { Success, Fail, Cancel, Defer };
  std::vector<Product> products;
  Outcome outcome = Outcome::Success;
  std::optional<double> approveMs;
  // ---- social ----
  std::optional<std::vector<std::string>> services;
  // ---- device ----
  bool resume = false;

  bool operator==(const ExtensionSettings&) const = default;

  static constexpr double kMaxMs = 86400000;
  static constexpr int kMaxCount = 1000000;
  // The most a settings document may hold.
  static constexpr size_t kMaxBytes = 1 << 20;
  // Every extension id a document may name, and those that take the ad keys.
  static const std::vector<std::string>& knownExtensions();
  static const std::vector<std::string>& adExtensions();
  static const std::vector<std::string>& videoExtensions();
  static const char* modeName(Mode mode);

  // Reads a settings document. False, with `error` saying what is wrong and
  // where (e.g. "admob: fillMs: must be a number of ms from 0 to 86400000"),
  // when it is not one; `out` is then left alone. Extensions the document
  // does not name are not in `out`.
  static bool parse(std::string_view text, std::map<std::string, ExtensionSettings>& out, std::string& error);
};

}  // namespace native
