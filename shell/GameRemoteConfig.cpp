/*
 * Fills a set of ad, store and link settings from an XML document, starting from built-in
 * defaults. First use applies the cached copy at once and sets a one-shot timer that starts the
 * download. attempt() takes addresses off the front of candidateUrls_; an error or an unusable
 * reply leads back to it, while a good reply is cached, applied and announced with a COMPLETE
 * event. Cached and downloaded text go through the same expectedDocument check and the same apply,
 * so both set the fields by the same rules. The hooks at the end let the shell wait for completion
 * or read the index address.
 */
#include "shell/GameRemoteConfig.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/RegExp.h"
#include "platform/core/StringUtil.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/net/WebAddress.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLVariables.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/remote/XMLUtils.h"
#include "shell/remote/XmlDocument.h"

namespace quillhaven::core {

using flash::Value;
using flash::events::Event;
using flash::events::IOErrorEvent;
using flash::events::Listener;
using flash::events::SecurityErrorEvent;
using flash::net::URLLoader;
using flash::net::WebAddress;
using flash::net::URLRequest;
using remote::XmlDocument;
using remote::XmlNode;

namespace {

constexpr double kDayMs = 24.0 * 60 * 60000;
// The address is the key, not the value: the constructor compares pointers, and code outside this
// file cannot name this constant.
const char SINGLETON_KEY = 0;

// Holds the slot in a function-local static, made on the first call, so it does not depend on the
// order in which globals are initialised.
std::shared_ptr<GameRemoteConfig>& current() {
  static std::shared_ptr<GameRemoteConfig> instance;
  return instance;
}

// ---- reading the plain values of a converted document ----

// A setting of an element (undefined when the element is not a map or lacks it).
Value settingOf(const Value& element, std::string_view name) {
  if (!element.isObject()) return Value();
  return element.asObject()->getDynamic(name);
}

// The same lookup as settingOf; the separate name marks a top-level section rather than a setting
// inside one.
Value elementOf(const Value& document, std::string_view name) { return settingOf(document, name); }

// A setting counts when it is a non-empty text, a number other than 0, or true.
bool settingPresent(const Value& v) {
  if (v.isString()) return !v.asString().empty();
  if (v.isNumber()) return v.asNumber() != 0 && !std::isnan(v.asNumber());
  if (v.isBool()) return v.asBool();
  return false;
}

// A setting taken as given: the text form of a text, number or Boolean;
// none for anything else (absent, a map, a list).
std::optional<std::string> asGiven(const Value& v) {
  // Looser than settingPresent: an empty text, 0 and false are kept as text. Assigning the result
  // also clears a field whose setting is absent, where the settingPresent pattern keeps the old
  // value.
  if (v.isString() || v.isNumber() || v.isBool()) return v.toString();
  return std::nullopt;
}

// The whole part of a number, without wrapping around (NaN gives 0).
double wholePart(const Value& v) {
  const double d = v.toNumber();
  if (std::isnan(d)) return 0;
  // The result stays a double, so a value beyond the int range survives until the caller compares
  // or clamps it; 33.7 gives 33.
  return std::trunc(d);
}

// An order: the text split at each "|", the parts as written. A longer
// order than any placement needs is kept bounded: past the first
// ORDER_ENTRIES parts, a part that names no network, or one the order holds
// already, could only be skipped by every walk through it, and is left out.
std::vector<std::string> splitOrder(const Value& v) {
  // A part past the bound has to equal one of these names exactly, letter case and spaces
  // included.
  static const std::string_view kNetworks[] = {
      GameRemoteConfig::AMAZON,  GameRemoteConfig::ADMOB,        GameRemoteConfig::BAIDU,
      GameRemoteConfig::CHARTBOOST, GameRemoteConfig::REVIVE,    GameRemoteConfig::CHARTBOOST_V,
      GameRemoteConfig::ADCOLONY, GameRemoteConfig::VUNGLE};
  std::vector<std::string> parts;
  const std::string text = v.toString();
  const std::string_view all(text);
  size_t start = 0;
  // For "a|b" the first pass takes "a" and moves start to 2, the second finds no bar, takes "b"
  // and ends. Empty parts are parts too: "a||b" has three, and an empty text gives one empty part.
  for (;;) {
    const size_t bar = all.find('|', start);
    const std::string_view part = all.substr(start, bar == std::string_view::npos ? bar : bar - start);
    // Each part accepted past the bound is a network not yet in the list, so the result holds at
    // most ORDER_ENTRIES plus the eight names above.
    if (parts.size() < GameRemoteConfig::ORDER_ENTRIES ||
        (std::find(std::begin(kNetworks), std::end(kNetworks), part) != std::end(kNetworks) &&
         std::find(parts.begin(), parts.end(), part) == parts.end()))
      parts.emplace_back(part);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

// Why a download failed, from its error event. The loader's text ends in
// "(why)" after the address (without the request's query), which the log
// line names already; only the why is kept.
std::string failureOf(const Event& event) {
  const auto* error = dynamic_cast<const flash::events::ErrorEvent*>(&event);
  // An event of another class, or one without text, is described by its type alone.
  if (!error || error->text.empty()) return event.type();
  const std::string& text = error->text;
  const size_t address = text.find("URL: ");
  // The search for the bracket starts at the address, so an earlier bracket in the message is not
  // taken for the reason. In "URL: A (x)" open is 6 and the size 10, so the cut starts at 8, is 1
  // long and gives "x".
  const size_t open = address == std::string::npos ? address : text.find(" (", address);
  if (open != std::string::npos && text.back() == ')') return text.substr(open + 2, text.size() - open - 3);
  return text;
}

// The day gate: closed while a present days value is at least the day count.
bool gateOpen(const Value& element, double days) {
  // With a days value of 30 the gate is closed up to and including day 30 and opens on day 31.
  // Without a days value it is open.
  const Value gate = settingOf(element, "days");
  return !(settingPresent(gate) && wholePart(gate) >= days);
}

}  // namespace

// Describes the fields to scripts by name. The two helpers take a pointer to a member and build
// its getter, which reads the field anew at each access; they fill in no setter.
flash::ClassInfo& GameRemoteConfig::classInfo() {
  auto text = [](std::optional<std::string> GameRemoteConfig::*field) {
    flash::PropertyInfo p;
    p.get = [field](flash::ScriptObject& o) {
      const auto& v = static_cast<GameRemoteConfig&>(o).*field;
      return v ? Value(*v) : Value::null();
    };
    return p;
  };
  auto list = [](std::vector<std::string> GameRemoteConfig::*field) {
    flash::PropertyInfo p;
    // A new array is built at each read, so a script that changes it does not change the order
    // held here.
    p.get = [field](flash::ScriptObject& o) {
      Value a = Value::array();
      for (const std::string& s : static_cast<GameRemoteConfig&>(o).*field) a.push(Value(s));
      return a;
    };
    return p;
  };
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameRemoteConfig>("com.quillhaven.core::GameRemoteConfig",
                                            &flash::events::EventDispatcher::classInfo())
          .prop("loaded", &GameRemoteConfig::loaded)
          .property("admobShare", [] {
            flash::PropertyInfo p;
            p.get = [](flash::ScriptObject& o) { return Value(static_cast<GameRemoteConfig&>(o).admobShare); };
            return p;
          }())
          .property("admobBannerId", text(&GameRemoteConfig::admobBannerId))
          .property("admobInterstitialId", text(&GameRemoteConfig::admobInterstitialId))
          .property("launchAdNetworks", list(&GameRemoteConfig::launchAdNetworks))
          .property("adOrder", list(&GameRemoteConfig::adOrder))
          .property("embedAdOrder", list(&GameRemoteConfig::embedAdOrder))
          .property("clickAdOrder", list(&GameRemoteConfig::clickAdOrder))
          .property("indexUrl", text(&GameRemoteConfig::indexUrl))
          .property("baiduApiKey", text(&GameRemoteConfig::baiduApiKey))
          .property("houseAdUrl", text(&GameRemoteConfig::houseAdUrl))
          .property("exitAdUrl", text(&GameRemoteConfig::exitAdUrl))
          .property("storeDataUrl", text(&GameRemoteConfig::storeDataUrl))
          .property("storeLogoUrl", text(&GameRemoteConfig::storeLogoUrl))
          .property("html5ListUrl", text(&GameRemoteConfig::html5ListUrl))
          .property("moreGamesLink", text(&GameRemoteConfig::moreGamesLink))
          .property("moreGamesLogo", text(&GameRemoteConfig::moreGamesLogo))
          .property("adDataUrl", text(&GameRemoteConfig::adDataUrl))
          .property("shortcutName", text(&GameRemoteConfig::shortcutName))
          .property("shortcutLink", text(&GameRemoteConfig::shortcutLink))
          .property("shortcutLogo", text(&GameRemoteConfig::shortcutLogo))
          .build();
  return ci;
}

// ---- the one instance ----

GameRemoteConfig& GameRemoteConfig::instance() { return *sharedInstance(); }

// The instance is stored before construct() runs, so code reached from there that asks for the
// instance gets this one instead of making a second. construct() is a separate step because it
// needs shared_from_this(), which does not work inside a constructor.
std::shared_ptr<GameRemoteConfig> GameRemoteConfig::sharedInstance() {
  auto& inst = current();
  if (!inst) {
    inst = std::make_shared<GameRemoteConfig>(&SINGLETON_KEY);
    inst->construct();
  }
  return inst;
}

bool GameRemoteConfig::exists() { return current() != nullptr; }

// The local pointer keeps the object alive while the slot is emptied and its download is dropped.
// A download timer still pending then finds that the object is no longer the current one and does
// nothing.
void GameRemoteConfig::reset() {
  if (auto inst = current()) {
    current().reset();
    inst->dropLoader();
    inst->candidateUrls_.clear();
  }
}

GameRemoteConfig::GameRemoteConfig(const void* key) {
  if (key != &SINGLETON_KEY) throw flash::Error("Please use static property 'instance'!");
  // These orders hold until the "ads" section of a document replaces them, each list on its own.
  launchAdNetworks = {AMAZON, CHARTBOOST, REVIVE};
  adOrder = {ADMOB, AMAZON, BAIDU, CHARTBOOST, REVIVE};
  embedAdOrder = {CHARTBOOST_V, ADCOLONY, VUNGLE, CHARTBOOST, REVIVE};
}

// The loader's listeners are bound to this object, so they have to be removed before it goes away.
GameRemoteConfig::~GameRemoteConfig() { dropLoader(); }

void GameRemoteConfig::construct() {
  url_ = GameConfig::instance().remoteConfigUrl.value_or("");
  if (url_.empty()) {
    // Nothing to build candidates from: the defaults stay and nothing is downloaded.
    note("no remote configuration address is configured");
    return;
  }
  // The key has to be set before readCache() uses it. It comes from the configured address,
  // whichever candidate later answers, so the next start finds the copy under the same key.
  cacheKey_ = cacheKeyFor(url_);
  readCache();
  candidateUrls_ = candidatesFor(url_);
  // The timer holds a weak reference so that a pending download does not keep the object alive
  // after reset().
  std::weak_ptr<GameRemoteConfig> weak = std::static_pointer_cast<GameRemoteConfig>(shared_from_this());
  TimerUtil::setTimer(
      "",
      [weak](const flash::ValueList&) {
        if (auto self = weak.lock(); self && current() == self) self->attempt();
      },
      DOWNLOAD_DELAY_MS, 1);
}

// ---- the rules ----

std::string GameRemoteConfig::mirrorOf(const std::string& url) {
  // An empty domain would be found at position 0, and the alternate domain would then be put in
  // front of the address.
  if (primaryDomain.empty()) return url;
  const size_t at = url.find(primaryDomain);
  if (at == std::string::npos) return url;
  std::string mirror = url;
  mirror.replace(at, primaryDomain.size(), alternateDomain);
  return mirror;
}

std::string GameRemoteConfig::iosVariantOf(const std::string& url) {
  try {
    // Replaces everything from the first underscore of the last path part: "app_data_en.xml"
    // becomes "app_IOS.xml". A name without such an ending stays as it is.
    flash::RegExp pattern("_[^\\/]+\\.xml$");
    return flash::replace(url, pattern, "_IOS.xml");
  } catch (...) {
    return url;
  }
}

// The order of the list is the order of the attempts. A rule that changes nothing still
// contributes its entry, so there are four entries in each case and some can be equal.
std::vector<std::string> GameRemoteConfig::candidatesFor(const std::string& url) {
  const std::string ios = iosVariantOf(url);
  return {url, mirrorOf(url), ios, mirrorOf(ios)};
}

std::string GameRemoteConfig::cacheKeyFor(const std::string& url) {
  // "dir/app_data.xml" gives "APP_DATA.XML"; an address without a slash is used whole.
  const size_t slash = url.rfind('/');
  return flash::toUpperCase(slash == std::string::npos ? url : url.substr(slash + 1));
}

std::optional<XmlNode> GameRemoteConfig::expectedDocument(const std::string& text, std::string* why) {
  std::string error;
  std::optional<XmlNode> root = XmlDocument::parse(text, &error);
  if (!root) {
    if (why) *why = text.empty() ? "an empty reply" : "malformed XML: " + error;
    return std::nullopt;
  }
  // A well-formed web page parses as XML too, so the name of the root, in any letter case, tells
  // it apart.
  if (flash::toLowerCase(root->name) == "html") {
    if (why) *why = "an HTML page";
    return std::nullopt;
  }
  return root;
}

double GameRemoteConfig::now() {
  // A clock set here replaces the shell's time for the day gates and the store start date alike.
  if (clock) return clock();
  return GameManager::now();
}

double GameRemoteConfig::dayCount(double nowMs) {
  const auto& reference = GameConfig::instance().referenceDate;
  if (!reference) throw flash::Error("no reference date is configured");
  // Counts whole days and cuts toward zero: 2.5 days after the reference date gives 2.
  return std::trunc((nowMs - reference->time()) / kDayMs);
}

void GameRemoteConfig::note(const std::string& line) {
  if (log) log("remote configuration: " + line);
}

// ---- the cached copy ----

void GameRemoteConfig::readCache() {
  // The cached copy sets fields only: _loaded is not touched and no COMPLETE event is sent, as
  // both belong to a finished download.
  try {
    Value stored = GameIO::load(cacheKey_, false);
    auto bytes = stored.as<flash::utils::ByteArray>();
    if (!bytes) return;
    const std::string text(bytes->bytes().begin(), bytes->bytes().end());
    if (parse(text))
      note("applied the cached copy " + cacheKey_);
    else
      note("the cached copy " + cacheKey_ + " is not a configuration document; ignored");
  } catch (...) {
    // No usable cache.
  }
}

// ---- downloading ----

void GameRemoteConfig::attempt() {
  // The old loader goes first, so a late event of the previous address cannot be taken for one of
  // the next.
  dropLoader();
  if (candidateUrls_.empty()) {
    note("every address failed");
    return;
  }
  currentUrl_ = candidateUrls_.front();
  // An address leaves the list before it is tried, so each entry gets one attempt and the chain of
  // attempts ends.
  candidateUrls_.erase(candidateUrls_.begin());

  auto request = URLRequest::make(currentUrl_);
  request->method = flash::net::URLRequestMethod::GET;
  try {
    request->data = Value(GameUtils::getRequestVariables());
  } catch (...) {
    // Sent without the variables.
  }
  loader_ = URLLoader::make();
  loader_->dataFormat = flash::net::URLLoaderDataFormat::TEXT;
  loader_->addEventListener(Event::COMPLETE, Listener(this, &GameRemoteConfig::onLoaderComplete));
  loader_->addEventListener(IOErrorEvent::IO_ERROR, Listener(this, &GameRemoteConfig::onLoaderError));
  loader_->addEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &GameRemoteConfig::onLoaderError));
  note("trying " + currentUrl_);
  bool started = true;
  try {
    loader_->load(request);
  } catch (...) {
    // The failure is only remembered here: the next attempt overwrites currentUrl_, which the
    // event below still reports.
    started = false;
  }
  if (ShellHooks::sendEvent) {
    try {
      ShellHooks::sendEvent("Game_Config", Value::object({{"url", Value(currentUrl_)}}), true, false);
    } catch (...) {
    }
  }
  if (!started) attempt();
}

void GameRemoteConfig::dropLoader() {
  if (!loader_) return;
  // Moving the loader out leaves loader_ empty before close() runs, so a nested call returns at
  // once. The listeners are removed before closing, so closing cannot start another attempt.
  auto loader = std::move(loader_);
  loader_.reset();
  loader->removeEventListener(Event::COMPLETE, Listener(this, &GameRemoteConfig::onLoaderComplete));
  loader->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &GameRemoteConfig::onLoaderError));
  loader->removeEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &GameRemoteConfig::onLoaderError));
  try {
    loader->close();
  } catch (...) {
  }
}

void GameRemoteConfig::onLoaderError(Event& event) {
  // Logged before attempt(), which replaces currentUrl_.
  note(WebAddress::withoutQuery(currentUrl_) + " failed: " + failureOf(event));
  // Keeps this object alive while the next attempt replaces the loader.
  auto self = std::static_pointer_cast<GameRemoteConfig>(shared_from_this());
  attempt();
}

void GameRemoteConfig::onLoaderComplete(Event&) {
  auto self = std::static_pointer_cast<GameRemoteConfig>(shared_from_this());
  std::string text;
  try {
    const Value& data = loader_ ? loader_->data : Value();
    // Without a loader or with data that is not text, text stays empty and the check below handles
    // it as an empty reply.
    if (data.isString()) text = data.asString();
  } catch (...) {
  }
  std::string why;
  std::optional<XmlNode> root = expectedDocument(text, &why);
  if (!root) {
    // Not the configuration (a malformed reply, a portal's web page): the
    // cached copy stays, and the next address is tried.
    note(WebAddress::withoutQuery(currentUrl_) + " did not answer with a configuration document: " + why);
    attempt();
    return;
  }
  // The reply was copied into text and parsed into root, so the loader is no longer needed. The
  // remaining addresses are dropped because one good answer is enough.
  dropLoader();
  candidateUrls_.clear();
  try {
    auto bytes = std::make_shared<flash::utils::ByteArray>();
    bytes->writeUTFBytes(text);
    GameIO::save(cacheKey_, Value(bytes), false);
  } catch (...) {
    // Still a success.
  }
  // Set before the event goes out, so a caller that asks during the dispatch sees the
  // configuration as loaded and does not wait for an event already under way.
  _loaded = true;
  apply(*root);
  note("downloaded " + currentUrl_ + " (" + std::to_string(text.size()) + " bytes)");
  // Sent after apply(), so listeners read the new fields. It is sent even when applying stopped
  // partway, since apply() keeps its errors to itself.
  dispatchEvent(std::make_shared<Event>(Event::COMPLETE));
}

// ---- applying a document ----

bool GameRemoteConfig::parse(const std::string& text) {
  std::optional<XmlNode> root = expectedDocument(text);
  if (!root) return false;
  apply(*root);
  return true;
}

void GameRemoteConfig::apply(const XmlNode& root) {
  try {
    // Both values are worked out before any field is set: without a reference date dayCount throws
    // and the document changes nothing.
    const double current = now();
    const double days = dayCount(current);
    const Value c = XMLUtils::toObject(root);

    // Two patterns follow. A setting tested with settingPresent keeps the field's old value when
    // it is missing, while one assigned through asGiven overwrites the field and clears it when
    // missing.
    if (Value config = elementOf(c, "config"); config.present()) {
      if (Value v = settingOf(config, "index"); settingPresent(v)) indexUrl = v.toString();
    }
    if (Value admob = elementOf(c, "admob"); admob.present()) {
      if (Value v = settingOf(admob, "banner"); settingPresent(v)) admobBannerId = v.toString();
      if (Value v = settingOf(admob, "interstitial"); settingPresent(v)) admobInterstitialId = v.toString();
      const double factor = wholePart(settingOf(admob, "factor"));
      // Clamped while still a double, so the conversion to int is in range: 150 gives 100, -5
      // gives 0. An "admob" section without a factor sets the share to 0.
      admobShare = static_cast<int>(factor < 0 ? 0 : factor > 100 ? 100 : factor);
    }
    if (Value ads = elementOf(c, "ads"); ads.present()) {
      if (Value v = settingOf(ads, "value"); settingPresent(v)) adOrder = splitOrder(v);
      if (Value v = settingOf(ads, "start"); settingPresent(v)) launchAdNetworks = splitOrder(v);
      if (Value v = settingOf(ads, "embed"); settingPresent(v)) embedAdOrder = splitOrder(v);
      if (Value v = settingOf(ads, "click"); settingPresent(v)) clickAdOrder = splitOrder(v);
    }
    if (Value revive = elementOf(c, "revive"); revive.present() && gateOpen(revive, days)) {
      if (Value v = settingOf(revive, "centerAd"); settingPresent(v)) houseAdUrl = v.toString();
      if (Value v = settingOf(revive, "exitAd"); settingPresent(v)) exitAdUrl = v.toString();
    }
    if (Value store = elementOf(c, "appStore"); store.present()) {
      // A closed gate leaves both addresses as they were, including those from the cached copy.
      if (gateOpen(store, days)) {
        storeDataUrl = asGiven(settingOf(store, "url2"));
        storeLogoUrl = asGiven(settingOf(store, "logo"));
      }
      const auto& start = GameConfig::instance().storeStartDate;
      // The throw ends the applying, so the sections below are not read; the fields set above keep
      // their new values.
      if (!start) throw flash::Error("no store start date is configured");
      // Stands outside the gate: before the start date the data address is cleared even if an
      // earlier document set it, while the logo address stays.
      if (start->time() > current) storeDataUrl.reset();
    }
    if (Value html5 = elementOf(c, "html5"); html5.present()) html5ListUrl = asGiven(settingOf(html5, "url"));
    if (Value bdp = elementOf(c, "bdp"); bdp.present() && gateOpen(bdp, days)) {
      if (Value v = settingOf(bdp, "apiKey"); settingPresent(v)) baiduApiKey = v.toString();
      // Comes after "apiKey" so that it wins when both are present and the language is not
      // Chinese.
      if (Value v = settingOf(bdp, "apiKeyEN"); settingPresent(v) && !GameInfo::isChineseLanguage)
        baiduApiKey = v.toString();
    }
    if (Value mg = elementOf(c, "u_mg"); mg.present() && gateOpen(mg, days)) {
      moreGamesLink = asGiven(settingOf(mg, "url"));
      moreGamesLogo = asGiven(settingOf(mg, "logo"));
    }
    if (Value add = elementOf(c, "u_add"); add.present() && gateOpen(add, days))
      adDataUrl = asGiven(settingOf(add, "url"));
  } catch (const std::exception& e) {
    // The applying ends here; what was set before stays.
    note(std::string("applying stopped: ") + e.what());
  } catch (...) {
  }
}

// ---- wiring ----

void installRemoteConfig() {
  ShellHooks::whenRemoteConfigComplete = [](std::function<void()> completed) {
    if (!completed) return;
    // Asking for the instance also makes it if need be, which applies the cached copy and
    // schedules the download.
    auto config = GameRemoteConfig::sharedInstance();
    if (config->loaded()) {
      completed();
      return;
    }
    // One listener, removed when it has run.
    auto token = std::make_shared<char>(0);
    // The listener is stored in the configuration itself, so a strong reference would keep it
    // alive in a cycle. The captured token keeps its address taken while the listener stands, so
    // the removal matches this listener alone.
    std::weak_ptr<GameRemoteConfig> weak = config;
    config->addEventListener(Event::COMPLETE,
                             Listener::withToken(token.get(), [weak, token, completed](Event&) {
                               const auto run = completed;  // this listener goes with the removal
                               // The removal comes before the call, so another COMPLETE event sent
                               // while the callback runs does not run it again.
                               if (auto c = weak.lock())
                                 c->removeEventListener(Event::COMPLETE, Listener::withToken(token.get(), {}));
                               run();
                             }));
  };
  // An index address not set yet reads as an empty text; the first read can create the
  // configuration, as instance() does.
  GameUtils::Services::remoteIndexUrl = [] {
    const auto& index = GameRemoteConfig::instance().indexUrl;
    return index.value_or("");
  };
}

}  // namespace quillhaven::core
