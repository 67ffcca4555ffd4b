/*
 * Turns the command line into an Options value in three stages. checkArguments() first walks the
 * raw arguments for mistakes that CLI11 would misread or report unclearly, then CLI11 parses them
 * through the declarations in addOptions(), and last parseOptions() derives the fields that depend
 * on others and loads the two settings files. An error in any stage gives exit code 2 and no
 * options. The validators handed to CLI11 return an empty text for a good value and the complaint
 * otherwise.
 */
#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <ostream>
#include <string_view>

#include "app/Replay.h"
#include "platform/native/NativeExtensions.h"
#include "platform/runtime/LogMask.h"
#include "platform/system/DeviceProfile.h"
#include "shell/GameConfig.h"

namespace mossgate::app {

// The list is built on the first call and kept, so the returned reference stays valid.
const std::vector<std::string>& knownDevices() {
  static const std::vector<std::string> devices = flash::system::DeviceProfile::names();
  return devices;
}

// The text has to pass three tests: sscanf() reads six numbers and reaches the end, the number
// positions hold digits, and the date survives a round trip through timegm(). For example
// "1970-01-02T00:00:00Z" gives 86400 seconds and so 86400000 ms.
std::optional<double> parseUtcDate(const std::string& text) {
  std::tm tm{};
  int consumed = 0;
  // %n stores how many characters were read. It stays 0 if the final Z does not match, although
  // sscanf() still returns 6, so both are checked.
  if (text.size() != 20 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
      consumed != 20)
    return std::nullopt;
  // sscanf() also takes signs and leading blanks, so "+030" would pass as a year. These are the
  // indexes of the digits; the separators at 4, 7, 10, 13, 16 and 19 are left out.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  // timegm() may normalise the structure it is given, so the values asked for are copied first,
  // still with the full year and a month counted from 1.
  const std::tm asked = tm;
  // struct tm counts years from 1900 and months from 0: 2030-01 becomes 130 and 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  const std::time_t seconds = ::timegm(&tm);
  std::tm back{};
  // A day or time that does not exist (February 30th, 25 o'clock) comes back otherwise.
  if (!::gmtime_r(&seconds, &back) || back.tm_year + 1900 != asked.tm_year || back.tm_mon + 1 != asked.tm_mon ||
      back.tm_mday != asked.tm_mday || back.tm_hour != asked.tm_hour || back.tm_min != asked.tm_min ||
      back.tm_sec != asked.tm_sec)
    return std::nullopt;
  return static_cast<double>(seconds) * 1000;
}

const std::string& usageText() {
  static const std::string text =
      "mossgate [--fullscreen] [--show-redraws] [COMMON]\n"
      "mossgate --replay FILE [--headless] [COMMON]\n"
      "mossgate --frames N [--screenshot FILE.png] [--headless] [COMMON]\n"
      "mossgate --screenshot FILE.png [--headless] [COMMON]\n"
      "mossgate --headless [COMMON]\n"
      "mossgate --help\n"
      "COMMON: [--device NAME] [--lang CODE] [--date DATE] [--data-dir DIR]\n"
      "        [--config-record FILE] [--remote-config URL] [--extensions FILE]\n"
      "        [--demo] [--debug-panel]\n";
  return text;
}

// CLI11 binds the options to the fields by reference, so the Options object has to outlive the
// parse.
void addOptions(CLI::App& cli, Options& o) {
  cli.add_flag("--headless", o.headless, "Run without a window, on the virtual clock, then exit");
  auto* replay = cli.add_option("--replay", o.replay, "Run the replay FILE, headless")->type_name("FILE");
  cli.add_option("--frames", o.frames, "Frames to run (headless) without a replay")
      ->type_name("N")
      ->check([](const std::string& n) -> std::string {
        int64_t frames = 0;
        return parseWholeNumber(n, ReplayScript::kMaxFrames, frames)
                   ? ""
                   : "must be a whole number from 0 to " + std::to_string(ReplayScript::kMaxFrames);
      })
      ->capture_default_str()
      ->excludes(replay);
  cli.add_option("--screenshot", o.screenshot, "Run the frames headless, then write a picture of the device's whole screen")
      ->type_name("FILE.png")
      ->check([](const std::string& f) -> std::string {
        return f.size() > 4 && f.compare(f.size() - 4, 4, ".png") == 0 ? "" : "the file name must end in .png";
      })
      ->excludes(replay);
  cli.add_option("--device", o.device, "The device to present as")
      ->type_name("NAME")
      ->check(CLI::IsMember(knownDevices()))
      ->capture_default_str();
  cli.add_option("--lang", o.lang, "The language the device reports (en, zh-CN ...)")
      ->type_name("CODE")
      ->check([](const std::string& c) -> std::string {
        if (c.empty() || c.size() > 16) return "a language code such as en or zh-CN";
        for (char ch : c)
          if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
            return "a language code such as en or zh-CN";
        return "";
      });
  cli.add_option("--date", o.date,
                 "Run as if the run started at DATE (UTC, as 2030-01-01T12:00:00Z): the date the game reads "
                 "goes on from there with the run's clock")
      ->type_name("DATE")
      ->check([](const std::string& text) -> std::string {
        return parseUtcDate(text) ? "" : "a date and time in UTC such as 2030-01-01T12:00:00Z";
      });
  cli.add_flag("--fullscreen", o.fullscreen, "Start the window full screen (F11 toggles)");
  cli.add_option("--data-dir", o.dataDir, "Where saved data is kept instead of the user's data directory")
      ->type_name("DIR")
      ->check([](const std::string& dir) -> std::string { return dir.empty() ? "the value DIR is empty" : ""; });
  cli.add_option("--config-record", o.configRecord, "Read the configuration record FILE instead of the built-in one")
      ->type_name("FILE");
  cli.add_option("--remote-config", o.remoteConfig,
                 "Download the remote configuration from URL (http or https) instead of the record's address, "
                 "and report on stderr what it does")
      ->type_name("URL")
      ->check([](const std::string& url) -> std::string {
        std::string scheme;
        // When "://" is absent the whole text is taken as the scheme. Even a bare "http" is then
        // refused, since its 4 characters do not exceed the 7 in rest.
        for (char ch : url.substr(0, url.find("://")))
          scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t rest = scheme.size() + 3;
        if ((scheme != "http" && scheme != "https") || url.size() <= rest) return "an http:// or https:// address";
        for (char ch : url)
          if (static_cast<unsigned char>(ch) <= ' ' || ch == 0x7F) return "an address without spaces or control characters";
        return "";
      });
  cli.add_option("--extensions", o.extensions,
                 "What the native extensions do: a JSON file keyed by extension (admob, chartboost ...), "
                 "each absent, unsupported or scripted (see assets/extensions/example.json)")
      ->type_name("FILE");
  cli.add_flag("--demo", o.demo, "Run the runtime's small demonstration movie instead of the game");
  cli.add_flag("--debug-panel", o.debugPanel, "Show the debug text panel with the runtime's log over the game");
  cli.add_flag("--show-redraws", o.showRedraws, "Outline in the window the regions each picture redraws");
}

namespace {

// The forms of the command line in place of CLI11's one-line usage.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    std::string out = "Usage:\n";
    const std::string& text = usageText();
    // Relies on the usage text ending in a newline: otherwise find() would give npos for the last
    // form, and npos + 1 wraps to 0 and starts over.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      out += "  " + text.substr(at, end - at + 1);
      at = end + 1;
    }
    return out;
  }
};

// The option an argument names (`--name` or `--name=value`), or null.
const CLI::Option* named(const CLI::App& cli, std::string_view arg) {
  // Text that starts with a dash but is not a declared option, such as -5, also gives null, so it
  // can still serve as a value.
  if (!arg.starts_with("-") || arg == "-" || arg == "--") return nullptr;
  return cli.get_option_no_throw(std::string(arg.substr(0, arg.find('='))));
}

// CLI11 takes the argument after an option that needs a value as that value,
// whatever it is: `--frames --data-dir d` would read "--data-dir" as the
// number of frames. Throws when an option that needs a value is followed by
// another option or by nothing, or has an empty value after '=', and when an
// option is given more than once (CLI11 would say "At Most 1 required but
// received 2").
void checkArguments(const CLI::App& cli, int argc, const char* const* argv) {
  std::map<const CLI::Option*, int> times;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    const CLI::Option* option = named(cli, arg);
    if (!option) continue;
    ++times[option];
    // Flags expect no value, so the argument after one is looked at in its own right.
    const bool takesValue = option->get_items_expected_min() > 0;
    if (!takesValue) continue;
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      if (eq + 1 == arg.size())
        throw CLI::ArgumentMismatch(std::string(arg.substr(0, eq)) + ": the value " + option->get_type_name() +
                                    " is empty");
      continue;
    }
    // For `--frames --data-dir d` the next argument names an option, so the value of --frames is
    // reported as missing and --data-dir is named as the reason.
    if (i + 1 == argc || named(cli, argv[i + 1]))
      throw CLI::ArgumentMismatch(std::string(arg) + ": the value " + option->get_type_name() + " is missing" +
                                  (i + 1 == argc ? "" : " (" + std::string(argv[i + 1]) + " is an option)"));
    ++i;
  }
  // Repeats are reported after the walk, so a missing value anywhere is reported before a repeat.
  for (const auto& [option, n] : times)
    if (n > 1)
      throw CLI::ArgumentMismatch(option->get_name() + ": given " + (n == 2 ? "twice" : std::to_string(n) + " times") +
                                  "; an option is given once");
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, int& exitCode, std::ostream& out,
                                    std::ostream& err) {
  Options options;
  CLI::App cli{"Mossgate: a point-and-click room-escape game, in a window or headless.", "mossgate"};
  cli.formatter(std::make_shared<Formatter>());
  addOptions(cli, options);
  try {
    checkArguments(cli, argc, argv);
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help too. cli.exit() prints the text and returns 0 for help and other
    // numbers for errors, which are folded into 2 here.
    exitCode = cli.exit(e, out, err) == 0 ? 0 : 2;
    return std::nullopt;
  }
  // count() tells a given `--frames 60` from the default of 60, which decides whether the run is
  // headless.
  options.framesGiven = cli.get_option("--frames")->count() > 0;
  // The option's check has already accepted this text, so the result is not empty here.
  if (options.date) options.startDate = parseUtcDate(*options.date);
  // Both settings files are read after the parse has succeeded, so a parse error leaves the record
  // and the extensions untouched.
  if (options.configRecord) {
    std::string error;
    if (!quillhaven::core::GameConfig::useRecordFile(*options.configRecord, error)) {
      err << flash::runtime::escapeControls("mossgate: " + error) << "\n";
      exitCode = 2;
      return std::nullopt;
    }
  }
  if (options.extensions) {
    std::string error;
    if (!native::NativeExtensions::useSettingsFile(*options.extensions, error)) {
      err << flash::runtime::escapeControls("mossgate: " + error) << "\n";
      exitCode = 2;
      return std::nullopt;
    }
  }
  exitCode = 0;
  return options;
}

}  // namespace mossgate::app
