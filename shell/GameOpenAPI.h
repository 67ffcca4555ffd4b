#pragma once
// The game-to-shell command interface.
//
// The game and its timeline clips know nothing of the shell's classes: they
// call one hidden method that every timeline clip answers,
//
//   clip.__portwright_api__(command, params = null)
//
// with one of the 36 command strings below and an optional parameter object,
// and the shell shows ads, opens store pages, sends analytics, talks to the
// purchase, sharing and device services, registers callbacks or answers
// questions about the build. The method is a function stored on the shared
// prototype of every MovieClip (MovieClip::prototype()), so a clip's own
// property list never shows it; it runs handleCommand of the one instance.
//
// Parameters: a field counts as present when it is a non-empty text, a
// number other than 0, true or an object; texts are the value's text form.
// A command that lacks the parameters it needs does nothing, except
// "PLUMWICK_BASE_ALERT", "PLUMWICK_BASE_ADD_LN" and "PLUMWICK_BASE_CANCEL_LN",
// which need a parameter object and throw flash::TypeError (#1009) without
// one. Wrong types are converted leniently, except the image and handler of
// "PLUMWICK_SOCIAL_SHARE" and the icon of "PLUMWICK_UTIL_CREATE_SHORTCUT":
// those throw flash::TypeError (#1034). Errors of the services a command calls
// reach the caller unchanged. Nothing a caller passes can crash the process.
//
// The services that are not part of the shell core (the ad manager, the open
// button, the purchase adapter, social sharing, the device services) plug in
// through GameOpenAPI::services, one std::function per operation. An empty
// seam behaves like the service when it is absent or not started yet (see
// Services); every other command is wired to the shell directly (GameUtils,
// the toast, the configuration record, the remote configuration).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ScriptObject.h"
#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::display {
class BitmapData;
}

namespace quillhaven::core {

class GameOpenAPI : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  // The name of the hidden method on MovieClip::prototype().
  static constexpr const char* METHOD_NAME = "__portwright_api__";
  // The text of the error of a second construction.
  static constexpr const char* SINGLETON_ERROR = "Please user static instance property!";
  // The event types the interface listens for.
  static constexpr const char* VIDEO_AD_COMPLETE = "videoAdComplete";
  static constexpr const char* PURCHASE_SUCCESS = "purchaseSuccess";
  // The toast of a local notification while they are switched off in the record.
  static constexpr const char* LOCAL_NOTIFICATIONS_OFF_TEXT = "请勾选本地通知模块！";
  static constexpr int LOCAL_NOTIFICATIONS_OFF_MS = 20000;
  static constexpr int DEFAULT_INFO_MS = 3000;

  // ---- The commands, in dispatch order ----
  static constexpr const char* API_INIT = "PLUMWICK_API_INIT";
  static constexpr const char* SHOW_SCENE_CHANGE_AD = "PLUMWICK_SHOW_SCENE_CHANGE_AD";
  static constexpr const char* SHOW_EMBED_UI_AD = "PLUMWICK_SHOW_EMBED_UI_AD";
  static constexpr const char* SHOW_INTERSTITIAL_AD = "PLUMWICK_SHOW_INTERSTITIAL_AD";
  static constexpr const char* SHOW_VIDEO_AD = "PLUMWICK_SHOW_VIDEO_AD";
  static constexpr const char* VIDEO_AD_IS_SET = "PLUMWICK_VIDEO_AD_IS_SET";
  static constexpr const char* VIDEO_AD_IS_READY = "PLUMWICK_VIDEO_AD_IS_READY";
  static constexpr const char* VIDEO_AD_CB_SUCCESS = "PLUMWICK_VIDEO_AD_CB_SUCCESS";
  static constexpr const char* SET_BANNER_AD_VISIBLE = "PLUMWICK_SET_BANNER_AD_VISIBLE";
  static constexpr const char* OPEN_APP_STORE = "PLUMWICK_OPEN_APP_STORE";
  static constexpr const char* HIDE_APP_STORE_LOGO = "PLUMWICK_HIDE_APP_STORE_LOGO";
  static constexpr const char* SHOW_APP_STORE_LOGO = "PLUMWICK_SHOW_APP_STORE_LOGO";
  static constexpr const char* MORE_GAME = "PLUMWICK_MORE_GAME";
  static constexpr const char* IS_AMAZON = "PLUMWICK_IS_AMAZON";
  static constexpr const char* IS_TV = "PLUMWICK_IS_TV";
  static constexpr const char* PLATFORM_ID = "PLUMWICK_PLATFORM_ID";
  static constexpr const char* SHOW_APP_DETAIL = "PLUMWICK_SHOW_APP_DETAIL";
  static constexpr const char* NO_MORE_ADS = "PLUMWICK_NO_MORE_ADS";
  static constexpr const char* SHOW_INFO = "PLUMWICK_SHOW_INFO";
  static constexpr const char* GOOGLE_ANALYTICS = "PLUMWICK_GOOGLE_ANALYTICS";
  static constexpr const char* IAP_IS_SET = "PLUMWICK_IAP_IS_SET";
  static constexpr const char* IAP_CB_PURCHASE_SUC = "PLUMWICK_IAP_CB_PURCHASE_SUC";
  static constexpr const char* IAP_PURCHASED = "PLUMWICK_IAP_PURCHASED";
  static constexpr const char* IAP_TO_PURCHASE = "PLUMWICK_IAP_TO_PURCHASE";
  static constexpr const char* IAP_DETAIL = "PLUMWICK_IAP_DETAIL";
  static constexpr const char* IAP_RESTORE = "PLUMWICK_IAP_RETORE";  // sic: the protocol's spelling
  static constexpr const char* SOCIAL_SHARE = "PLUMWICK_SOCIAL_SHARE";
  static constexpr const char* SOCIAL_CHECK = "PLUMWICK_SOCIAL_CHECK";
  static constexpr const char* BASE_ALERT = "PLUMWICK_BASE_ALERT";
  static constexpr const char* BASE_VIBRATE = "PLUMWICK_BASE_VIBRATE";
  static constexpr const char* BASE_ADD_LN = "PLUMWICK_BASE_ADD_LN";
  static constexpr const char* BASE_GET_LN_DATA = "PLUMWICK_BASE_GET_LN_DATA";
  static constexpr const char* BASE_CANCEL_LN = "PLUMWICK_BASE_CANCEL_LN";
  static constexpr const char* TV_MESSAGE_CB = "PLUMWICK_TV_MESSAGE_CB";
  static constexpr const char* REMOTE_CONFIG_COMPLETE_CB = "PLUMWICK_REMOTE_CONFIG_COMPLETE_CB";
  static constexpr const char* UTIL_CREATE_SHORTCUT = "PLUMWICK_UTIL_CREATE_SHORTCUT";

  static constexpr size_t COMMAND_COUNT = 36;
  static constexpr std::array<const char*, COMMAND_COUNT> COMMANDS = {
      API_INIT,           SHOW_SCENE_CHANGE_AD, SHOW_EMBED_UI_AD,    SHOW_INTERSTITIAL_AD, SHOW_VIDEO_AD,
      VIDEO_AD_IS_SET,    VIDEO_AD_IS_READY,    VIDEO_AD_CB_SUCCESS, SET_BANNER_AD_VISIBLE, OPEN_APP_STORE,
      HIDE_APP_STORE_LOGO, SHOW_APP_STORE_LOGO, MORE_GAME,           IS_AMAZON,            IS_TV,
      PLATFORM_ID,        SHOW_APP_DETAIL,      NO_MORE_ADS,         SHOW_INFO,            GOOGLE_ANALYTICS,
      IAP_IS_SET,         IAP_CB_PURCHASE_SUC,  IAP_PURCHASED,       IAP_TO_PURCHASE,      IAP_DETAIL,
      IAP_RESTORE,        SOCIAL_SHARE,         SOCIAL_CHECK,        BASE_ALERT,           BASE_VIBRATE,
      BASE_ADD_LN,        BASE_GET_LN_DATA,     BASE_CANCEL_LN,      TV_MESSAGE_CB,        REMOTE_CONFIG_COMPLETE_CB,
      UTIL_CREATE_SHORTCUT};

  // One local notification as the device services take it.
  struct LocalNotification {
    int32_t id = 0;
    double seconds = 0;  // from now
    std::string title;
    std::string message;
    std::optional<std::string> alertLabel;  // none when the caller gave none
    flash::Value extraData;                 // handed back when the notification resumes the app
    uint32_t badge = 1;
    // Handed to the platform unchanged; the command interface always passes none.
    std::optional<std::string> s1, s2, s3;
  };

  // The seams of the services that live outside the shell core. Each install
  // function of such a service fills its own members; an empty member means
  // the service is absent or not started, and the command then does what the
  // service does in that state (given per member).
  struct Services {
    // ---- ad manager ----
    // The manager itself, listened on for "videoAdComplete" after a video
    // was asked for. Empty or null: nothing is listened on.
    std::function<std::shared_ptr<flash::events::EventDispatcher>()> adManager;
    std::function<void()> showSceneChangeAd;   // empty: no ad
    std::function<void()> showEmbedAd;         // empty: no ad
    std::function<void()> showInterstitialAd;  // empty: no ad
    // An interstitial a page asks for; empty: showInterstitialAd.
    std::function<void()> showPageAd;
    std::function<void()> showVideoAd;         // empty: no ad
    std::function<bool()> hasVideo;            // empty: false
    std::function<void(bool)> setBannerVisible;  // empty: ignored (as before the manager's init)
    std::function<void()> disposeAds;            // empty: nothing

    // ---- open button (cross-promotion) ----
    std::function<bool()> openModule;             // empty: nothing opens
    std::function<void(bool)> setStoreLogoShown;  // empty: nothing

    // ---- purchase adapter ----
    // The adapter (reading it makes the adapter object without starting it),
    // listened on for "purchaseSuccess" at every command. Empty or null:
    // nothing is listened on.
    std::function<std::shared_ptr<flash::events::EventDispatcher>()> purchaseAdapter;
    std::function<flash::Value()> purchasedProducts;  // empty: a new empty array
    std::function<void(const std::string& productId, bool consumable)> makePurchase;  // empty: nothing
    std::function<flash::Value()> productsID;  // Array of ids, or null; empty: null
    std::function<flash::Value(const std::string& productId)> getProductDetail;  // empty: null
    std::function<void()> reloadPurchasedProducts;                               // empty: nothing

    // ---- social sharing ----
    // handler: a function or null; it receives one Boolean.
    // Empty: the share cannot open; the handler, when given, gets false.
    std::function<void(const std::string& type, const std::string& message,
                       const std::shared_ptr<flash::display::BitmapData>& image,
                       const std::optional<std::string>& url, const flash::Value& handler)>
        share;
    std::function<bool(const std::string& type)> isShareAvailable;  // empty: false

    // ---- device services ----
    // handler: a function or null; it receives the label of the button pressed.
    // Empty: no dialog, the handler is not called.
    std::function<void(const std::string& title, const std::string& message, const std::string& yesLabel,
                       const std::optional<std::string>& noLabel, const flash::Value& handler)>
        alert;
    std::function<void()> vibrate;                                             // empty: nothing
    std::function<void(const LocalNotification&)> scheduleLocalNotification;  // empty: nothing
    std::function<flash::Value()> lastNotificationData;                        // empty: null
    std::function<void()> cancelAllLocalNotifications;                         // empty: nothing
    std::function<void(int32_t id)> cancelLocalNotification;                   // empty: nothing
  };
  static inline Services services;
  // Empties every seam (a test).
  static void resetServices() { services = Services{}; }

  // The one instance, made (and the hidden method installed) on first use.
  static std::shared_ptr<GameOpenAPI> instance();
  // True once instance() has made it.
  static bool exists() { return static_cast<bool>(_instance); }
  // Drops the instance, its listeners and the hidden method (a fresh runtime, or a test).
  static void reset();

  // Throws flash::Error(SINGLETON_ERROR) when the instance exists already.
  GameOpenAPI();
  ~GameOpenAPI() override;

  // Installs the hidden method on MovieClip::prototype() (the constructor's
  // first use does it; again replaces it).
  void init();
  // Runs a command: the result of the command, or undefined.
  flash::Value handleCommand(const std::string& command, const flash::Value& params = flash::Value::null());

  // Callback delivery.
  void onVideoAdComplete(flash::events::Event& event);
  void onPurchaseSuccess(flash::events::Event& event);
  // The remote configuration's completion event, or a direct call (nullptr).
  void onRemoteConfigComplete(flash::events::Event* event);

  // Registered functions, in order of registration.
  std::vector<flash::Value> videoAdCallbacks;
  std::vector<flash::Value> purchaseCallbacks;
  std::vector<flash::Value> tvMessageCallbacks;
  std::vector<flash::Value> remoteConfigCallbacks;

 private:
  static inline std::shared_ptr<GameOpenAPI> _instance;
  void listen(const std::shared_ptr<flash::events::EventDispatcher>& target, const std::string& type,
              flash::events::Listener listener);
  void detach();

  struct Listening {
    std::weak_ptr<flash::events::EventDispatcher> target;
    std::string type;
    flash::events::Listener listener;
  };
  std::vector<Listening> listening_;
};

// Lets the system manager start the command interface (ShellHooks::startOpenApi).
void installOpenApi();

}  // namespace quillhaven::core
