#include "shell/GameOpenAPI.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/proxy/ProxyDescriptors.h"
#include "shell/ShellWiring.h"

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "shell/GameExternal.h"
#include "shell/GameIO.h"
#include "shell/GameManager.h"
#include "shell/GameSystemManager.h"
#include "shell/initializer/PortwrightDefaultInitializer.h"
#include "shell/ShellStart.h"
#include "shell/keyboard/GameKeyboard.h"
#include "shell/ui/Loading.h"
#include "shell/vorn/TextDebug.h"

namespace quillhaven::core {

void ShellHooks::reset() {
  sendEvent = nullptr;
  exitAdReady = nullptr;
  showExitAd = nullptr;
  startInputEmulation = nullptr;
  startOpenApi = nullptr;
  createDefaultInitializer = nullptr;
  watchReadinessClip = nullptr;
  setUpProxies = nullptr;
  whenRemoteConfigComplete = nullptr;
  startDeviceServices = nullptr;
  startAds = nullptr;
  startPurchase = nullptr;
  startSharing = nullptr;
  setAdsAvailable = nullptr;
  createKeyboard = nullptr;
  startTapPacing = nullptr;
  requestPages = nullptr;
  initOpenButton = nullptr;
  loadOpenButtonIcon = nullptr;
  startExitAd = nullptr;
  startPageTiles = nullptr;
}

void installShell() {
  ShellStart::initSystemManager = [] { GameSystemManager::init(); };
  ShellStart::createGameManager = [](flash::display::MovieClip& timeline) -> std::shared_ptr<flash::ScriptObject> {
    return std::make_shared<GameManager>(timeline);
  };
  // The loading indicator sits in the system manager's container, above the
  // game, once there is one; before that, on the stage.
  Loading::setContainer({[](const flash::display::DisplayObjectPtr& c) {
                           if (auto sm = GameSystemManager::instance())
                             sm->addChild(c);
                           else
                             Loading::stageContainer().addChild(c);
                         },
                         [](const flash::display::DisplayObjectPtr& c) {
                           // From wherever it was put.
                           if (auto parent = c->parent()) parent->removeChild(c);
                         }});
  // The shell's own services plug into their hooks; those of the layers
  // above plug in beside them (the program's composition root).
  installAnalytics();
  installRemoteConfig();
  installOpenApi();
  installProxies();
  installInputEmulation();
  initializer::installDefaultInitializer();
  keyboard::installKeyboard();
  GameIO::setDebugLine([](const std::string& label, const std::string& path) {
    vorn::debug::TextDebug::write({flash::Value(label), flash::Value(path)});
  });
}

}  // namespace quillhaven::core
