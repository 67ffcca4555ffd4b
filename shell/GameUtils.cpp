#include "shell/GameUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"
#include "platform/display/DisplayObject.h"
#include "platform/native/GAnalytics.h"
#include "platform/net/NavigateToURL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLVariables.h"
#include "platform/system/Capabilities.h"
#include "platform/utils/WallClock.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/ShellWiring.h"

namespace quillhaven::core {

using flash::Value;
using native::analytics::GAnalytics;

namespace {

// The stage width that the screen width covers: the design width and both margins.
double coveredStageWidth() { return GameInfo::designWidth + 2 * GameInfo::marginX; }

// A configured text counts when it is there and not empty.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

double wallClockMs() {
  if (GameUtils::clock) return GameUtils::clock();
  return flash::utils::wallClockMs();
}

// The local date as "year-month-day", the month counted from 0, no leading zeros.
std::string localDateText(double ms) {
  const auto seconds = static_cast<std::time_t>(std::floor(ms / 1000));
  std::tm tm{};
  if (!localtime_r(&seconds, &tm)) throw flash::RangeError("the date is out of range");
  return std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon) + "-" + std::to_string(tm.tm_mday);
}

// The keys of a data object in ascending order of their UTF-16 code units.
std::vector<std::pair<std::string, Value>> sortedEntries(const Value& data) {
  const auto& props = data.asObject()->dynamicProperties();
  std::vector<std::pair<std::vector<uint16_t>, size_t>> order;
  order.reserve(props.size());
  for (size_t i = 0; i < props.size(); ++i) order.emplace_back(GameConfig::utf16Units(props[i].first), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, Value>> out;
  out.reserve(props.size());
  for (const auto& [units, i] : order) out.push_back(props[i]);
  return out;
}

// 32 lower-case hexadecimal characters: MD5 of 16 bytes of cryptographic randomness.
std::string makeInstallationId() {
  std::array<unsigned char, 16> seed{};
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1)
    throw flash::Error("no cryptographic random bytes for the installation id");
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(seed.data(), seed.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw flash::Error("MD5 failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// navigateToURL without a window name; false when the address was refused.
bool open(const std::string& url) {
  return flash::net::navigateToURL(flash::net::URLRequest::make(url));
}

}  // namespace

// ---- analytics ----

std::string GameUtils::hitPath(const std::string& eventName, const Value& data) {
  std::string label;
  if (data.isObject()) {
    for (const auto& [key, value] : sortedEntries(data)) {
      if (!label.empty()) label += '&';
      label += key;
      label += '=';
      label += value.toString();
    }
  }
  return "/" + eventName + "/" + label;
}

void GameUtils::sendEvent(const std::string& eventName, const Value& data, bool toGame, bool toShell) {
  if (!toGame && !toShell) return;
  try {
    const Value hit = data.isNullish() ? Value::object() : data;
    // Only plain (dynamic) objects carry event data; anything else loses the event.
    if (!hit.isObject()) throw flash::TypeError("analytics data must be an object");
    const GameConfig& config = GameConfig::instance();
    hit.set("publisher", config.publisher ? Value(*config.publisher) : Value::null());
    hit.set("gameId", GameInfo::appId);
    if (present(config.channelID)) hit.set("channelID", Value(*config.channelID));
    const std::string path = hitPath(eventName, hit);

    if (!analyticsStarted_) {
      // Once per run, even when the creation fails.
      analyticsStarted_ = true;
      try {
        GAnalytics::create(config.gameTrackingId.value_or(""));
      } catch (...) {
      }
    }
    if (toGame) GAnalytics::analytics()->getTracker(config.gameTrackingId.value_or(""))->trackScreenView(path);
    if (toShell && present(config.shellTrackingId))
      GAnalytics::analytics()->getTracker(*config.shellTrackingId)->trackScreenView(path);
  } catch (...) {
    // The event is lost; nothing is reported.
  }
}

// ---- requests ----

std::shared_ptr<flash::net::URLVariables> GameUtils::getRequestVariables() {
  auto vars = std::make_shared<flash::net::URLVariables>();
  try {
    vars->setDynamic("t", Value(localDateText(wallClockMs())));
    vars->setDynamic("version", Value(GameInfo::VERSION));
    vars->setDynamic("localID", Value(localID()));
    vars->setDynamic("appID", GameInfo::appId);
    vars->setDynamic("appName", GameInfo::gameName);
    vars->setDynamic("screenW", Value(GameInfo::screenWidth()));
    vars->setDynamic("screenH", Value(GameInfo::screenHeight()));
    vars->setDynamic("dpi", Value(flash::system::Capabilities::screenDPI()));
    vars->setDynamic("language", Value(flash::system::Capabilities::language()));
    vars->setDynamic("platform", Value("IOS"));
    const GameConfig& config = GameConfig::instance();
    if (present(config.publisher)) vars->setDynamic("publisher", Value(*config.publisher));
    if (present(config.channelID)) vars->setDynamic("channelID", Value(*config.channelID));
    // The device details as they are now (including what analytics added to them).
    const Value info = GameInfo::deviceInfo();
    if (info.isObject())
      for (const auto& [name, value] : info.asObject()->dynamicProperties()) vars->setDynamic(name, value);
  } catch (...) {
  }
  return vars;
}

// ---- installation id ----

std::string GameUtils::localID() {
  if (localID_.empty()) {
    try {
      localID_ = getLocalID();
    } catch (...) {
      localID_.clear();
    }
  }
  return localID_;
}

std::string GameUtils::getLocalID() {
  if (GameIO::exists(LOCAL_ID_KEY, false)) {
    const Value stored = GameIO::load(LOCAL_ID_KEY, false);
    // A stored id is kept as it is; an unreadable or empty one is replaced.
    if (!stored.isNullish()) {
      std::string text = stored.toString();
      if (!text.empty()) return text;
    }
  }
  std::string id = makeInstallationId();
  GameIO::save(LOCAL_ID_KEY, Value(id), false);
  return id;
}

// ---- links ----

void GameUtils::openAppDetail(const std::string& appID) {
  try {
    if (Services::showProductView && Services::showProductView(appID)) return;
    // The id stays one path segment of the store's address, whatever it holds.
    open(appStorePagePrefix + flash::net::URLVariables::escape(appID));
  } catch (...) {
  }
}

std::optional<std::string> GameUtils::getAppDetailURL() {
  try {
    const GameConfig& config = GameConfig::instance();
    if (present(config.appStoreId))
      return std::string(appStorePagePrefix) + flash::net::URLVariables::escape(*config.appStoreId);
  } catch (...) {
  }
  return std::nullopt;
}

void GameUtils::openMoreGames() {
  try {
    if (Services::openMoreGamesPage && Services::openMoreGamesPage()) return;
    std::string url = Services::remoteIndexUrl ? Services::remoteIndexUrl() : std::string();
    if (url.empty()) url = portalHomeUrl;
    // An address the system refuses to open (not http or https) gives way to the portal.
    if (!open(url) && url != portalHomeUrl) {
      url = portalHomeUrl;
      open(url);
    }
    sendEvent("Game_MoreGame", Value::object({{"url", Value(url)}}), true, false);
  } catch (...) {
  }
}

void GameUtils::createShortcut(const std::string&, const std::string&, const std::shared_ptr<flash::utils::ByteArray>&) {}

void GameUtils::reset() {
  analyticsStarted_ = false;
  localID_.clear();
  Services::showProductView = nullptr;
  Services::openMoreGamesPage = nullptr;
  Services::remoteIndexUrl = nullptr;
  clock = nullptr;
}

// ---- design-unit conversions ----

namespace {
// Where the design area lies on the device's screen: screen pixels per stage
// unit on each axis and the pixels left of and above it. Shown whole (show
// all), the design leaves a letterbox beside it (the screen covers the
// margins) or, when the width limits it, above and below; the stage's
// alignment puts the letterbox on one side (left or top aligned: all of it
// right of or below the design) or splits it.
struct Placement {
  double sx, sy, left, top;
};

double letterboxShare(const std::string& align, char first, char last) {
  if (align.find(first) != std::string::npos) return 0;
  if (align.find(last) != std::string::npos) return 1;
  return 0.5;
}

Placement placement() {
  const double w = GameInfo::screenWidth(), h = GameInfo::screenHeight();
  Placement p{w / coveredStageWidth(), h / GameInfo::designHeight, 0, 0};
  const auto& stage = GameInfo::stage;
  if (stage && stage->scaleMode() == flash::display::StageScaleMode::SHOW_ALL && p.sx < p.sy) p.sy = p.sx;
  const std::string align = stage ? stage->align() : std::string();
  p.left = 2 * GameInfo::marginX * p.sx * letterboxShare(align, 'L', 'R');
  p.top = (h - GameInfo::designHeight * p.sy) * letterboxShare(align, 'T', 'B');
  return p;
}
}  // namespace

double GameUtils::stageToScreenX(double x) {
  const Placement p = placement();
  return x * p.sx + p.left;
}

double GameUtils::stageToScreenWidth(double w) { return w * placement().sx; }

double GameUtils::stageToScreenY(double y) {
  const Placement p = placement();
  return y * p.sy + p.top;
}

double GameUtils::stageToScreenHeight(double h) { return h * placement().sy; }

double GameUtils::screenToStageX(double x) {
  const Placement p = placement();
  return (x - p.left) / p.sx;
}

double GameUtils::screenToStageWidth(double w) { return w / placement().sx; }

double GameUtils::screenToStageY(double y) {
  const Placement p = placement();
  return (y - p.top) / p.sy;
}

double GameUtils::screenToStageHeight(double h) { return h / placement().sy; }

void GameUtils::fitToScreen(flash::display::DisplayObject& target) {
  try {
    if (GameInfo::scaleX > GameInfo::scaleY)
      target.setWidth(target.width() * GameInfo::scaleY / GameInfo::scaleX);
    else
      target.setHeight(target.height() * GameInfo::scaleX / GameInfo::scaleY);
  } catch (...) {
  }
}

// ---- wiring ----

void installAnalytics() {
  ShellHooks::sendEvent = [](const std::string& name, const Value& data, bool toGame, bool toShell) {
    GameUtils::sendEvent(name, data, toGame, toShell);
  };
}

}  // namespace quillhaven::core
