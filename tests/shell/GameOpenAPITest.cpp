/*
 * Drives the shell's command interface as a game clip would, by calling a hidden method with a
 * command name and a parameter value, and checks the answer, the outside effects and the callbacks
 * kept. OpenApiBase puts the static shell state back to a known start and replaces the service
 * seams with ones that write to a log; effects() then joins that log with the toast, opened
 * addresses and analytics hits. A large table gives the expected outcome for each command, while
 * separate tests cover absent services, wrong parameters, errors, toast timing and callback
 * delivery. Because the state under test is static, a case whose effects or callback lists are
 * checked has to begin from fresh() or a new fixture. The remote configuration tests add a local
 * server and the player's clock to the same base.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/MainTimeline.h"
#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/display/BitmapData.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/native/GAnalytics.h"
#include "platform/net/NavigateToURL.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"
#include "shell/ui/NotificationLabel.h"
#include "tests/support/DevServerFixture.h"

using flash::Value;
using flash::ValueList;
using flash::display::MovieClip;
using flash::events::Event;
using flash::events::EventDispatcher;
using flash::runtime::Player;
using native::analytics::GAnalytics;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameOpenAPI;
using quillhaven::core::GameRemoteConfig;
using quillhaven::core::GameSystemManager;
using quillhaven::core::GameUtils;
using quillhaven::core::NotificationLabel;
using quillhaven::core::ShellHooks;
using quillhaven::core::TimerUtil;
namespace fs = std::filesystem;

namespace {

// A value as short text: "undefined", null, true, 1.5, "text", [..], {k:v}.
std::string show(const Value& v) {
  // Arrays and objects recurse, so a whole result compares as one string. Undefined and null stay
  // distinct, and strings keep quotes, so the number 7 and the text "7" cannot be confused in an
  // expected result.
  switch (v.type()) {
    case Value::Type::Undefined:
      return "undefined";
    case Value::Type::Null:
      return "null";
    case Value::Type::Boolean:
    case Value::Type::Number:
      return v.toString();
    case Value::Type::String:
      return "\"" + v.asString() + "\"";
    case Value::Type::Function:
      return "function";
    case Value::Type::Array: {
      std::string out = "[";
      // The separator goes in front of every element but the first, so an empty array gives "[]"
      // and two numbers give "[1,2]".
      for (size_t i = 0; i < v.length(); ++i) out += (i ? "," : "") + show(v.at(i));
      return out + "]";
    }
    case Value::Type::Object: {
      // The native classes have to be tested before the generic branch, which would print them as
      // a plain list of properties and hide what kind of object was passed.
      if (v.as<flash::display::BitmapData>()) return "BitmapData";
      if (v.as<flash::utils::ByteArray>()) return "ByteArray";
      std::string out = "{";
      bool first = true;
      // Keys appear in the order the object yields them, and expected strings such as the remote
      // configuration values rely on that order.
      for (const auto& [key, value] : v.asObject()->dynamicProperties()) {
        out += (first ? "" : ",") + key + ":" + show(value);
        first = false;
      }
      return out + "}";
    }
  }
  // Reached only by a type value outside the cases above; it keeps every path returning a string.
  return "?";
}

// An absent optional reads "none" while an empty string stays empty, so the log shows whether a
// seam was given no value or a blank one.
std::string text(const std::optional<std::string>& s) { return s ? *s : "none"; }

// Does nothing and returns undefined. Rows using it only need to see that a function arrived,
// which show() prints as "function".
Value handler() {
  return Value::function("handler", [](const ValueList&) { return Value(); });
}
// The size is arbitrary, as the tests look only at the type of the object and not at its pixels.
Value bitmap() { return Value(std::make_shared<flash::display::BitmapData>(2, 2)); }
Value bytes() { return Value(std::make_shared<flash::utils::ByteArray>()); }

// The purchase adapter's success event: a product id as "data".
class PurchaseEvent : public Event {
  FLASH_CLASS()
 public:
  // In the initializer list the inner data is the parameter, which hides the member of the same
  // name, so the argument is moved into the field.
  PurchaseEvent(std::string type, Value data) : Event(std::move(type)), data(std::move(data)) {}
  Value data;
};
flash::ClassInfo& PurchaseEvent::classInfo() {
  // Built on the first call and then shared. Registering data as a field lets code that knows only
  // the Event base read the product by name, which is how a listener can get it without knowing
  // this class.
  static flash::ClassInfo ci =
      flash::ClassBuilder<PurchaseEvent>("test::PurchaseEvent", &Event::classInfo()).field("data", &PurchaseEvent::data).build();
  return ci;
}

// Every test starts from a record without services, trackers "UA-GAME" and
// "UA-SHELL", publisher "pub", seams that write what they are asked into
// `log`, and a data folder of its own.
class OpenApiBase {
 protected:
  // The data folder is set before fresh() runs, so that anything the shell stores while being
  // reset goes to the test's own folder.
  void setUpBase() {
    // The counter separates tests within one process and the process id separates test programs
    // running side by side, so two tests do not share a folder.
    static std::atomic<int> counter{0};
    dataDir = fs::temp_directory_path() /
              ("mossgate-openapi-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can be used again, so a folder left by an earlier run is deleted before this
    // one is used.
    fs::remove_all(dataDir);
    flash::storage::DataDirectory::set(dataDir);
    fresh();
  }
  // Goes further than fresh(): it also resets the system manager, returns to the embedded record
  // and drops the data folder, so tests of other fixtures do not inherit this state. The seams
  // hold a pointer to this fixture and therefore must be cleared before it is destroyed.
  void tearDownBase() {
    GameOpenAPI::reset();
    GameOpenAPI::resetServices();
    GameRemoteConfig::reset();
    GameSystemManager::reset();
    NotificationLabel::reset();
    GAnalytics::reset();
    GameUtils::reset();
    ShellHooks::reset();
    TimerUtil::reset();
    GameInfo::reset();
    GameConfig::useEmbeddedRecord();
    flash::net::clearNavigatedURLs();
    flash::storage::DataDirectory::reset();
    // The folder goes last, once the storage no longer points at it.
    fs::remove_all(dataDir);
  }

  // Everything as at start, with the recording seams.
  void fresh() {
    // Resets come first and the recording seams last, since resetServices() would wipe seams
    // installed earlier. It can be called many times in one test, which the table loops do to keep
    // one row's effects out of the next.
    GameOpenAPI::reset();
    GameOpenAPI::resetServices();
    GameRemoteConfig::reset();
    NotificationLabel::reset();
    GAnalytics::reset();
    GameUtils::reset();
    ShellHooks::reset();
    TimerUtil::reset();
    flash::net::clearNavigatedURLs();
    GameInfo::reset();
    // The toast is looked up on GameInfo::stage, so the stage has to be handed over again after
    // the reset.
    GameInfo::init(Player::instance().stage());
    // The record is switched before the reference is taken, so the three fields below are written
    // to the record that the commands will read.
    GameConfig::useNoRecord();
    auto& config = GameConfig::instance();
    // These values come back in the expected hits: the tracker id selects the tracker, and the
    // publisher appears as "publisher=pub" in the screen path.
    config.publisher = "pub";
    config.gameTrackingId = "UA-GAME";
    config.shellTrackingId = "UA-SHELL";
    log.clear();
    recordServices();
  }

  // Each seam logs its name and arguments, and those with an answer return a fixed one that
  // differs from the answer of an absent service. A row can thus tell a forwarded answer from a
  // default: hasVideo gives true here, but the command gives false without the service.
  void recordServices() {
    auto& s = GameOpenAPI::services;
    // The two event sources are handed out without a log entry, because commands fetch them for
    // listening as well, and that would add noise to unrelated rows.
    s.adManager = [this] { return adManager; };
    s.showSceneChangeAd = [this] { log.push_back("showSceneChangeAd"); };
    s.showEmbedAd = [this] { log.push_back("showEmbedAd"); };
    s.showInterstitialAd = [this] { log.push_back("showInterstitialAd"); };
    s.showVideoAd = [this] { log.push_back("showVideoAd"); };
    s.hasVideo = [this] {
      log.push_back("hasVideo");
      return true;
    };
    s.setBannerVisible = [this](bool v) { log.push_back("setBannerVisible(" + std::string(v ? "true" : "false") + ")"); };
    s.disposeAds = [this] { log.push_back("disposeAds"); };
    s.openModule = [this] {
      log.push_back("openModule");
      return true;
    };
    s.setStoreLogoShown = [this](bool v) { log.push_back("setStoreLogoShown(" + std::string(v ? "true" : "false") + ")"); };
    s.purchaseAdapter = [this] { return purchaseAdapter; };
    s.purchasedProducts = [this] {
      log.push_back("purchasedProducts");
      return Value::array({"full"});
    };
    s.makePurchase = [this](const std::string& id, bool consumable) {
      log.push_back("makePurchase(" + id + "," + (consumable ? "true" : "false") + ")");
    };
    // The number between the strings is deliberate input for the detail command, which has to pass
    // it on as text: the table expects getProductDetail(7) and an id of "7" with quotes.
    s.productsID = [this] {
      log.push_back("productsID");
      return Value::array({"b", 7, "a"});
    };
    s.getProductDetail = [this](const std::string& id) {
      log.push_back("getProductDetail(" + id + ")");
      return Value::object({{"id", Value(id)}});
    };
    s.reloadPurchasedProducts = [this] { log.push_back("reloadPurchasedProducts"); };
    // The image is reduced to present or absent and the handler goes through show(), so one line
    // of log covers all five arguments, for example "share(sms,m,none,none,null)".
    s.share = [this](const std::string& type, const std::string& message,
                     const std::shared_ptr<flash::display::BitmapData>& image, const std::optional<std::string>& url,
                     const Value& h) {
      log.push_back("share(" + type + "," + message + "," + (image ? "image" : "none") + "," + text(url) + "," +
                    show(h) + ")");
    };
    s.isShareAvailable = [this](const std::string& type) {
      log.push_back("isShareAvailable(" + type + ")");
      return true;
    };
    s.alert = [this](const std::string& title, const std::string& message, const std::string& yes,
                     const std::optional<std::string>& no, const Value& h) {
      log.push_back("alert(" + title + "," + message + "," + yes + "," + text(no) + "," + show(h) + ")");
    };
    s.vibrate = [this] { log.push_back("vibrate"); };
    // effects() lists the toast after the whole log, which loses the order between the two. The
    // extra entry records that the toast was already on stage when scheduling was called.
    s.scheduleLocalNotification = [this](const GameOpenAPI::LocalNotification& n) {
      if (toastShowing()) log.push_back("(toast showing)");
      log.push_back("schedule(" + std::to_string(n.id) + "," + flash::numberToString(n.seconds) + "," + n.title + "," +
                    n.message + "," + text(n.alertLabel) + "," + show(n.extraData) + "," + std::to_string(n.badge) +
                    "," + text(n.s1) + "," + text(n.s2) + "," + text(n.s3) + ")");
    };
    s.lastNotificationData = [this] {
      log.push_back("lastNotificationData");
      return Value::object({{"level", 3}});
    };
    s.cancelAllLocalNotifications = [this] { log.push_back("cancelAll"); };
    s.cancelLocalNotification = [this](int32_t id) { log.push_back("cancel(" + std::to_string(id) + ")"); };
  }

  // The command through the hidden method of a clip that has never heard of
  // the shell (the interface started, as the system manager does at start-up).
  static Value command(const std::string& name, const Value& params = Value::null()) {
    // Creating the instance is what makes the hidden method available on clips. A new clip is used
    // for every call, so nothing stored on a clip can carry over between commands.
    GameOpenAPI::instance();
    auto clip = std::make_shared<MovieClip>();
    return clip->callMethod(GameOpenAPI::METHOD_NAME, {Value(name), params});
  }

  static bool toastShowing() {
    // Tests the stage pointer first, so the question can also be asked while no stage is set; a
    // missing child gives a null pointer and therefore false.
    return GameInfo::stage && GameInfo::stage->getChildByName(NotificationLabel::STAGE_NAME);
  }

  // What happened: the seams' log, then the toast on screen, the addresses
  // opened and the analytics hits (tracker and screen).
  std::vector<std::string> effects() const {
    // The result is grouped by kind and not by time. An entry from the log precedes an opened
    // address even if the address was opened first; only entries within one group keep their
    // order.
    std::vector<std::string> out = log;
    if (toastShowing())
      out.push_back("toast(" + NotificationLabel::instance().value().toString() + ")");
    for (const auto& url : flash::net::navigatedURLs()) out.push_back("open(" + url + ")");
    for (const auto& hit : GAnalytics::hits())
      out.push_back("hit(" + hit["tracker"].get<std::string>() + " " + hit["screen"].get<std::string>() + ")");
    return out;
  }

  static std::string lists() {
    // Gives the sizes as video/purchase/TV/remote, so "0/1/0/0" means one purchase callback is
    // kept. It goes through instance(), which creates the interface if there is none.
    auto api = GameOpenAPI::instance();
    return std::to_string(api->videoAdCallbacks.size()) + "/" + std::to_string(api->purchaseCallbacks.size()) + "/" +
           std::to_string(api->tvMessageCallbacks.size()) + "/" + std::to_string(api->remoteConfigCallbacks.size());
  }

  fs::path dataDir;
  std::vector<std::string> log;
  // Both dispatchers live as long as the fixture and are not replaced by fresh(). Listeners from
  // an earlier row go away only because GameOpenAPI::reset() detaches them.
  std::shared_ptr<EventDispatcher> adManager = std::make_shared<EventDispatcher>();
  std::shared_ptr<EventDispatcher> purchaseAdapter = std::make_shared<EventDispatcher>();
};

// The shared state sits in a base that is no test fixture itself, so that the remote tests can
// combine it with the server fixture without inheriting ::testing::Test twice.
class OpenApiTest : public ::testing::Test, protected OpenApiBase {
 protected:
  void SetUp() override {
    // The player is reset first because fresh() passes its stage on to GameInfo.
    Player::instance().reset();
    setUpBase();
  }
  void TearDown() override { tearDownBase(); }
};

// Read at the moment of the call, so expected hits contain the id in force after fresh() and not
// one captured when the table was built.
std::string appId() { return GameInfo::appId.toString(); }

// ---- the commands ----

struct Row {
  const char* command;
  // A factory and not a value: each run gets new objects, so a command that changes or keeps its
  // parameters cannot affect another use of the row.
  std::function<Value()> params;
  std::function<void(GameConfig&)> configure;  // null: the fixture's record
  // Evaluated after the command has run, since some expectations are put together from current
  // shell state such as the app id.
  std::function<std::vector<std::string>()> effects;
  std::string result;
  // A row that leaves this out still asserts something, namely that the command kept no callback.
  std::string lists = "0/0/0/0";
};

std::vector<std::string> none() { return {}; }
// Wraps a fixed list so that constant and computed expectations have the same type in the table.
std::function<std::vector<std::string>()> just(std::vector<std::string> e) {
  return [e] { return e; };
}
auto tv = [](GameConfig& c) { c.isTV = true; };

std::vector<Row> commandTable() {
  // Passes null, the same value command() uses when no parameters are given.
  auto noParams = [] { return Value::null(); };
  // The list is copied into a vector because the storage behind an initializer_list ends with the
  // expression that made it, while the returned closure is called much later. The closure builds a
  // new object on each call.
  auto obj = [](std::initializer_list<std::pair<std::string, Value>> props) {
    std::vector<std::pair<std::string, Value>> copy(props);
    return [copy] {
      Value o = Value::object();
      for (const auto& [k, v] : copy) o.set(k, v);
      return o;
    };
  };
  // Works like obj, then adds a function under "handler"; withHandler({}) therefore gives an
  // object with that single property.
  auto withHandler = [](std::initializer_list<std::pair<std::string, Value>> props) {
    std::vector<std::pair<std::string, Value>> copy(props);
    return [copy] {
      Value o = Value::object();
      for (const auto& [k, v] : copy) o.set(k, v);
      o.set("handler", handler());
      return o;
    };
  };
  // Order matters here. Rows of one command must stay next to each other and follow
  // GameOpenAPI::COMMANDS, and the unknown PLUMWICK_ name must remain the last row with that
  // prefix, because the coverage test drops exactly that one.
  return {
      // 0
      {"PLUMWICK_API_INIT", noParams, nullptr, none, "undefined"},
      // 1-4
      {"PLUMWICK_SHOW_SCENE_CHANGE_AD", noParams, nullptr, just({"showSceneChangeAd"}), "undefined"},
      {"PLUMWICK_SHOW_EMBED_UI_AD", noParams, nullptr, just({"showEmbedAd"}), "undefined"},
      {"PLUMWICK_SHOW_INTERSTITIAL_AD", noParams, nullptr, just({"showInterstitialAd"}), "undefined"},
      {"PLUMWICK_SHOW_VIDEO_AD", noParams, nullptr, just({"showVideoAd"}), "undefined"},
      // 5
      {"PLUMWICK_VIDEO_AD_IS_SET", noParams, nullptr, none, "false"},
      {"PLUMWICK_VIDEO_AD_IS_SET", noParams, [](GameConfig& c) { c.vungleIds = Value::array({"v"}); }, none, "true"},
      {"PLUMWICK_VIDEO_AD_IS_SET", noParams, [](GameConfig& c) { c.adColonyIds = Value::array(); }, none, "true"},
      // 6
      {"PLUMWICK_VIDEO_AD_IS_READY", noParams, nullptr, just({"hasVideo"}), "true"},
      // 7: only a function counts
      {"PLUMWICK_VIDEO_AD_CB_SUCCESS", withHandler({}), nullptr, none, "undefined", "1/0/0/0"},
      {"PLUMWICK_VIDEO_AD_CB_SUCCESS", obj({{"handler", "notAFunction"}}), nullptr, none, "undefined"},
      {"PLUMWICK_VIDEO_AD_CB_SUCCESS", noParams, nullptr, none, "undefined"},
      // 8: true exactly for the Boolean true
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", obj({{"visible", true}}), nullptr, just({"setBannerVisible(true)"}), "undefined"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", obj({{"visible", false}}), nullptr, just({"setBannerVisible(false)"}), "undefined"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", obj({{"visible", 1}}), nullptr, just({"setBannerVisible(false)"}), "undefined"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", obj({{"visible", "true"}}), nullptr, just({"setBannerVisible(false)"}), "undefined"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", obj({{"visible", Value::null()}}), nullptr, none, "undefined"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", obj({}), nullptr, none, "undefined"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", noParams, nullptr, none, "undefined"},
      // 9-11: not in a TV build
      {"PLUMWICK_OPEN_APP_STORE", noParams, nullptr, just({"openModule"}), "undefined"},
      {"PLUMWICK_OPEN_APP_STORE", noParams, tv, none, "undefined"},
      {"PLUMWICK_HIDE_APP_STORE_LOGO", noParams, nullptr, just({"setStoreLogoShown(false)"}), "undefined"},
      {"PLUMWICK_HIDE_APP_STORE_LOGO", noParams, tv, none, "undefined"},
      {"PLUMWICK_SHOW_APP_STORE_LOGO", noParams, nullptr, just({"setStoreLogoShown(true)"}), "undefined"},
      {"PLUMWICK_SHOW_APP_STORE_LOGO", noParams, tv, none, "undefined"},
      // 12: the portal (no remote index, no page), then the hit to the game tracker
      {"PLUMWICK_MORE_GAME", noParams, nullptr,
       [] {
         // The same address is expected twice, once as the page opened and once as the url
         // parameter of the hit.
         const std::string portal = GameUtils::portalHomeUrl;
         return std::vector<std::string>{"open(" + portal + ")", "hit(UA-GAME /Game_MoreGame/gameId=" + appId() +
                                                                      "&publisher=pub&url=" + portal + ")"};
       },
       "undefined"},
      // 13-15
      {"PLUMWICK_IS_AMAZON", noParams, nullptr, none, "false"},
      {"PLUMWICK_IS_AMAZON", noParams, [](GameConfig& c) { c.isAmazon = true; }, none, "true"},
      {"PLUMWICK_IS_TV", noParams, nullptr, none, "false"},
      {"PLUMWICK_IS_TV", noParams, tv, none, "true"},
      {"PLUMWICK_PLATFORM_ID", noParams, nullptr, none, "null"},
      {"PLUMWICK_PLATFORM_ID", noParams, [](GameConfig& c) { c.appStoreId = "987"; }, none, "\"987\""},
      // 16: the store page on the web (no in-app product view here)
      {"PLUMWICK_SHOW_APP_DETAIL", obj({{"id", 42}}), nullptr,
       [] { return std::vector<std::string>{"open(" + std::string(GameUtils::appStorePagePrefix) + "42)"}; },
       "undefined"},
      {"PLUMWICK_SHOW_APP_DETAIL", obj({{"id", 0}}), nullptr, none, "undefined"},
      {"PLUMWICK_SHOW_APP_DETAIL", noParams, nullptr, none, "undefined"},
      // 17
      {"PLUMWICK_NO_MORE_ADS", noParams, nullptr, just({"disposeAds"}), "undefined"},
      // 18
      {"PLUMWICK_SHOW_INFO", obj({{"info", "Saved"}}), nullptr, just({"toast(Saved)"}), "undefined"},
      {"PLUMWICK_SHOW_INFO", obj({{"info", 12}, {"delay", 500}}), nullptr, just({"toast(12)"}), "undefined"},
      {"PLUMWICK_SHOW_INFO", obj({{"info", ""}}), nullptr, none, "undefined"},
      {"PLUMWICK_SHOW_INFO", noParams, nullptr, none, "undefined"},
      // 19: the shell tracker unless toPortwright
      {"PLUMWICK_GOOGLE_ANALYTICS", obj({{"key", "Level_Done"}, {"data", Value::object({{"n", 1.5}})}}), nullptr,
       [] {
         // The caller's data is merged with the shell's own parameters, and n stands between
         // gameId and publisher in the path, so an added parameter has to be put in its place in
         // the expected text.
         return std::vector<std::string>{"hit(UA-SHELL /Level_Done/gameId=" + appId() + "&n=1.5&publisher=pub)"};
       },
       "undefined"},
      {"PLUMWICK_GOOGLE_ANALYTICS", obj({{"key", "Level_Done"}, {"toPortwright", true}}), nullptr,
       [] { return std::vector<std::string>{"hit(UA-GAME /Level_Done/gameId=" + appId() + "&publisher=pub)"}; },
       "undefined"},
      {"PLUMWICK_GOOGLE_ANALYTICS", obj({{"data", Value::object()}}), nullptr, none, "undefined"},
      // 20-25
      {"PLUMWICK_IAP_IS_SET", noParams, nullptr, none, "false"},
      {"PLUMWICK_IAP_IS_SET", noParams, [](GameConfig& c) { c.productIds = Value::array({"full"}); }, none, "true"},
      {"PLUMWICK_IAP_CB_PURCHASE_SUC", withHandler({}), nullptr, none, "undefined", "0/1/0/0"},
      {"PLUMWICK_IAP_CB_PURCHASE_SUC", obj({{"handler", 3}}), nullptr, none, "undefined"},
      {"PLUMWICK_IAP_PURCHASED", noParams, nullptr, just({"purchasedProducts"}), "[\"full\"]"},
      {"PLUMWICK_IAP_TO_PURCHASE", obj({{"productID", "full"}, {"consumable", 1}}), nullptr,
       just({"makePurchase(full,true)"}), "undefined"},
      {"PLUMWICK_IAP_TO_PURCHASE", obj({{"productID", 123}}), nullptr, just({"makePurchase(123,false)"}), "undefined"},
      {"PLUMWICK_IAP_TO_PURCHASE", obj({{"consumable", true}}), nullptr, none, "undefined"},
      {"PLUMWICK_IAP_DETAIL", noParams, nullptr,
       just({"productsID", "getProductDetail(b)", "getProductDetail(7)", "getProductDetail(a)"}),
       "[{id:\"b\"},{id:\"7\"},{id:\"a\"}]"},
      {"PLUMWICK_IAP_RETORE", noParams, nullptr, just({"reloadPurchasedProducts"}), "undefined"},
      // 26: url given, else the app's store page, else none
      {"PLUMWICK_SOCIAL_SHARE", obj({{"type", "twitter"}, {"message", "Escaped!"}, {"url", "https://x.example/"}}),
       nullptr, just({"share(twitter,Escaped!,none,https://x.example/,null)"}), "undefined"},
      {"PLUMWICK_SOCIAL_SHARE",
       [] {
         return Value::object({{"type", "sms"}, {"message", "m"}, {"image", bitmap()}, {"handler", handler()}});
       },
       [](GameConfig& c) { c.appStoreId = "555"; },
       [] {
         // The parameters carry no url, so the store page is built from the prefix and the
         // configured id 555.
         return std::vector<std::string>{"share(sms,m,image," + std::string(GameUtils::appStorePagePrefix) +
                                         "555,function)"};
       },
       "undefined"},
      {"PLUMWICK_SOCIAL_SHARE", obj({{"type", "sms"}, {"message", "m"}}), nullptr, just({"share(sms,m,none,none,null)"}),
       "undefined"},
      {"PLUMWICK_SOCIAL_SHARE", obj({{"type", "sms"}}), nullptr, none, "undefined"},
      // 27
      {"PLUMWICK_SOCIAL_CHECK", obj({{"type", "FACEBOOK"}}), nullptr, just({"isShareAvailable(FACEBOOK)"}), "true"},
      {"PLUMWICK_SOCIAL_CHECK", obj({}), nullptr, none, "false"},
      {"PLUMWICK_SOCIAL_CHECK", noParams, nullptr, none, "false"},
      // 28: "YES" unless a yes label is given
      {"PLUMWICK_BASE_ALERT", obj({{"title", "T"}, {"message", "M"}}), nullptr, just({"alert(T,M,YES,none,null)"}),
       "undefined"},
      {"PLUMWICK_BASE_ALERT", withHandler({{"title", "T"}, {"message", "M"}, {"yesLabel", "OK"}, {"noLabel", "No"}}),
       nullptr, just({"alert(T,M,OK,No,function)"}), "undefined"},
      {"PLUMWICK_BASE_ALERT", obj({{"title", "T"}, {"message", "M"}, {"yesLabel", ""}, {"handler", "x"}}), nullptr,
       just({"alert(T,M,YES,none,null)"}), "undefined"},
      {"PLUMWICK_BASE_ALERT", obj({{"title", "T"}}), nullptr, none, "undefined"},
      // 29
      {"PLUMWICK_BASE_VIBRATE", noParams, nullptr, just({"vibrate"}), "undefined"},
      // 30: the toast first while notifications are off in the record
      {"PLUMWICK_BASE_ADD_LN",
       obj({{"id", "7"}, {"seconds", "90"}, {"title", "T"}, {"message", "M"}, {"extraData", Value::object({{"k", 1}})}}),
       nullptr,
       just({"(toast showing)", "schedule(7,90,T,M,none,{k:1},1,none,none,none)", "toast(请勾选本地通知模块！)"}),
       "undefined"},
      {"PLUMWICK_BASE_ADD_LN", obj({{"id", 2}, {"seconds", 0}, {"title", "T"}, {"message", "M"}, {"alertLabel", "Go"}}),
       [](GameConfig& c) { c.localNotifications = true; }, just({"schedule(2,0,T,M,Go,undefined,1,none,none,none)"}),
       "undefined"},
      {"PLUMWICK_BASE_ADD_LN", obj({{"id", 2}, {"seconds", "soon"}, {"title", "T"}, {"message", "M"}}), nullptr, none,
       "undefined"},
      {"PLUMWICK_BASE_ADD_LN", obj({{"seconds", 5}, {"title", "T"}, {"message", "M"}}), nullptr, none, "undefined"},
      // 31
      {"PLUMWICK_BASE_GET_LN_DATA", noParams, nullptr, just({"lastNotificationData"}), "{level:3}"},
      // 32
      {"PLUMWICK_BASE_CANCEL_LN", obj({}), nullptr, just({"cancelAll"}), "undefined"},
      {"PLUMWICK_BASE_CANCEL_LN", obj({{"id", Value::null()}}), nullptr, just({"cancelAll"}), "undefined"},
      {"PLUMWICK_BASE_CANCEL_LN", obj({{"id", 7}}), nullptr, just({"cancel(7)"}), "undefined"},
      {"PLUMWICK_BASE_CANCEL_LN", obj({{"id", "12"}}), nullptr, just({"cancel(12)"}), "undefined"},
      // 33: TV builds only
      {"PLUMWICK_TV_MESSAGE_CB", withHandler({}), nullptr, none, "undefined"},
      {"PLUMWICK_TV_MESSAGE_CB", withHandler({}), tv, none, "undefined", "0/0/1/0"},
      // 34: kept until the remote configuration completes
      {"PLUMWICK_REMOTE_CONFIG_COMPLETE_CB", withHandler({}), nullptr, none, "undefined", "0/0/0/1"},
      {"PLUMWICK_REMOTE_CONFIG_COMPLETE_CB", obj({{"handler", true}}), nullptr, none, "undefined"},
      // 35: shortcuts do not exist on this platform
      {"PLUMWICK_UTIL_CREATE_SHORTCUT", [] { return Value::object({{"name", "Mossgate"}, {"icon", bytes()}}); }, nullptr,
       none, "undefined"},
      // Not a command.
      {"PLUMWICK_NO_SUCH_COMMAND", withHandler({}), nullptr, none, "undefined"},
      {"plumwick_api_init", noParams, nullptr, none, "undefined"},
  };
}

TEST_F(OpenApiTest, EveryCommandDoesWhatItsRowSays) {
  for (const Row& row : commandTable()) {
    // Has to come before configure, since fresh() sets up the record again and would undo the
    // row's changes.
    fresh();
    // An empty std::function throws when called, so rows without a configuration step are skipped
    // here.
    if (row.configure) row.configure(GameConfig::instance());
    const Value params = row.params();
    // Names the row in each failure message; without it a mismatch in this loop would not say
    // which command and parameters caused it.
    SCOPED_TRACE(std::string(row.command) + " " + show(params));
    Value result;
    // A throwing row ends the whole test, so the rows after it are not reported in that run.
    ASSERT_NO_THROW(result = command(row.command, params));
    EXPECT_EQ(show(result), row.result);
    EXPECT_EQ(effects(), row.effects());
    EXPECT_EQ(lists(), row.lists);
  }
}

TEST_F(OpenApiTest, TheTableCoversTheThirtySixCommandsInDispatchOrder) {
  // Neighbouring rows with the same command collapse into one entry. A command whose rows were
  // split up would appear twice and fail the size check. The lower-case row is left out by the
  // prefix test.
  std::vector<std::string> seen;
  for (const Row& row : commandTable())
    if (std::string(row.command).rfind("PLUMWICK_", 0) == 0 && (seen.empty() || seen.back() != row.command))
      seen.push_back(row.command);
  // The last PLUMWICK_ row is not a command.
  seen.pop_back();
  // Must be an ASSERT: the loop below indexes COMMANDS by position and could run past its end if
  // the sizes differed.
  ASSERT_EQ(seen.size(), GameOpenAPI::COMMAND_COUNT);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], GameOpenAPI::COMMANDS[i]) << i;
  // Guards against duplicates, which a comparison by position alone would accept if COMMANDS
  // itself held the same name twice.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), GameOpenAPI::COMMAND_COUNT);
}

// Without the services (none installed yet) each command does what the
// service does when it is absent.
TEST_F(OpenApiTest, EmptySeamsAnswerAsAbsentServices) {
  struct Case {
    const char* command;
    Value params;
    std::string result;
  };
  // Removes the recording seams that the fixture installed, leaving every service empty.
  GameOpenAPI::resetServices();
  const Case cases[] = {
      {"PLUMWICK_SHOW_SCENE_CHANGE_AD", Value::null(), "undefined"},
      {"PLUMWICK_SHOW_EMBED_UI_AD", Value::null(), "undefined"},
      {"PLUMWICK_SHOW_INTERSTITIAL_AD", Value::null(), "undefined"},
      {"PLUMWICK_SHOW_VIDEO_AD", Value::null(), "undefined"},
      {"PLUMWICK_VIDEO_AD_IS_READY", Value::null(), "false"},
      {"PLUMWICK_SET_BANNER_AD_VISIBLE", Value::object({{"visible", true}}), "undefined"},
      {"PLUMWICK_OPEN_APP_STORE", Value::null(), "undefined"},
      {"PLUMWICK_HIDE_APP_STORE_LOGO", Value::null(), "undefined"},
      {"PLUMWICK_SHOW_APP_STORE_LOGO", Value::null(), "undefined"},
      {"PLUMWICK_NO_MORE_ADS", Value::null(), "undefined"},
      {"PLUMWICK_IAP_PURCHASED", Value::null(), "[]"},
      {"PLUMWICK_IAP_TO_PURCHASE", Value::object({{"productID", "full"}}), "undefined"},
      {"PLUMWICK_IAP_DETAIL", Value::null(), "[]"},
      {"PLUMWICK_IAP_RETORE", Value::null(), "undefined"},
      {"PLUMWICK_SOCIAL_CHECK", Value::object({{"type", "sms"}}), "false"},
      {"PLUMWICK_BASE_ALERT", Value::object({{"title", "T"}, {"message", "M"}}), "undefined"},
      {"PLUMWICK_BASE_VIBRATE", Value::null(), "undefined"},
      {"PLUMWICK_BASE_ADD_LN",
       Value::object({{"id", 1}, {"seconds", 5}, {"title", "T"}, {"message", "M"}}), "undefined"},
      {"PLUMWICK_BASE_GET_LN_DATA", Value::null(), "null"},
      {"PLUMWICK_BASE_CANCEL_LN", Value::object(), "undefined"},
  };
  // There is no fresh() between cases, because it would install the recording seams again. Only
  // the answers are compared, so state left by an earlier case does not matter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Value result;
    ASSERT_NO_THROW(result = command(c.command, c.params));
    EXPECT_EQ(show(result), c.result);
  }
  // Two fresh arrays, not one shared.
  Value a = command("PLUMWICK_IAP_PURCHASED");
  // If both calls returned the same array, this push would make the second length 1 instead of 0.
  a.push("x");
  EXPECT_EQ(command("PLUMWICK_IAP_PURCHASED").length(), 0u);

  // Without a sharing service the share cannot open: the handler hears false.
  std::vector<std::string> heard;
  command("PLUMWICK_SOCIAL_SHARE",
          Value::object({{"type", "sms"},
                         {"message", "m"},
                         {"handler", Value::function("h", [&](const ValueList& args) {
                            // A call without arguments is recorded as "undefined", so it shows up
                            // as a mismatch with "false" and does not index an empty list.
                            heard.push_back(show(args.empty() ? Value() : args[0]));
                            return Value();
                          })}}));
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
}

// ---- wrong and missing parameters ----

TEST_F(OpenApiTest, MissingParameterObjectsAndStrictTypesAreErrorsForTheCaller) {
  struct Case {
    const char* command;
    // Built per case, after fresh(), for the same reason as in the table.
    std::function<Value()> params;
    int errorID;
  };
  // The rows give 1009 when the parameter object itself is null or undefined, and 1034 when a
  // property has the wrong type. Cancelling shows the difference: an empty object cancels
  // everything, whereas an undefined one is an error.
  const Case cases[] = {
      {"PLUMWICK_BASE_ALERT", [] { return Value::null(); }, 1009},
      {"PLUMWICK_BASE_ALERT", [] { return Value(); }, 1009},
      {"PLUMWICK_BASE_ADD_LN", [] { return Value::null(); }, 1009},
      {"PLUMWICK_BASE_CANCEL_LN", [] { return Value(); }, 1009},
      {"PLUMWICK_SOCIAL_SHARE", [] { return Value::object({{"type", "sms"}, {"message", "m"}, {"image", "pic.png"}}); },
       1034},
      {"PLUMWICK_SOCIAL_SHARE",
       [] {
         // An object of the wrong class is refused just like a string: a Sprite can be displayed
         // but is not a BitmapData.
         return Value::object(
             {{"type", "sms"}, {"message", "m"}, {"image", Value(std::make_shared<flash::display::Sprite>())}});
       },
       1034},
      {"PLUMWICK_SOCIAL_SHARE", [] { return Value::object({{"type", "sms"}, {"message", "m"}, {"handler", 5}}); }, 1034},
      {"PLUMWICK_SOCIAL_SHARE",
       [] { return Value::object({{"type", "sms"}, {"message", "m"}, {"handler", Value::object()}}); }, 1034},
      {"PLUMWICK_UTIL_CREATE_SHORTCUT", [] { return Value::object({{"name", "n"}, {"icon", "icon.png"}}); }, 1034},
      {"PLUMWICK_UTIL_CREATE_SHORTCUT", [] { return Value::object({{"icon", bitmap()}}); }, 1034},
  };
  for (const auto& c : cases) {
    fresh();
    const Value params = c.params();
    SCOPED_TRACE(std::string(c.command) + " " + show(params));
    // A try block is used so that the error id can be compared; EXPECT_THROW would check the type
    // alone.
    try {
      command(c.command, params);
      // Reached only if the command returned normally, which is itself the failure.
      ADD_FAILURE() << "no error";
    } catch (const flash::TypeError& e) {
      EXPECT_EQ(e.errorID(), c.errorID);
    }
    // The types have to be checked before the service is called, otherwise a share with a bad
    // handler could already have opened when the error is thrown.
    EXPECT_EQ(effects(), std::vector<std::string>{}) << "nothing is called on an error";
  }
}

// Whatever a caller passes, a command answers or throws a script error.
TEST_F(OpenApiTest, NoParameterValueCrashes) {
  // Covers every kind of value as the whole parameter, then one object whose properties are mostly
  // of an unexpected type for the commands that read them. The text "1e3" is there because it can
  // be read as a number.
  const std::vector<Value> odd = {Value(),
                                  Value::null(),
                                  Value(true),
                                  Value(-1.5),
                                  Value(std::nan("")),
                                  Value("text"),
                                  Value::array({1, 2}),
                                  handler(),
                                  bitmap(),
                                  Value::object({{"handler", Value::null()}, {"id", Value::array()}, {"title", handler()},
                                                 {"message", Value::object()}, {"seconds", "1e3"}, {"data", "x"},
                                                 {"key", Value::object()}, {"info", Value::array()},
                                                 {"delay", "abc"}, {"visible", Value::object()},
                                                 {"type", 1}, {"url", Value::null()}, {"icon", Value::null()}})};
  // Runs each command against each odd value without a reset in between, so callbacks and toasts
  // may pile up; only the way a call ends is checked.
  for (const char* name : GameOpenAPI::COMMANDS) {
    for (const Value& params : odd) {
      SCOPED_TRACE(std::string(name) + " " + show(params));
      try {
        command(name, params);
      } catch (const flash::Error&) {
        // An error the caller gets is fine.
      } catch (...) {
        // Other exceptions, such as one from the standard library, would pass through script code
        // that can handle script errors only.
        ADD_FAILURE() << "an error that is not a script error";
      }
    }
  }
}

TEST_F(OpenApiTest, ServiceErrorsReachTheCaller) {
  // Two of the recording seams are replaced with throwing ones; the teardown clears them together
  // with the rest.
  GameOpenAPI::services.showInterstitialAd = [] { throw flash::IllegalOperationError("no ad"); };
  GameOpenAPI::services.makePurchase = [](const std::string&, bool) { throw flash::ArgumentError("store down"); };
  // The exact types are expected, so the command must neither swallow nor wrap a service's error.
  // Errors thrown by callbacks are treated differently, as they stay inside the delivery.
  EXPECT_THROW(command("PLUMWICK_SHOW_INTERSTITIAL_AD"), flash::IllegalOperationError);
  EXPECT_THROW(command("PLUMWICK_IAP_TO_PURCHASE", Value::object({{"productID", "full"}})), flash::ArgumentError);
}

// ---- the hidden method ----

TEST_F(OpenApiTest, EveryClipAnswersTheHiddenMethodWithoutListingIt) {
  GameOpenAPI::reset();
  // This clip exists before the interface does and the other is made afterwards. Both must answer,
  // which shows that the method is found through the shared prototype at call time and not copied
  // into clips as they are created.
  auto clip = std::make_shared<MovieClip>();
  // Gives the clip a property of its own, so that the listing loop below has something to go
  // through.
  clip->setDynamic("own", Value(1));
  EXPECT_FALSE(clip->getProperty(GameOpenAPI::METHOD_NAME).isFunction());

  GameOpenAPI::instance();
  auto later = std::make_shared<MovieClip>();
  for (const auto& c : {clip, later}) {
    EXPECT_TRUE(c->getProperty(GameOpenAPI::METHOD_NAME).isFunction());
    // A game that walks over a clip's properties must not meet the hidden method, so it may be
    // neither an own property nor part of the listing.
    EXPECT_FALSE(c->hasOwnProperty(GameOpenAPI::METHOD_NAME));
    for (const auto& [key, value] : c->dynamicProperties()) EXPECT_NE(key, GameOpenAPI::METHOD_NAME);
  }
  // The default answer is false, so switching to true proves that the call reached the command.
  GameConfig::instance().isTV = true;
  EXPECT_TRUE(later->callMethod(GameOpenAPI::METHOD_NAME, {Value("PLUMWICK_IS_TV")}).asBool());
  EXPECT_TRUE(Value(clip).callMethod(GameOpenAPI::METHOD_NAME, {Value("PLUMWICK_IS_TV")}).asBool());

  GameOpenAPI::reset();
  // The reset also takes the method away from clips that already exist.
  EXPECT_FALSE(later->getProperty(GameOpenAPI::METHOD_NAME).isFunction());
}

TEST_F(OpenApiTest, OneInstanceOnly) {
  // The instance has to exist before the constructor is tried, since it is the second object that
  // is refused.
  auto api = GameOpenAPI::instance();
  EXPECT_EQ(GameOpenAPI::instance(), api);
  try {
    GameOpenAPI second;
    ADD_FAILURE() << "a second instance was made";
  } catch (const flash::Error& e) {
    EXPECT_EQ(e.message(), "Please user static instance property!");
  }
  // The command handler can also be called by name on the instance, and the parameter argument may
  // be left out.
  EXPECT_EQ(show(Value(api).callMethod("handleCommand", {Value("PLUMWICK_IS_AMAZON")})), "false");
}

TEST_F(OpenApiTest, TheSystemManagerStartsItThroughItsHook) {
  GameOpenAPI::reset();
  quillhaven::core::installOpenApi();
  // Stops here if no hook was installed, as the manager would then have nothing to start and the
  // checks below would mislead.
  ASSERT_TRUE(ShellHooks::startOpenApi);
  GameConfig::instance().adStartDate = std::make_shared<flash::Date>(0);
  GameSystemManager::init();
  // Asks exists() because instance() would create the interface and make the check pass by itself.
  EXPECT_TRUE(GameOpenAPI::exists());
  EXPECT_TRUE(MovieClip::prototype()->getDynamic(GameOpenAPI::METHOD_NAME).isFunction());
}

// The game's links go through the link shim to the more-games command.
TEST_F(OpenApiTest, TheGamesLinksOpenMoreGames) {
  GameOpenAPI::instance();
  // With a remote index set, the more-games command opens that address in place of the portal home
  // that the table expects.
  GameUtils::Services::remoteIndexUrl = [] { return std::string("https://games.example/index.html"); };
  flash::net::navigateToURL3(flash::net::URLRequest::make("https://maker.example/"), "_blank");
  // The address the game asked for is absent from the list: the link is replaced, not opened in
  // addition.
  EXPECT_EQ(effects(), (std::vector<std::string>{
                           "open(https://games.example/index.html)",
                           "hit(UA-GAME /Game_MoreGame/gameId=" + appId() +
                               "&publisher=pub&url=https://games.example/index.html)"}));
}

// ---- toast time ----

TEST_F(OpenApiTest, InfoShowsForItsDelayOr3000) {
  // Both times count from the command in milliseconds and lie 100 on either side of the expected
  // end.
  struct Case {
    Value delay;
    double stillShownAt;
    double goneAt;
  };
  // A missing delay and 0 both fall back to 3000, while the text "800" is converted and used as a
  // number.
  const Case cases[] = {{Value(), 2900, 3100}, {Value(0), 2900, 3100}, {Value(500), 400, 600}, {Value("800"), 700, 900}};
  for (const auto& c : cases) {
    fresh();
    SCOPED_TRACE(show(c.delay));
    command("PLUMWICK_SHOW_INFO", Value::object({{"info", "Hello"}, {"delay", c.delay}}));
    Player::instance().advance(c.stillShownAt);
    EXPECT_EQ(NotificationLabel::instance().value().toString(), "Hello");
    // The clock moves by relative steps, so only the difference is added: 2900 and then 200 reach
    // 3100.
    Player::instance().advance(c.goneAt - c.stillShownAt);
    EXPECT_TRUE(NotificationLabel::instance().value().isNull());
  }
}

// ---- callbacks ----

struct Calls {
  // Collects what the callbacks heard, in order. The functions made by fn() point back to this
  // object, so it must be alive whenever one of them is called.
  std::vector<std::string> seen;
  Value fn(const std::string& name, bool fail = false) {
    return Value::function(name, [this, name, fail](const ValueList& args) -> Value {
      // Recorded before the possible throw, so a failing callback still shows that it was reached.
      // The name stands alone when no argument came, and otherwise the first argument follows, as
      // in a("full").
      seen.push_back(name + (args.empty() ? std::string() : "(" + show(args[0]) + ")"));
      if (fail) throw flash::Error("callback failed");
      return Value();
    });
  }
};

TEST_F(OpenApiTest, VideoCallbacksRunOnEveryCompletedVideo) {
  Calls calls;
  // Kept in a variable so that the very same function can be registered twice; the expected order
  // a, b, a shows that duplicates are kept.
  Value a = calls.fn("a");
  command("PLUMWICK_VIDEO_AD_CB_SUCCESS", Value::object({{"handler", a}}));
  command("PLUMWICK_VIDEO_AD_CB_SUCCESS", Value::object({{"handler", calls.fn("b")}}));
  command("PLUMWICK_VIDEO_AD_CB_SUCCESS", Value::object({{"handler", a}}));
  // Nothing listens before a video was asked for; asking twice listens once.
  adManager->dispatchEvent(std::make_shared<Event>("videoAdComplete"));
  // Callbacks alone do not attach the listener to the ad manager; the first request for a video
  // does.
  EXPECT_TRUE(calls.seen.empty());
  command("PLUMWICK_SHOW_VIDEO_AD");
  command("PLUMWICK_SHOW_VIDEO_AD");
  adManager->dispatchEvent(std::make_shared<Event>("videoAdComplete"));
  adManager->dispatchEvent(std::make_shared<Event>("videoAdComplete"));
  // Two events times three callbacks give six entries. A second listener from the repeated request
  // would give twelve, and a list emptied after delivery would give three.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"a", "b", "a", "a", "b", "a"}));
}

TEST_F(OpenApiTest, PurchaseCallbacksHearTheProductOfAnyLaterPurchase) {
  Calls calls;
  // Any command, even an unknown one, starts listening on the adapter.
  command("PLUMWICK_NOT_A_COMMAND");
  // Registered after listening began, yet both are served, so the list is read when the event
  // arrives.
  command("PLUMWICK_IAP_CB_PURCHASE_SUC", Value::object({{"handler", calls.fn("a")}}));
  command("PLUMWICK_IAP_CB_PURCHASE_SUC", Value::object({{"handler", calls.fn("b")}}));
  purchaseAdapter->dispatchEvent(std::make_shared<PurchaseEvent>("purchaseSuccess", Value("full")));
  // The product id is a number here and reaches the callbacks as the text "17".
  purchaseAdapter->dispatchEvent(std::make_shared<PurchaseEvent>("purchaseSuccess", Value(17)));
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"a(\"full\")", "b(\"full\")", "a(\"17\")", "b(\"17\")"}));
}

TEST_F(OpenApiTest, AFailingCallbackEndsThatDeliveryOnly) {
  Calls calls;
  for (auto fn : {calls.fn("a"), calls.fn("bad", true), calls.fn("c")})
    command("PLUMWICK_VIDEO_AD_CB_SUCCESS", Value::object({{"handler", fn}}));
  // Needed to attach the listener; without it the events below would reach nobody.
  command("PLUMWICK_SHOW_VIDEO_AD");
  // The callback's error must not come out of dispatchEvent, where it would hit the ad code and
  // not the game.
  EXPECT_NO_THROW(adManager->dispatchEvent(std::make_shared<Event>("videoAdComplete")));
  EXPECT_NO_THROW(adManager->dispatchEvent(std::make_shared<Event>("videoAdComplete")));
  // The function c stands behind the failing one and is not reached in either round, while the
  // second event starts again from the front of the list.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"a", "bad", "a", "bad"}));
  // Failing does not remove a callback; all three remain registered for the next video.
  EXPECT_EQ(GameOpenAPI::instance()->videoAdCallbacks.size(), 3u);
}

TEST_F(OpenApiTest, ResetStopsListening) {
  Calls calls;
  command("PLUMWICK_VIDEO_AD_CB_SUCCESS", Value::object({{"handler", calls.fn("a")}}));
  // One command attaches both listeners: the ad manager's because it asks for a video, the
  // purchase adapter's because every command does so.
  command("PLUMWICK_SHOW_VIDEO_AD");
  EXPECT_TRUE(adManager->hasEventListener("videoAdComplete"));
  EXPECT_TRUE(purchaseAdapter->hasEventListener("purchaseSuccess"));
  GameOpenAPI::reset();
  // The dispatchers outlive the interface, so listeners left on them would still be called after
  // the reset.
  EXPECT_FALSE(adManager->hasEventListener("videoAdComplete"));
  EXPECT_FALSE(purchaseAdapter->hasEventListener("purchaseSuccess"));
}

// The remote configuration, downloaded from the dev server.
class OpenApiRemoteTest : public mossgate::testing::DevServerFixture, protected OpenApiBase {
 protected:
  void SetUp() override {
    // The server must be running before its address can be put into the record, and setUpBase()
    // has to come before the edits because it replaces the record.
    DevServerFixture::SetUp();
    setUpBase();
    auto& config = GameConfig::instance();
    config.referenceDate = std::make_shared<flash::Date>(0);
    config.remoteConfigUrl = server->url("/cfg/game_en.xml");
    // Supplies only three of the seven values, so the test also sees how the remaining four are
    // reported, namely as null.
    writeFile("cfg/game_en.xml",
              "<config><u_mg url=\"https://games.example/\" logo=\"https://games.example/logo.png\"/>"
              "<u_add><url>https://ads.example/data.json</url></u_add></config>");
  }
  void TearDown() override {
    // Taken down in the reverse order of the setup, so the shell has let go of its state before
    // the server stops.
    tearDownBase();
    DevServerFixture::TearDown();
  }
  bool download() {
    // Moves the player's clock over the delay that precedes the download, then waits until the
    // reply is loaded. The result is false if that does not happen, so callers have to check it.
    Player::instance().advance(GameRemoteConfig::DOWNLOAD_DELAY_MS);
    return runUntil([] { return GameRemoteConfig::instance().loaded(); });
  }
};

TEST_F(OpenApiRemoteTest, RemoteConfigCallbacksAreServedOnceWithTheSevenValues) {
  Calls calls;
  command("PLUMWICK_REMOTE_CONFIG_COMPLETE_CB", Value::object({{"handler", calls.fn("early")}}));
  command("PLUMWICK_REMOTE_CONFIG_COMPLETE_CB", Value::object({{"handler", calls.fn("early2", true)}}));
  command("PLUMWICK_REMOTE_CONFIG_COMPLETE_CB", Value::object({{"handler", calls.fn("dropped")}}));
  // Registering does not call anything while the configuration is still outstanding.
  EXPECT_TRUE(calls.seen.empty());
  ASSERT_TRUE(download());
  // Written in the form show() gives, with the object's properties in their own order, and
  // appended to the callback's name as Calls records it.
  const std::string values =
      "({mgLink:\"https://games.example/\",mgLogo:\"https://games.example/logo.png\","
      "adData:\"https://ads.example/data.json\",scName:null,scLogo:null,scLink:null,scIcon:null})";
  // The second callback records its call and then throws, which ends the delivery before the third
  // one is reached.
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"early" + values, "early2" + values}));
  // Unlike the video list, this one is emptied even when a callback fails, so the third function
  // is dropped and not kept for later.
  EXPECT_EQ(GameOpenAPI::instance()->remoteConfigCallbacks.size(), 0u);

  // Registered after completion: served at once, and only that one.
  calls.seen.clear();
  command("PLUMWICK_REMOTE_CONFIG_COMPLETE_CB", Value::object({{"handler", calls.fn("late")}}));
  // No clock step or wait is needed: the call is made while the command itself runs. The earlier
  // functions stay silent, which confirms that they were served once.
  EXPECT_EQ(calls.seen, std::vector<std::string>{"late" + values});
  EXPECT_EQ(GameOpenAPI::instance()->remoteConfigCallbacks.size(), 0u);
}

}  // namespace
