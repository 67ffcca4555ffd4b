#pragma once
// The corner button of the cross-promotion modules. It owns the modules in
// priority order (the "appWall" page module, then the in-game store) and
// opens the first one that is ready when tapped, one module at a time. It
// joins the shell's container when a module first becomes ready, hides while
// a module is open (sending "toPauseGame") and fades back in when it closes
// ("toPlayGame"). Its corner comes from the configuration record
// (openButtonCorner: "BOTTOM-RIGHT", "TOP-LEFT", "BOTTOM-LEFT", anything else
// top right), 2 density pixels from the edges. It shows the store logo (once
// the shell's library is there) until an icon is loaded; a Loader takes the
// icon, so only a PNG, JPEG or GIF picture replaces the logo. The icon is
// drawn at its own size (or the size asked for) unless that is more than
// MAX_ICON_SCREEN_SHARE of the screen's width or height: then it is scaled
// down, proportions kept, to fit, and the button (the area a tap opens it
// in) is what it draws. An icon is decoded as the store's are: at about the
// size drawn, and refused unread when its header declares more pixels than
// a store icon may have (the logo stays).
//
// The game may hide or show the button before it has been made (the
// remote configuration that starts it comes later): requestShown()
// remembers the last wish and the button starts out that way.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/IModule.h"
#include "platform/display/Sprite.h"
#include "shell/ui/SpriteBase.h"

namespace flash::display {
class Loader;
}

namespace quillhaven::modules {

class OpenButton : public core::SpriteBase {
  FLASH_CLASS()
 public:
  static constexpr double MAX_ICON_SCREEN_SHARE = 0.5;

  static std::shared_ptr<OpenButton> instance();
  static bool exists() { return static_cast<bool>(slot()); }
  // Drops the button and any visibility asked for before it was made.
  static void reset();
  // setShown on the button when it exists; otherwise the button is made
  // shown or hidden as asked last.
  static void requestShown(bool shown);

  // Only instance() constructs: a second one throws.
  OpenButton();
  ~OpenButton() override;

  void relayout() override;
  void init();
  bool openModule();
  void loadIcon(const std::string& url, int width, int height);
  void setShown(bool shown);

  const std::vector<std::shared_ptr<IModule>>& moduleList() const { return modules; }
  const flash::display::DisplayObjectPtr& shownContent() const { return content; }
  // The clear shape over the button that takes its taps.
  const std::shared_ptr<flash::display::Sprite>& touchArea() const { return hitSprite; }

 private:
  void onModuleEvent(flash::events::Event& event);
  void onClick(flash::events::Event& event);
  void onIconLoaded(flash::events::Event& event);
  void dropIconLoader();
  void onLibraryLoaded(flash::events::Event& event);
  void showFace();
  // The most, in screen pixels, a loaded icon is drawn at.
  static double maxIconScreenWidth();
  static double maxIconScreenHeight();
  void setContent(const flash::display::DisplayObjectPtr& newContent);

  int iconWidth = 0;
  int iconHeight = 0;
  std::shared_ptr<flash::display::Sprite> hitSprite;
  flash::display::DisplayObjectPtr content;
  std::vector<std::shared_ptr<IModule>> modules;
  bool initialized_ = false;
  std::weak_ptr<flash::ScriptObject> library_;  // the shell's library, while waiting for it
  bool iconShown_ = false;
  std::shared_ptr<flash::display::Loader> iconLoader_;
  // Never destroyed at the end of the process, when the runtime it reaches
  // may be gone; reset() drops it while the runtime is there.
  static std::shared_ptr<OpenButton>& slot();
  // What requestShown asked for while there was no button.
  static std::optional<bool>& shownBeforeMade();
};

}  // namespace quillhaven::modules
