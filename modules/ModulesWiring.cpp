/*
 * Fills the shell's function slots with lambdas that lead to the modules. They capture nothing and
 * look up the singletons when called, so none of them holds on to an instance that resetModules()
 * has dropped.
 */
#include "modules/ModulesWiring.h"

#include "modules/OpenButton.h"
#include "modules/appstore/DataManager.h"
#include "modules/appstore/StartPageGameItem.h"
#include "modules/appstore/UIData.h"
#include "modules/h5/H5PageChannel.h"
#include "modules/h5/H5PagesManager.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"

namespace quillhaven::core {

using modules::OpenButton;
using modules::h5::H5PageChannel;
using modules::h5::H5PagesManager;

void installModules() {
  ShellHooks::requestPages = [](const std::string& channel) { H5PagesManager::instance()->requestChannel(channel); };
  ShellHooks::initOpenButton = []() -> std::shared_ptr<flash::events::EventDispatcher> {
    auto button = OpenButton::instance();
    button->init();
    return button;
  };
  ShellHooks::loadOpenButtonIcon = [] {
    // A width and height of 0 ask for the picture's own size; an unset address becomes an empty
    // string, which loadIcon() ignores.
    OpenButton::instance()->loadIcon(GameRemoteConfig::instance().storeLogoUrl.value_or(""), 0, 0);
  };
  modules::appstore::StartPageGameItem::install();
  auto& s = GameOpenAPI::services;
  // exists() comes first because instance() would make a button just to answer the command.
  s.openModule = [] { return OpenButton::exists() && OpenButton::instance()->openModule(); };
  s.setStoreLogoShown = [](bool shown) { OpenButton::requestShown(shown); };
  GameUtils::Services::openMoreGamesPage = [] {
    if (!H5PagesManager::exists() || !H5PagesManager::instance()->hasChannel(H5PageChannel::MORE_GAMES)) return false;
    H5PagesManager::instance()->openChannel(H5PageChannel::MORE_GAMES);
    return true;
  };
}

void resetModules() {
  if (OpenButton::exists())
    if (auto* parent = OpenButton::instance()->parentRaw()) parent->removeChild(OpenButton::instance());
  // The button goes before the page manager, so that its page module, if destroyed with it, can
  // still unsubscribe from the manager.
  OpenButton::reset();
  H5PagesManager::reset();
  modules::appstore::DataManager::reset();
  modules::appstore::UIData::reset();
}

}  // namespace quillhaven::core
