// mossgate: the game's entry point.

#include <iostream>
#include <memory>
#include <random>

#include "app/GameStartup.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "game/Var.h"
#include "monetisation/ane/AdmobAdManager_zar.h"
#include "platform/backend/Renderer.h"
#include "platform/backend/Window.h"
#include "platform/runtime/LogMask.h"
#include "platform/runtime/Player.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/system/DeviceProfile.h"
#include "shell/GameConfig.h"

int main(int argc, char** argv) {
  using namespace mossgate::app;
  int status = 0;
  auto options = parseOptions(argc, argv, status, std::cout, std::cerr);
  if (!options) return status;
  // The configuration record is read at its first use; the game goes on
  // without what it could not read, but says so.
  quillhaven::core::GameConfig::report = [](const std::string& line) {
    flash::runtime::RuntimeLog::write(flash::runtime::RuntimeLog::Level::Warning, "mossgate: " + line);
  };

  // A replay plays the same run every time: the game's random draw (which
  // AdMob ids a run uses) comes from one fixed sequence.
  if (options->replay)
    quillhaven::core::ane::AdmobAdManager_zar::random = [engine = std::mt19937(1)]() mutable {
      return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };

  // The device comes first: the game reads it from its first frame on.
  const auto profile = deviceFor(*options);
  profile.apply();

  auto& player = flash::runtime::Player::instance();
  startMovie(player, profile, *options);
  struct Stop {
    ~Stop() { stopMovie(); }
  } stop;
  auto writeShot = [&player](const std::string& file, bool wholeScreen) {
    auto& renderer = flash::backend::Renderer::instance();
    return wholeScreen ? renderer.writeScreenPNG(*player.stage(), file)
                       : renderer.writeStagePNG(*player.stage(), file);
  };
  ReplayRunner::setShotWriter(writeShot);
  ReplayRunner::setVarLookup([](std::string_view name) { return Mossgate_fla::Var::get(name); });

  if (!options->runsHeadless()) {
    flash::backend::WindowOptions window;
    window.profile = profile;
    window.fullscreen = options->fullscreen;
    window.player = &player;
    window.showRedraws = options->showRedraws;
    return flash::backend::runWindow(window);
  }

  if (options->replay) {
    ReplayRunner runner(std::cout, std::cerr);
    return runner.runFile(*options->replay);
  }
  player.runFrames(options->frames);
  if (auto code = player.exitRequested()) {
    std::cout << "exit " << *code << "\n";
    return *code;
  }
  if (options->screenshot) {
    // The device's whole screen, as the window would show it.
    if (std::string error = writeShot(*options->screenshot, true); !error.empty()) {
      std::cerr << flash::runtime::escapeControls("mossgate: " + error) << "\n";
      return 1;
    }
  }
  return 0;
}
