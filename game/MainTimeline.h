#pragma once
// The game's document class: the root clip the runtime creates first.

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/events/Event.h"

namespace flash::net {
class URLRequest;
}

namespace Mossgate_fla {

class MainTimeline : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  static constexpr const char* kSymbol = "Mossgate_fla::MainTimeline";

  // Built with its timeline from the game's movie; the runtime attaches it
  // to the stage and then runs rootConstruct().
  MainTimeline();
  void rootConstruct() override;

  // ---- Members the porting step adds: the way into the shell ----
  std::string addHolder_holderValue = "adBox,walkthrough,faceBtn,logoMc,logoclick";
  flash::Value addHolder_holderMap = flash::Value::null();
  std::shared_ptr<flash::ScriptObject> gameManager;
  std::shared_ptr<flash::ScriptObject> gameManagerValue() const { return gameManager; }

  void initShellHook();
  void onShellResourcesReady(flash::events::Event& event);
  void watchStageSettings(flash::events::Event& event);
  void initUiHider();
  void addHolder_checkUI(const std::shared_ptr<flash::display::DisplayObject>& node);
  void addHolder_uiAddHandler(flash::events::Event& event);

  // ---- Frame scripts ----
  void frame1();
};

}  // namespace Mossgate_fla

namespace flash::net {

// Where the game would open a web page: sends the shell's "more games"
// command instead; both arguments are ignored and nothing is opened here.
void navigateToURL3(const std::shared_ptr<URLRequest>& request, const std::string& window);

}  // namespace flash::net
