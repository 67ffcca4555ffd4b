// The members the porting step adds to the main timeline: the start-up hook,
// the stage watcher of the first 40 seconds, the UI hider and the link shim.

#include "game/MainTimeline.h"
#include "platform/core/StringUtil.h"
#include "platform/display/Stage.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"
#include "shell/ShellStart.h"

namespace Mossgate_fla {

using flash::Value;
using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;
using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::GameConfig;
using quillhaven::core::GameInfo;
using quillhaven::core::GameResourceManager;
using quillhaven::core::ShellStart;

namespace {
constexpr int kWatchPriority = 2147483647;
constexpr double kWatchMs = 40000;

// The configured scale mode; a record naming no mode the stage knows is
// reported once and the stage keeps exact fit.
std::string configuredScaleMode() {
  std::string mode = GameConfig::instance().scaleMode.value_or("");
  namespace M = flash::display::StageScaleMode;
  if (mode == M::EXACT_FIT || mode == M::NO_BORDER || mode == M::NO_SCALE || mode == M::SHOW_ALL) return mode;
  static bool warned = false;
  if (!warned) {
    warned = true;
    flash::runtime::RuntimeLog::write(flash::runtime::RuntimeLog::Level::Warning,
                                      "mossgate: the configuration names the scale mode \"" + mode +
                                          "\", which the stage does not know; using exactFit");
  }
  return M::EXACT_FIT;
}
}  // namespace

void MainTimeline::initShellHook() {
  auto s = stage();
  if (s) s->setScaleMode(configuredScaleMode());
  GameInfo::init(s, GameConfig::instance().aspectRatio.value_or(""), configuredScaleMode());
  GameResourceManager::instance().addEventListener(Event::COMPLETE,
                                                   Listener(this, &MainTimeline::onShellResourcesReady));
}

void MainTimeline::onShellResourcesReady(Event&) {
  GameResourceManager::instance().removeEventListener(Event::COMPLETE,
                                                      Listener(this, &MainTimeline::onShellResourcesReady));
  if (ShellStart::initSystemManager) ShellStart::initSystemManager();
  if (ShellStart::createGameManager) gameManager = ShellStart::createGameManager(*this);
  addEventListener(Event::ENTER_FRAME, Listener(this, &MainTimeline::watchStageSettings), false, kWatchPriority);
}

void MainTimeline::watchStageSettings(Event&) {
  auto s = stage();
  if (s) {
    const std::string before = s->align();
    s->setAlign(GameConfig::instance().isTV ? flash::display::StageAlign::TOP : flash::display::StageAlign::TOP_LEFT);
    // The key overlay is placed on the screen, so it follows the stage's
    // alignment as well as its scale mode.
    bool moved = s->align() != before;
    std::string mode = configuredScaleMode();
    if (s->scaleMode() != mode) {
      s->setScaleMode(mode);
      moved = true;
    }
    if (moved && gameManager && ShellStart::layoutKeys) ShellStart::layoutKeys();
  }
  if (flash::utils::getTimer() > kWatchMs)
    removeEventListener(Event::ENTER_FRAME, Listener(this, &MainTimeline::watchStageSettings));
}

void MainTimeline::initUiHider() {
  if (addHolder_holderValue.empty()) return;
  addHolder_holderMap = Value::object();
  Value pieces = flash::split(addHolder_holderValue, std::string(","));
  for (size_t i = 0; i < pieces.length(); ++i) addHolder_holderMap.set(pieces.at(i).toString(), Value(true));
  if (auto s = stage()) {
    s->addEventListener(Event::ADDED, Listener(this, &MainTimeline::addHolder_uiAddHandler));
    addHolder_checkUI(s);
  }
}

void MainTimeline::addHolder_checkUI(const std::shared_ptr<DisplayObject>& node) {
  if (!node) return;
  if (node->name().empty()) return;
  if (addHolder_holderMap.isObject() && addHolder_holderMap.get(node->name()).toBoolean()) node->setVisible(false);
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(node.get()))
    for (int i = 0; i < c->numChildren(); ++i) addHolder_checkUI(c->getChildAt(i));
}

void MainTimeline::addHolder_uiAddHandler(Event& event) {
  addHolder_checkUI(event.targetAs<DisplayObject>());
}

}  // namespace Mossgate_fla

namespace flash::net {

void navigateToURL3(const std::shared_ptr<URLRequest>&, const std::string&) {
  try {
    Value api = flash::display::MovieClip::prototype()->getDynamic("__portwright_api__");
    api.call({Value("PLUMWICK_MORE_GAME")});
  } catch (...) {
    // A missing command method, or an error inside the command: nothing happens.
  }
}

}  // namespace flash::net
