// mossgate: the game's entry point.

#include <iostream>
#include <memory>

#include "app/DemoTimeline.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "platform/runtime/Player.h"

int main(int argc, char** argv) {
  using namespace mossgate::app;
  int status = 0;
  auto options = parseOptions(argc, argv, status, std::cout, std::cerr);
  if (!options) return status;

  if (!options->headless) {
    std::cerr << "mossgate: the game window is not available in this build yet; run with --headless\n";
    return 2;
  }

  auto& player = flash::runtime::Player::instance();
  player.reset({700, 480, 30});
  player.setRoot(std::make_shared<DemoTimeline>());

  if (options->replay) {
    ReplayRunner runner(std::cout, std::cerr);
    return runner.runFile(*options->replay);
  }
  player.runFrames(options->frames);
  if (auto code = player.exitRequested()) {
    std::cout << "exit " << *code << "\n";
    return *code;
  }
  return 0;
}
