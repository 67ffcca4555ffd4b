/*
 * Gives the game's script one method on every movie clip through which it sends named commands
 * with an optional parameter object. handleCommand compares the name with each known command and
 * passes the work to a function in services, to GameUtils or to the notification label; an absent
 * service is skipped or answered with a default. Commands that register a callback store it in a
 * list, and the event handlers near the end call those lists when a video ad, a purchase or the
 * remote configuration completes. One instance holds the lists and the event subscriptions, and
 * reset drops it together with the clip method.
 */
#include "shell/GameOpenAPI.h"

#include <cmath>
#include <utility>

#include "platform/core/Error.h"
#include "platform/display/BitmapData.h"
#include "platform/display/MovieClip.h"
#include "platform/utils/ByteArray.h"
#include "shell/GameConfig.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/ui/NotificationLabel.h"

namespace quillhaven::core {

using flash::Value;
using flash::ValueList;
using flash::events::Event;
using flash::events::EventDispatcher;
using flash::events::Listener;

namespace {

// A field of a parameter object that must exist: reading from a missing
// object is the language's null-reference error.
Value required(const Value& params, const char* name) {
  // Only a missing object throws. A field that is null comes back as it is, and the caller decides
  // what that means.
  if (params.isNullish()) throw flash::nullReferenceError();
  return params.get(name);
}

// A value of class T, none for undefined or null, and the runtime's coercion
// error for anything else.
template <class T>
std::shared_ptr<T> strictObject(const Value& v, const char* className) {
  if (v.isNullish()) return nullptr;
  if (auto p = v.as<T>()) return p;
  throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + v.toString() + " to " + className + ".",
                         1034);
}

// A function, null for undefined or null, and the coercion error otherwise.
Value strictFunction(const Value& v) {
  if (v.isNullish()) return Value::null();
  if (v.isFunction()) return v;
  throw flash::TypeError("Error #1034: Type Coercion failed: cannot convert " + v.toString() + " to Function.", 1034);
}

std::optional<std::string> optionalText(const Value& v) {
  // An empty text stays a value; only null and undefined become none.
  if (v.isNullish()) return std::nullopt;
  return v.toString();
}

// Calls every function of `list` in order with `args`; an error ends the pass
// and is dropped. Runs over a copy, so a callback may register another.
void deliver(const std::vector<Value>& list, const ValueList& args) {
  const std::vector<Value> pass = list;
  try {
    for (const Value& fn : pass) fn.call(args);
  } catch (...) {
    // Dropped: the remaining functions are not called for this event.
  }
}

GameConfig& config() { return GameConfig::instance(); }

}  // namespace

flash::ClassInfo& GameOpenAPI::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<GameOpenAPI>("com.quillhaven.core::GameOpenAPI", &flash::ScriptObject::classInfo())
          .rawMethod("handleCommand",
                     [](GameOpenAPI& self, const ValueList& args) {
                       // A call without arguments turns into the text "undefined", as a string
                       // conversion in the script language would give, and missing parameters
                       // become null.
                       return self.handleCommand(args.empty() ? std::string("undefined") : args[0].toString(),
                                                 args.size() > 1 ? args[1] : Value::null());
                     })
          .build();
  return ci;
}

std::shared_ptr<GameOpenAPI> GameOpenAPI::instance() {
  // The constructor refuses to run while _instance is set. That works here because the pointer is
  // assigned only after construction has finished.
  if (!_instance) _instance = std::make_shared<GameOpenAPI>();
  return _instance;
}

void GameOpenAPI::reset() {
  // Detached explicitly because another holder may keep the object alive after the pointer is
  // dropped, and its destructor would then not run yet.
  if (_instance) _instance->detach();
  _instance.reset();
  // Clips lose the method here; the next call of instance() builds a new object, whose init puts
  // it back.
  flash::display::MovieClip::prototype()->deleteProperty(METHOD_NAME);
}

GameOpenAPI::GameOpenAPI() {
  if (_instance) throw flash::Error(SINGLETON_ERROR);
  init();
}

GameOpenAPI::~GameOpenAPI() { detach(); }

void GameOpenAPI::init() {
  // The method goes through the one instance, so a clip never holds on to
  // an object that a reset dropped.
  Value method = Value::function(METHOD_NAME, [](const ValueList& args) -> Value {
    const std::string command = args.empty() ? std::string("undefined") : args[0].toString();
    const Value params = args.size() > 1 ? args[1] : Value::null();
    return GameOpenAPI::instance()->handleCommand(command, params);
  });
  // Set on the prototype, so that movie clips find it by inheritance without being touched one by
  // one.
  flash::display::MovieClip::prototype()->setDynamic(METHOD_NAME, method);
}

// Called again with the same arguments on many commands, so the loop keeps one entry for each
// target, type and listener: a hundred commands with the same purchase adapter leave one entry.
// Targets are held weakly, so this list does not keep them alive.
void GameOpenAPI::listen(const std::shared_ptr<EventDispatcher>& target, const std::string& type,
                         Listener listener) {
  if (!target) return;
  target->addEventListener(type, listener);
  for (const auto& l : listening_)
    if (l.target.lock() == target && l.type == type && l.listener == listener) return;
  listening_.push_back({target, type, std::move(listener)});
}

// Runs from both reset and the destructor. Clearing the list makes a second run do nothing, and
// targets that no longer exist are skipped.
void GameOpenAPI::detach() {
  for (auto& l : listening_)
    if (auto target = l.target.lock()) target->removeEventListener(l.type, l.listener);
  listening_.clear();
}

// Each branch returns, so at most one command runs per call. Commands without an answer return
// undefined. Most branches ignore a missing parameter object, but those that use required throw on
// it.
Value GameOpenAPI::handleCommand(const std::string& command, const Value& params) {
  // The purchase adapter reports purchases made from any command.
  if (services.purchaseAdapter)
    listen(services.purchaseAdapter(), PURCHASE_SUCCESS, Listener(this, &GameOpenAPI::onPurchaseSuccess));

  const bool tv = config().isTV;

  // There is nothing left to do: the instance exists by now and the purchase listener was attached
  // above.
  if (command == API_INIT) return Value();

  // ---- ads ----
  if (command == SHOW_SCENE_CHANGE_AD) {
    if (services.showSceneChangeAd) services.showSceneChangeAd();
    return Value();
  }
  if (command == SHOW_EMBED_UI_AD) {
    if (services.showEmbedAd) services.showEmbedAd();
    return Value();
  }
  if (command == SHOW_INTERSTITIAL_AD) {
    if (services.showInterstitialAd) services.showInterstitialAd();
    return Value();
  }
  if (command == SHOW_VIDEO_AD) {
    if (services.showVideoAd) services.showVideoAd();
    // Completion is listened for from the first video command on. Handlers may be registered
    // before or after that, since they wait in videoAdCallbacks.
    if (services.adManager)
      listen(services.adManager(), VIDEO_AD_COMPLETE, Listener(this, &GameOpenAPI::onVideoAdComplete));
    return Value();
  }
  // Either of the two id settings is enough; this tells only that one is configured, while the
  // next command asks the service for a video.
  if (command == VIDEO_AD_IS_SET) return Value(!config().vungleIds.isNullish() || !config().adColonyIds.isNullish());
  if (command == VIDEO_AD_IS_READY) return Value(services.hasVideo ? services.hasVideo() : false);
  if (command == VIDEO_AD_CB_SUCCESS) {
    if (params.present()) {
      Value handler = params.get("handler");
      // Anything but a function is ignored without an error. The list is not searched for
      // duplicates, so a handler registered twice is called twice per event.
      if (handler.isFunction()) videoAdCallbacks.push_back(handler);
    }
    return Value();
  }
  if (command == SET_BANNER_AD_VISIBLE) {
    if (params.present()) {
      Value visible = params.get("visible");
      // A missing field leaves the banner as it is. Only the boolean true shows it: a number 1 or
      // the text "true" is passed on as false.
      if (!visible.isNullish() && services.setBannerVisible)
        services.setBannerVisible(visible.isBool() && visible.asBool());
    }
    return Value();
  }

  // ---- open button ----
  if (command == OPEN_APP_STORE) {
    // The open button commands do nothing on a TV build, but still return normally.
    if (!tv && services.openModule) services.openModule();
    return Value();
  }
  if (command == HIDE_APP_STORE_LOGO) {
    if (!tv && services.setStoreLogoShown) services.setStoreLogoShown(false);
    return Value();
  }
  if (command == SHOW_APP_STORE_LOGO) {
    if (!tv && services.setStoreLogoShown) services.setStoreLogoShown(true);
    return Value();
  }

  // ---- links and facts about the build ----
  if (command == MORE_GAME) {
    GameUtils::openMoreGames();
    return Value();
  }
  if (command == IS_AMAZON) return Value(config().isAmazon);
  if (command == IS_TV) return Value(tv);
  if (command == PLATFORM_ID) return config().appStoreId ? Value(*config().appStoreId) : Value::null();
  if (command == SHOW_APP_DETAIL) {
    if (params.present()) {
      Value id = params.get("id");
      if (id.present()) GameUtils::openAppDetail(id.toString());
    }
    return Value();
  }
  if (command == NO_MORE_ADS) {
    if (services.disposeAds) services.disposeAds();
    return Value();
  }
  if (command == SHOW_INFO) {
    if (params.present()) {
      Value info = params.get("info");
      if (info.present()) {
        // A delay that reads as 0, as a missing one does, takes the default time; 1500 is used as
        // given.
        int delay = params.get("delay").toInt();
        NotificationLabel::instance().show(Value(info.toString()), delay == 0 ? DEFAULT_INFO_MS : delay);
      }
    }
    return Value();
  }
  if (command == GOOGLE_ANALYTICS) {
    if (params.present()) {
      Value key = params.get("key");
      if (key.present()) {
        const bool toGame = params.get("toPortwright").present();
        // The last two arguments are opposites, so an event is sent with exactly one of them true,
        // chosen by the parameter field.
        GameUtils::sendEvent(key.toString(), params.get("data"), toGame, !toGame);
      }
    }
    return Value();
  }

  // ---- purchase ----
  if (command == IAP_IS_SET) return Value(!config().productIds.isNullish());
  if (command == IAP_CB_PURCHASE_SUC) {
    if (params.present()) {
      Value handler = params.get("handler");
      if (handler.isFunction()) purchaseCallbacks.push_back(handler);
    }
    return Value();
  }
  // Without a purchase service the answer is an empty array, so a caller can loop over it without
  // a null test.
  if (command == IAP_PURCHASED) return services.purchasedProducts ? services.purchasedProducts() : Value::array();
  if (command == IAP_TO_PURCHASE) {
    if (params.present()) {
      Value productID = params.get("productID");
      // The consumable field is converted to a boolean, so leaving it out means false.
      if (productID.present() && services.makePurchase)
        services.makePurchase(productID.toString(), params.get("consumable").toBoolean());
    }
    return Value();
  }
  if (command == IAP_DETAIL) {
    Value details = Value::array();
    Value ids = services.productsID ? services.productsID() : Value::null();
    if (ids.isArray()) {
      for (size_t i = 0; i < ids.length(); ++i) {
        const std::string id = ids.at(i).toString();
        // One entry is pushed for each id, null if there is no detail service, so entry i belongs
        // to id i: three ids give three entries.
        details.push(services.getProductDetail ? services.getProductDetail(id) : Value::null());
      }
    }
    return details;
  }
  if (command == IAP_RESTORE) {
    if (services.reloadPurchasedProducts) services.reloadPurchasedProducts();
    return Value();
  }

  // ---- sharing ----
  if (command == SOCIAL_SHARE) {
    if (params.present()) {
      Value type = params.get("type");
      Value message = params.get("message");
      if (type.present() && message.present()) {
        // Image and handler are checked before the service is called, so a value of the wrong type
        // ends the command with a type error and nothing is shared. Null is accepted for both.
        auto image = strictObject<flash::display::BitmapData>(params.get("image"), "flash.display.BitmapData");
        Value handler = strictFunction(params.get("handler"));
        Value url = params.get("url");
        // Without a link of its own the share uses the application's detail address, which may
        // itself be none.
        std::optional<std::string> link = url.present() ? std::optional<std::string>(url.toString())
                                                        : GameUtils::getAppDetailURL();
        if (services.share)
          services.share(type.toString(), message.toString(), image, link, handler);
        else if (handler.isFunction())
          handler.call({Value(false)});  // no sharing service: the share could not open
      }
    }
    return Value();
  }
  if (command == SOCIAL_CHECK) {
    if (params.present()) {
      Value type = params.get("type");
      // With no sharing service, type or parameter object the answer is false, not undefined.
      if (type.present()) return Value(services.isShareAvailable ? services.isShareAvailable(type.toString()) : false);
    }
    return Value(false);
  }

  // ---- device services ----
  if (command == BASE_ALERT) {
    // A missing parameter object throws here, while an object without a title or message only
    // makes the command do nothing.
    Value title = required(params, "title");
    Value message = required(params, "message");
    if (title.present() && message.present()) {
      Value yes = params.get("yesLabel");
      Value handler = params.get("handler");
      // Unlike the share command, a handler that is not a function is replaced by null and raises
      // no error. The yes label falls back to "YES"; a missing no label is passed on as none.
      if (services.alert)
        services.alert(title.toString(), message.toString(), yes.present() ? yes.toString() : std::string("YES"),
                       optionalText(params.get("noLabel")), handler.isFunction() ? handler : Value::null());
    }
    return Value();
  }
  if (command == BASE_VIBRATE) {
    if (services.vibrate) services.vibrate();
    return Value();
  }
  if (command == BASE_ADD_LN) {
    Value id = required(params, "id");
    const double seconds = params.get("seconds").toNumber();
    Value title = params.get("title");
    Value message = params.get("message");
    // A missing seconds field converts to NaN and stops the command. The id is tested against null
    // only, so 0 is a usable id.
    if (!id.isNullish() && !std::isnan(seconds) && title.present() && message.present()) {
      // The label only informs the player; the notification is still handed to the service below.
      if (!config().localNotifications)
        NotificationLabel::instance().show(Value(LOCAL_NOTIFICATIONS_OFF_TEXT), LOCAL_NOTIFICATIONS_OFF_MS);
      LocalNotification n;
      n.id = id.toInt();
      n.seconds = seconds;
      n.title = title.toString();
      n.message = message.toString();
      n.alertLabel = optionalText(params.get("alertLabel"));
      n.extraData = params.get("extraData");
      n.badge = 1;
      if (services.scheduleLocalNotification) services.scheduleLocalNotification(n);
    }
    return Value();
  }
  if (command == BASE_GET_LN_DATA) return services.lastNotificationData ? services.lastNotificationData() : Value::null();
  if (command == BASE_CANCEL_LN) {
    Value id = required(params, "id");
    // A null id means all notifications, but the caller must still pass a parameter object, since
    // required throws without one.
    if (id.isNullish()) {
      if (services.cancelAllLocalNotifications) services.cancelAllLocalNotifications();
    } else if (services.cancelLocalNotification) {
      services.cancelLocalNotification(id.toInt());
    }
    return Value();
  }

  // ---- callbacks ----
  if (command == TV_MESSAGE_CB) {
    // Other builds ignore the registration, so the list stays empty there as far as this command
    // goes.
    if (tv && params.present()) {
      Value handler = params.get("handler");
      if (handler.isFunction()) tvMessageCallbacks.push_back(handler);
    }
    return Value();
  }
  if (command == REMOTE_CONFIG_COMPLETE_CB) {
    if (params.present()) {
      Value handler = params.get("handler");
      if (handler.isFunction()) {
        // Stored before the loaded test, because a configuration that is already there is
        // delivered inside this same command and must find the handler in the list. Otherwise the
        // handler waits for the COMPLETE event.
        remoteConfigCallbacks.push_back(handler);
        // The first use of the remote configuration starts its download.
        if (GameRemoteConfig::instance().loaded())
          onRemoteConfigComplete(nullptr);
        else
          listen(GameRemoteConfig::sharedInstance(), Event::COMPLETE,
                 Listener(this, &GameOpenAPI::onRemoteConfigComplete));
      }
    }
    return Value();
  }

  // ---- utilities ----
  if (command == UTIL_CREATE_SHORTCUT) {
    if (params.present()) {
      // An icon of another class raises a type error before any shortcut is made; a missing one is
      // passed as null.
      auto icon = strictObject<flash::utils::ByteArray>(params.get("icon"), "flash.utils.ByteArray");
      Value name = params.get("name");
      Value url = params.get("url");
      // A missing name or address becomes an empty text, because a null converted to text would
      // read "null".
      GameUtils::createShortcut(name.isNullish() ? std::string() : name.toString(),
                                url.isNullish() ? std::string() : url.toString(), icon);
    }
    return Value();
  }

  return Value();  // not a command: nothing happens
}

// The list is kept, so each handler is called again for every later video ad.
void GameOpenAPI::onVideoAdComplete(Event&) { deliver(videoAdCallbacks, {}); }

void GameOpenAPI::onPurchaseSuccess(Event& event) {
  // Handlers receive the event's data as text, whatever type it had.
  deliver(purchaseCallbacks, {Value(event.getProperty("data").toString())});
}

// Takes a pointer so that handleCommand can call it with no event when the configuration is
// already loaded; the argument is not used.
void GameOpenAPI::onRemoteConfigComplete(Event*) {
  const GameRemoteConfig& remote = GameRemoteConfig::instance();
  // A setting that is absent becomes null, while an empty one stays an empty text.
  auto text = [](const std::optional<std::string>& s) { return s ? Value(*s) : Value::null(); };
  Value values = Value::object({{"mgLink", text(remote.moreGamesLink)},
                                {"mgLogo", text(remote.moreGamesLogo)},
                                {"adData", text(remote.adDataUrl)},
                                {"scName", text(remote.shortcutName)},
                                {"scLogo", text(remote.shortcutLogo)},
                                {"scLink", text(remote.shortcutLink)},
                                {"scIcon", remote.shortcutIcon ? Value(remote.shortcutIcon) : Value::null()}});
  // Each registration is served once: the list is emptied before the pass
  // (also when a function of it fails), so a function registered during the
  // pass is kept for the next delivery.
  std::vector<Value> pass;
  pass.swap(remoteConfigCallbacks);
  deliver(pass, {values});
}

// Only fills the hook; the instance is not built here. Running the hook again is harmless, as
// instance() returns the existing object.
void installOpenApi() {
  ShellHooks::startOpenApi = [] { GameOpenAPI::instance(); };
}

}  // namespace quillhaven::core
