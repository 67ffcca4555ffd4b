/*
 * Brings a movie up in a fixed order: data folder, start date, configuration overrides, service
 * installers, symbol library, stage, and then the main timeline. deviceFor() supplies the profile
 * whose screen size the stage is reset with, and stopMovie() resets the modules and the ads at the
 * end. The demonstration movie takes the same path with its own library and root class.
 */
#include "app/GameStartup.h"

#include "app/AppWiring.h"
#include "app/DemoTimeline.h"
#include "assets/Libraries.h"
#include "game/MainTimeline.h"
#include "game/clips/GameClips.h"
#include "modules/ModulesWiring.h"
#include "monetisation/AdsWiring.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/library/LibraryLoader.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/storage/SharedFile.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/NativeApplication.h"
#include "platform/utils/WallClock.h"
#include "shell/GameConfig.h"
#include "shell/GameRemoteConfig.h"
#include "shell/vorn/TextDebugFeed.h"

namespace mossgate::app {

// Reads the aspect ratio from the game's configuration, so a --config-record file has to be chosen
// before this is called, which parseOptions() does.
flash::system::DeviceProfile deviceFor(const Options& options) {
  auto profile = flash::system::DeviceProfile::named(options.device, options.lang);
  if (options.demo) return profile;
  return profile.heldFor(quillhaven::core::GameConfig::instance().aspectRatio.value_or(""));
}

void startMovie(flash::runtime::Player& player, const flash::system::DeviceProfile& profile, const Options& options) {
  if (!options.dataDir.empty())
    flash::storage::DataDirectory::set(options.dataDir);
  else
    flash::storage::DataDirectory::setDefaultFor(flash::desktop::NativeApplication::nativeApplication()->applicationID());
  // Before anything reads it: what killed writes left is swept, an unwritable folder is named.
  flash::storage::DataDirectory::prepare();
  flash::utils::setRunStartDate(options.startDate);

  // Both overrides are in place before the services are installed, so nothing installed below can
  // read the record's address first.
  if (options.remoteConfig) {
    // In place of the record's address; what the download does goes to stderr.
    quillhaven::core::GameConfig::instance().remoteConfigUrl = *options.remoteConfig;
    quillhaven::core::GameRemoteConfig::log = [](const std::string& line) {
      flash::runtime::RuntimeLog::write(flash::runtime::RuntimeLog::Level::Info, line);
    };
  }
  installApplication();
  flash::library::LibraryInfo info;
  std::shared_ptr<flash::display::MovieClip> root;
  if (options.demo) {
    info = installDemoLibrary();
  } else {
    info = flash::library::LibraryLoader::load(mossgate::assets::gameLibrary());
    Mossgate_fla::registerGameClips();
    flash::display::SymbolRegistry::instance().defineClass(
        Mossgate_fla::MainTimeline::kSymbol, [] { return std::make_shared<Mossgate_fla::MainTimeline>(); });
  }
  // Needs info filled in by one of the branches above, so the library load cannot move below this
  // call.
  player.reset({info.width, info.height, info.frameRate,
                profile.screenWidth, profile.screenHeight});
  player.stage()->setColor(info.backgroundColor);
  if (options.demo)
    root = std::make_shared<DemoTimeline>();
  else
    root = std::make_shared<Mossgate_fla::MainTimeline>();
  player.setRoot(root);
  // Comes last, so the panel is started on a stage that already has its root.
  if (options.debugPanel) vorn::debug::TextDebugFeed::start(player.stage());
}

void stopMovie() {
  quillhaven::core::resetModules();
  quillhaven::core::resetAds();
  // Changes that still wait for a lock another program holds are made by a later run: said here.
  flash::storage::SharedFile::endRun();
}

}  // namespace mossgate::app
