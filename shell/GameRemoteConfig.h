#pragma once
// The settings the maker can change after release: ad network orders, the
// AdMob ids and share, the addresses of the house and exit ads, the store
// data and logo, the HTML5 page list, "more games", the values handed to the
// game, and the Baidu key.
//
// The one instance starts from the defaults, applies the copy cached by the
// last good download at once, and 2000 ms after its first use downloads the
// XML document from the configured address, trying in turn:
//   1. the address;
//   2. its mirror (the first `primaryDomain` replaced by `alternateDomain`);
//   3. its iOS variant (the last "_<name>.xml" replaced by "_IOS.xml");
//   4. the mirror of the iOS variant.
// Each attempt sends the common request variables as the query and the
// analytics event "Game_Config" {url} to the game tracker. A failed attempt
// (an I/O or security error, or a reply that is not an XML document of the
// expected kind) goes on to the next address at once. The first good reply
// is cached under the address's last path segment in upper case (keyed
// persistence, not secure), applied, and announced once with "complete";
// `loaded` is true from then on. When every address fails nothing more
// happens: the defaults and the cached values stay, and "complete" never comes.
//
// A reply is cached only when it is an XML document whose root element is
// not "html": a malformed reply or a web page (such as a captive portal's
// login page) never replaces a good cached copy.
//
// Document: any root element; its children carry the settings, each either
// as an attribute or as a child element with the value as text:
//   config  index                    → indexUrl (when present)
//   admob   banner, interstitial     → admobBannerId, admobInterstitialId (when present)
//           factor                   → admobShare: whenever admob is present, the
//                                      whole part of factor clamped to 0..100 (absent: 0)
//   ads     value, start, embed, click → adOrder, launchAdNetworks, embedAdOrder,
//                                      clickAdOrder (when present: split at "|";
//                                      a long order kept bounded, see ORDER_ENTRIES)
//   revive  days; centerAd, exitAd   → houseAdUrl, exitAdUrl (gate open and present)
//   appStore days; url2, logo        → storeDataUrl, storeLogoUrl (gate open: as given,
//                                      absent gives none); then storeDataUrl is none
//                                      while the configured store start date is ahead
//   html5   url                      → html5ListUrl (as given)
//   bdp     days; apiKey, apiKeyEN   → baiduApiKey (gate open and present; apiKeyEN
//                                      after apiKey, only for a non-Chinese system)
//   u_mg    days; url, logo          → moreGamesLink, moreGamesLogo (gate open: as given)
//   u_add   days; url                → adDataUrl (gate open: as given)
// A value is present when it is a non-empty text, a number other than 0 or
// true. The day gate of an element is open when its days value is absent or
// 0, or when more whole days than it have passed since the configured
// reference date. An element that is missing changes nothing, so values of
// the cached copy or the defaults stay unless the new document sets them.
// A fault while applying (no reference date; no store start date while the
// appStore element is there) ends the applying there: what was set before
// it stays.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"
#include "platform/utils/ByteArray.h"

namespace flash::net {
class URLLoader;
}

namespace quillhaven::core {

namespace remote {
struct XmlNode;
}

class GameRemoteConfig : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  // The network names of the orders.
  static constexpr const char* AMAZON = "AMAZON";
  static constexpr const char* ADMOB = "ADMOB";
  static constexpr const char* BAIDU = "BAIDU";
  static constexpr const char* CHARTBOOST = "CHARTBOOST";
  static constexpr const char* REVIVE = "REVIVE";
  static constexpr const char* CHARTBOOST_V = "CHARTBOOST_V";
  static constexpr const char* ADCOLONY = "ADCOLONY";
  static constexpr const char* VUNGLE = "VUNGLE";

  static constexpr double DOWNLOAD_DELAY_MS = 2000;
  // An order keeps its first ORDER_ENTRIES parts as written; of the parts
  // after those only the network names above that it does not hold yet.
  static constexpr size_t ORDER_ENTRIES = 64;

  // ---- the one instance ----

  // Created at the first call (which reads the cache and schedules the download).
  static GameRemoteConfig& instance();
  static std::shared_ptr<GameRemoteConfig> sharedInstance();
  // Whether the instance has been created.
  static bool exists();
  // Drops the instance; its pending download and timer come to nothing (a
  // fresh runtime, or a test).
  static void reset();

  // Only instance() can construct: any other key throws
  // Error("Please use static property 'instance'!").
  explicit GameRemoteConfig(const void* key);
  ~GameRemoteConfig() override;
  bool isDynamic() const override { return false; }

  // ---- settings (their values are the implementer's; tests may change them) ----

  // The maker's primary domain and its alternate, for the mirror addresses.
  static inline std::string primaryDomain = "quillhaven.example";
  static inline std::string alternateDomain = "quillhaven-mirror.example";
  // Milliseconds since 1970 for the day gates and the store start date (the
  // game manager's clock unless replaced).
  static inline std::function<double()> clock;
  // Where a short line about each step goes (the cache applied, an attempt,
  // its result: for a failure, why: an HTTP status, a time-out, a reply too
  // large, a refused connection, a reply that is not a configuration
  // document and what is wrong with it; a failure names the address
  // without its query); empty: nowhere.
  static inline std::function<void(const std::string&)> log;

  // ---- the settings ----

  int admobShare = 0;
  std::optional<std::string> admobBannerId;
  std::optional<std::string> admobInterstitialId;
  std::vector<std::string> launchAdNetworks;
  std::vector<std::string> adOrder;
  std::vector<std::string> embedAdOrder;
  std::vector<std::string> clickAdOrder;
  std::optional<std::string> indexUrl;
  std::optional<std::string> baiduApiKey;
  std::optional<std::string> houseAdUrl;
  std::optional<std::string> exitAdUrl;
  std::optional<std::string> storeDataUrl;
  std::optional<std::string> storeLogoUrl;
  std::optional<std::string> html5ListUrl;
  std::optional<std::string> moreGamesLink;
  std::optional<std::string> moreGamesLogo;
  std::optional<std::string> adDataUrl;
  // Never filled on this platform.
  std::optional<std::string> shortcutName;
  std::optional<std::string> shortcutLink;
  std::optional<std::string> shortcutLogo;
  std::shared_ptr<flash::utils::ByteArray> shortcutIcon;

  // True once a download has succeeded (the cached copy does not count).
  bool loaded() const { return _loaded; }
  // The addresses still to try, first first.
  const std::vector<std::string>& candidateUrls() const { return candidateUrls_; }
  // The configured address the candidates and the cache key came from ("" when none).
  const std::string& configuredUrl() const { return url_; }

  // ---- the rules, for tests and tools ----

  static std::string mirrorOf(const std::string& url);
  static std::string iosVariantOf(const std::string& url);
  // The four addresses in the order they are tried (equal ones included).
  static std::vector<std::string> candidatesFor(const std::string& url);
  // The last path segment of `url` (all of it without a "/"), upper case.
  static std::string cacheKeyFor(const std::string& url);
  // The root element of `text` when it is a document of the expected kind
  // (well-formed XML whose root is not "html"); nothing otherwise, with `why`
  // saying what it is instead when given.
  static std::optional<remote::XmlNode> expectedDocument(const std::string& text, std::string* why = nullptr);
  // Whole days since the configured reference date (throws without one).
  static double dayCount(double now);

  // Applies a document's text to the settings; false (and nothing changed)
  // when it is not a document of the expected kind.
  bool parse(const std::string& text);

 private:
  void construct();
  void readCache();
  void attempt();
  void onLoaderComplete(flash::events::Event& event);
  void onLoaderError(flash::events::Event& event);
  void dropLoader();
  void apply(const remote::XmlNode& root);
  static double now();
  static void note(const std::string& line);

  bool _loaded = false;
  std::string url_;
  std::string cacheKey_;
  std::vector<std::string> candidateUrls_;
  std::string currentUrl_;
  std::shared_ptr<flash::net::URLLoader> loader_;
};

// Plugs the remote configuration into the shell: the game manager's wait for
// its completion (ShellHooks::whenRemoteConfigComplete) and the "more games"
// fallback address of the links (GameUtils::Services::remoteIndexUrl).
void installRemoteConfig();

}  // namespace quillhaven::core
