#pragma once
// Static helpers shared by the whole shell: analytics hits, the common
// request variables of the maker's servers, links to store pages and to
// "more games", the local installation id, and design-unit conversions.
//
// None of the service operations lets an error reach its caller: a failed
// analytics call loses the event, a failed link opens nothing, a failed id
// lookup leaves the id empty (the next read tries again).
//
// Analytics hit: sendEvent(name, data) completes `data` in place with
// "publisher" (always), "gameId" and, when configured, "channelID", then
// records a screen view named "/" + name + "/" + label on the game tracker
// and/or the shell tracker, where the label is key=value for every key of
// `data`, sorted by UTF-16 code units, joined with "&", nothing escaped:
//   sendEvent("Game_Config", {url: u})
//     → /Game_Config/channelID=c&gameId=<application id>&publisher=p&url=u
//
// Conversions between screen pixels (the device's physical pixels) and
// stage units (the coordinates of the stage content), from the factors in
// GameInfo. With "showAll" the design area leaves a letterbox: beside it,
// where the screen covers two side margins of marginX stage units, or,
// when the width limits the design, above and below it. The stage's
// alignment decides where the letterbox goes: a centred stage has half on
// each side, a top-left one (the start-up hook's) all of it right of and
// below the design.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace flash::display {
class DisplayObject;
}
namespace flash::net {
class URLVariables;
}
namespace flash::utils {
class ByteArray;
}

namespace quillhaven::core {

class GameUtils {
 public:
  GameUtils() = delete;

  // An app's page in the App Store, up to "/app/id"; the numeric store id follows.
  static constexpr const char* appStorePagePrefix = "https://apps.apple.com/app/id";
  // The maker's portal home page: "more games" when nothing better is known.
  static constexpr const char* portalHomeUrl = "https://www.quillhaven.example/";
  // The persisted installation id (plain, not secure).
  static constexpr const char* LOCAL_ID_KEY = "WICKLOCALID";

  // ---- analytics ----

  // Sends nothing when both toGame and toShell are false (and leaves `data`
  // unchanged). `data` is a plain object or null; it is changed in place.
  static void sendEvent(const std::string& eventName, const flash::Value& data = flash::Value::null(),
                        bool toGame = true, bool toShell = false);
  // The screen name sendEvent records for `eventName` and a completed `data`
  // (the hit path; exposed for tests and tools).
  static std::string hitPath(const std::string& eventName, const flash::Value& data);
  // The analytics extension has been created (or its creation tried) in this run.
  static bool analyticsStarted() { return analyticsStarted_; }

  // ---- requests ----

  // A fresh set of the common request variables: t, version, localID, appID,
  // appName, screenW, screenH, dpi, language, platform, publisher and
  // channelID (when configured), then every entry of GameInfo::deviceInfo().
  // Never null; on an error, the variables set up to it.
  static std::shared_ptr<flash::net::URLVariables> getRequestVariables();

  // ---- installation id ----

  // 32 lower-case hexadecimal characters: the MD5 digest of 16 bytes from
  // the system's cryptographic random source, made once and kept under
  // LOCAL_ID_KEY; an id stored before is returned unchanged. Empty when it
  // can neither be read nor made (the next call tries again).
  static std::string localID();

  // ---- links ----

  // Shows an app's store page: inside the application when the store
  // extension can (Services::showProductView), else appStorePagePrefix + appID
  // through navigateToURL.
  static void openAppDetail(const std::string& appID);
  // appStorePagePrefix + the configured appStoreId, or none without one.
  static std::optional<std::string> getAppDetailURL();
  // The "moreGames" HTML5 page when there is one (no analytics then), else
  // the remote configuration's index address or portalHomeUrl through
  // navigateToURL, followed by "Game_MoreGame" {url} to the game tracker.
  static void openMoreGames();
  // Home-screen shortcuts do not exist on this platform: does nothing.
  static void createShortcut(const std::string& name, const std::string& link,
                             const std::shared_ptr<flash::utils::ByteArray>& icon);

  // ---- Seams for services that come later ----
  // Each is empty until its service is installed; an empty seam counts as
  // "not available" and the fallback described with it applies. Errors they
  // throw are swallowed like any other.
  struct Services {
    // The store extension: shows appID's page inside the application and
    // returns true, or returns false when the product view is not available.
    // Empty: the web page is opened instead.
    static inline std::function<bool(const std::string& appID)> showProductView;
    // The HTML5 page manager: when it has a page for the "moreGames"
    // channel, opens it and returns true; otherwise false. Empty: false.
    static inline std::function<bool()> openMoreGamesPage;
    // The remote configuration's index address ("" when none). Empty: none.
    static inline std::function<std::string()> remoteIndexUrl;
  };

  // The wall clock in ms since 1970 (for the request variable t); replaceable by tests.
  static inline std::function<double()> clock;

  // Forgets the run's analytics start, the installation id read so far, the
  // seams and the clock (a fresh runtime, or a test).
  static void reset();

  // ---- design-unit conversions ----
  static double stageToScreenX(double x);
  static double stageToScreenY(double y);
  static double stageToScreenWidth(double w);
  static double stageToScreenHeight(double h);
  static double screenToStageX(double x);
  static double screenToStageY(double y);
  static double screenToStageWidth(double w);
  static double screenToStageHeight(double h);
  // Undoes an uneven stretch of the stage on one object: narrows it when the
  // stage is stretched more across than down, else makes it lower.
  static void fitToScreen(flash::display::DisplayObject& target);

 private:
  static std::string getLocalID();

  static inline bool analyticsStarted_ = false;
  static inline std::string localID_;
};

// Plugs the analytics sender into the shell's hooks (ShellHooks::sendEvent).
void installAnalytics();

}  // namespace quillhaven::core
