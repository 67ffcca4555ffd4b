#pragma once
// The shell a bench stands on: an iPhone 5 screen (or another device's),
// held sideways, showing the stage, with the shell's library and system
// manager started and nothing configured from afar; and its end.

#include <filesystem>
#include <memory>

#include "modules/appstore/DataManager.h"
#include "modules/appstore/UIData.h"
#include "platform/display/MovieClip.h"
#include "platform/runtime/Player.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameRemoteConfig.h"
#include "shell/GameResourceManager.h"
#include "shell/GameSystemManager.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"
#include "shell/TimerUtil.h"

namespace mossgate::bench {

inline void startShell(const std::filesystem::path& data, const char* device = "iphone5") {
  using namespace quillhaven::core;
  using namespace quillhaven::modules::appstore;
  using flash::runtime::Player;
  flash::storage::DataDirectory::set(data);
  TimerUtil::reset();
  ShellHooks::reset();
  GameRemoteConfig::reset();
  DataManager::reset();
  UIData::reset();
  GameUtils::reset();
  GameConfig::useEmbeddedRecord();
  GameConfig::instance().remoteConfigUrl.reset();
  GameInfo::reset();
  const auto profile = flash::system::DeviceProfile::named(device);
  profile.apply();
  Player::Options options;
  options.screenWidth = profile.screenWidth;
  options.screenHeight = profile.screenHeight;
  Player::instance().reset(options);
  Player::instance().setRoot(std::make_shared<flash::display::MovieClip>());
  GameConfig::instance().aspectRatio = "landscape";
  GameInfo::init(Player::instance().stage(), "landscape", "showAll");
  GameSystemManager::init();
  GameResourceManager::reset();
  GameResourceManager::setConfig({});
  GameResourceManager::instance();
  flash::utils::Scheduler::instance().runTurn();
}

// Leaves nothing of the shell behind for the next bench.
inline void stopShell() {
  using namespace quillhaven::core;
  using namespace quillhaven::modules::appstore;
  using flash::runtime::Player;
  DataManager::reset();
  UIData::reset();
  GameSystemManager::reset();
  GameResourceManager::reset();
  GameRemoteConfig::reset();
  TimerUtil::reset();
  GameInfo::reset();
  Player::instance().reset();
  flash::storage::DataDirectory::reset();
}

}  // namespace mossgate::bench
