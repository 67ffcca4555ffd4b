#pragma once
// The shell's display-object proxy descriptors: entries of the configuration
// record (GameConfig::proxyDescriptors) that name a clip of the game by a
// path and say what to do with it whenever it is on the display list.
//
// A descriptor is a plain object; every member but `ui` is optional:
//
//   ui        Array   the path (see UIFinder); a first step "stage" starts
//                     the search at the stage, anything else at the game's
//                     root timeline
//   property  Object  name -> value, assigned at each application
//   call      String  a method of the clip, called at each application
//   param     Array   its arguments
//   event     String  a bubbling MouseEvent of this type, dispatched on the
//                     clip max(delay, 200) ms after each application
//   delay     int     ms from a find to the application (0: at once)
//   times     int     finds that apply it: missing or 0 -> 1, -1 -> all;
//                     -1 whenever `todo` is given
//   todo      String  a built-in action:
//     "waiting"       the first such clip marks the game ready (the game
//                     manager's readiness watcher); no action of its own here
//     "keyboard"      the key overlay shows while the clip is found and hides
//                     while it is not
//     "appstorelogo"  at every look-up "PLUMWICK_SHOW_APP_STORE_LOGO" while the
//                     clip is found, "PLUMWICK_HIDE_APP_STORE_LOGO" while not
//     "moregame"      mouse down, up and click on the clip each send
//                     "PLUMWICK_MORE_GAME" and go no further; during the first
//                     8 days after the reference date (and always when the
//                     record has no reference date) the clip is only kept
//                     hidden instead
//     "ad"            mouse down sends "PLUMWICK_SHOW_INTERSTITIAL_AD"
//     "videoad"       mouse down sends "PLUMWICK_SHOW_VIDEO_AD"
//     "jumpto_N"      a clip standing before frame N is stepped frame by frame
//                     (its frame scripts run) to N and then plays; once. N
//                     below 1, or beyond the clip's last frame, does nothing
//
// Proxies look their clips up every 100 ms for the application's lifetime.
// The commands go to the command interface (GameOpenAPI::handleCommand).
// The set-up writes what it decides back into the configuration's descriptor
// objects: `times` as used, and for a hidden "moregame" clip `todo` removed
// and `property` replaced by {visible: false}.
//
// A descriptor that cannot work (not an object, a `ui` that is not an array)
// is skipped with a warning on stderr; the others still run. A `param` that
// is neither an array nor missing loses the descriptor its call only (with a
// warning): its property, event and todo still apply.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Value.h"
#include "platform/display/DisplayObject.h"
#include "platform/events/Event.h"
#include "shell/proxy/UIProxy.h"

namespace quillhaven::core {

class ProxyDescriptors : public flash::ScriptObject {
  FLASH_CLASS()
 public:
  static constexpr double PROXY_INTERVAL_MS = 100;
  // How long after the reference date "moregame" clips are only kept hidden.
  static constexpr double MORE_GAME_HIDDEN_MS = 691200000;  // 8 days
  // Before any listener of the game.
  static constexpr int CLICK_PRIORITY = 2147483647;

  static constexpr const char* WAITING = "waiting";
  static constexpr const char* KEYBOARD = "keyboard";
  static constexpr const char* APP_STORE_LOGO = "appstorelogo";
  static constexpr const char* MORE_GAME = "moregame";
  static constexpr const char* AD = "ad";
  static constexpr const char* VIDEO_AD = "videoad";
  static constexpr const char* JUMP_TO = "jumpto";

  // `game`: the game's root timeline (owned by a std::shared_ptr).
  explicit ProxyDescriptors(flash::display::DisplayObject& game);
  // Stops its proxies.
  ~ProxyDescriptors() override;

  // A started proxy for every descriptor of GameConfig::instance().proxyDescriptors.
  void setUpProxies();
  // The same for the descriptors of an array.
  void setUpProxies(const flash::Value& descriptors);
  void stopProxies();

  // Listener for "uiTargeted" and "uiUntargeted" of every proxy of a descriptor with `todo`.
  void onProxyTargeted(flash::events::Event& event);
  // Listeners added to the clips.
  static void onMoreGameClick(flash::events::Event& event);
  static void onAdClick(flash::events::Event& event);
  static void onVideoAdClick(flash::events::Event& event);

  const std::vector<std::shared_ptr<UIProxy>>& proxies() const { return proxies_; }

  // The key overlay that "keyboard" shows and hides. By default the one of
  // the game manager that the game's root holds as its "gameManager".
  std::function<flash::display::DisplayObjectPtr()> keyOverlay;

  // The instance the game manager's set-up made (installProxies), or null.
  static std::shared_ptr<ProxyDescriptors> current();
  // Stops and drops it (a fresh runtime, or a test).
  static void reset();

 private:
  friend void installProxies();
  static std::shared_ptr<ProxyDescriptors>& slot();
  flash::display::DisplayObjectPtr defaultKeyOverlay() const;
  std::weak_ptr<flash::display::DisplayObject> game_;
  std::vector<std::shared_ptr<UIProxy>> proxies_;
};

// Sends a command of the command interface on behalf of a proxy.
void sendProxyCommand(const char* command);

// Watches every frame for the clip at `ui` below `game` and calls `found`
// once, at its first find. A `ui` that is not an array can never be found:
// it is reported on stderr and `found` runs at once, so that a broken
// descriptor does not keep the game hidden. Returns the proxy (null then).
std::shared_ptr<UIProxy> watchReadinessClip(flash::display::DisplayObject& game, const flash::Value& ui,
                                            std::function<void()> found);

// Plugs the proxies into the game manager: ShellHooks::watchReadinessClip
// and ShellHooks::setUpProxies.
void installProxies();

}  // namespace quillhaven::core
