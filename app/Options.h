#pragma once
// The command line: usageText() below, which --help prints and the README
// shows. Each option is given at most once.
// A new option is a field here, one line in addOptions() and its place in
// usageText().

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace mossgate::app {

struct Options {
  bool headless = false;             // no window: run on the virtual clock and exit
  std::optional<std::string> replay; // a replay to run (headless)
  int frames = 60;                   // frames to run headless without a replay
  bool framesGiven = false;          // --frames was given (it runs headless)
  std::string device = "desktop";    // the device the game believes it runs on
  std::string lang;                  // the language to report; empty: the device's
  std::optional<std::string> date;   // the date the run starts at, as given (UTC); none: the system's
  std::optional<double> startDate;   // that date in ms since 1970
  bool fullscreen = false;           // the window starts full screen
  std::optional<std::string> screenshot;  // headless: a picture of the device's screen after `frames` frames
  std::string dataDir;               // where saved data lives; empty: the default place
  std::optional<std::string> configRecord;  // a configuration record to read instead of the embedded one
  std::optional<std::string> remoteConfig;  // the remote configuration's address instead of the record's
  std::optional<std::string> extensions;    // what the native extensions' stand-ins do (JSON)
  bool demo = false;                 // run the runtime's demonstration movie instead of the game
  bool debugPanel = false;           // show the debug text panel with the runtime's log
  bool showRedraws = false;          // the window outlines what each picture redrew

  // No window: --headless, a replay, --frames or a screenshot.
  bool runsHeadless() const { return headless || replay.has_value() || framesGiven || screenshot.has_value(); }
};

// The names --device accepts.
const std::vector<std::string>& knownDevices();

// A date and time in UTC written as --date takes it ("2030-01-01T12:00:00Z"),
// in ms since 1970; nothing when the text is not one.
std::optional<double> parseUtcDate(const std::string& text);

// The forms of the command line, one a line, every option in them.
const std::string& usageText();

// Declares the options on `cli`, writing into `options`.
void addOptions(CLI::App& cli, Options& options);

// Parses the command line. Empty when the program should stop right away:
// `exitCode` is then 0 (after --help) or 2 (a bad command line, explained on `err`).
// A --config-record file is read here and becomes the record the game's
// configuration reads, and an --extensions file sets the stand-ins of the
// native extensions; one that cannot be read, or is malformed, is a bad
// command line.
std::optional<Options> parseOptions(int argc, const char* const* argv, int& exitCode, std::ostream& out,
                                    std::ostream& err);

}  // namespace mossgate::app
