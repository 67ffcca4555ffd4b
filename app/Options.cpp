#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <ostream>

namespace mossgate::app {

const std::vector<std::string>& knownDevices() {
  static const std::vector<std::string> devices = {"iphone4", "iphone5", "ipad", "ipad-retina", "desktop"};
  return devices;
}

void addOptions(CLI::App& cli, Options& o) {
  cli.add_flag("--headless", o.headless, "Run without a window, on the virtual clock, then exit");
  auto* replay = cli.add_option("--replay", o.replay, "Run the replay FILE (with --headless)")->type_name("FILE");
  cli.add_option("--frames", o.frames, "Frames to run headless without a replay")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str()
      ->excludes(replay);
  cli.add_option("--device", o.device, "The device to present as")
      ->type_name("NAME")
      ->check(CLI::IsMember(knownDevices()))
      ->capture_default_str();
  cli.add_option("--data-dir", o.dataDir, "Where saved data is kept")->type_name("DIR");
}

std::optional<Options> parseOptions(int argc, const char* const* argv, int& exitCode, std::ostream& out,
                                    std::ostream& err) {
  Options options;
  CLI::App cli{"Mossgate", "mossgate"};
  addOptions(cli, options);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    exitCode = cli.exit(e, out, err) == 0 ? 0 : 2;
    return std::nullopt;
  }
  exitCode = 0;
  return options;
}

}  // namespace mossgate::app
