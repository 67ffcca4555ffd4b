// devserver: serves a folder over HTTP on 127.0.0.1, for trying the game
// against a remote configuration.
//
//   devserver DIR [--port N] [--fail PATH]... [--delay PATH MS]...
//
// The port is 8765 unless --port says otherwise: the one of the built-in
// configuration record's remote address. --fail PATH answers 500 for PATH;
// --delay PATH MS waits MS milliseconds (a whole number up to 86400000, a
// day) before answering PATH. Runs until interrupted (Ctrl-C). A port that
// another server already listens on is refused (exit status 2), as is any
// port it cannot listen on. A command line it cannot use (an unknown
// option, a value missing or out of range, a folder that is not there) is
// refused with a message and exit status 2, before anything is served.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/devserver/DevServer.h"

namespace {

constexpr long kMaxDelayMs = 86400000;

// A whole number of milliseconds from 0 to a day, or none.
std::optional<long> delayMs(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  long ms = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  if (ms > kMaxDelayMs) return std::nullopt;
  return ms;
}

// CLI11 takes whatever follows an option as its values, other options
// included ("--delay --port 9" would delay the path "--port"), and lets
// "--delay PATH" go without its milliseconds. Says what is wrong with the
// values of --port, --fail and --delay (and a second --port), or "" when
// each has its own.
std::string checkValues(int argc, char** argv) {
  const auto isOption = [](std::string_view a) { return a.size() > 1 && a[0] == '-' && a[1] == '-'; };
  int ports = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--port" || arg.starts_with("--port=")) && ++ports == 2) return "--port: given twice; give it once";
    if (arg == "--delay") {
      if (i + 1 >= argc || isOption(argv[i + 1])) return "--delay wants PATH MS: the PATH is missing";
      if (i + 2 >= argc || isOption(argv[i + 2]))
        return "--delay wants PATH MS: the milliseconds are missing after " + std::string(argv[i + 1]);
      if (!delayMs(argv[i + 2]))
        return "--delay " + std::string(argv[i + 1]) + " " + argv[i + 2] +
               ": MS must be a whole number of milliseconds from 0 to " + std::to_string(kMaxDelayMs);
      i += 2;
    } else if (arg.starts_with("--delay=")) {
      return "--delay wants PATH MS as two words, not " + std::string(arg);
    } else if (arg == "--port" || arg == "--fail") {
      if (i + 1 >= argc || isOption(argv[i + 1])) return std::string(arg) + ": the value is missing";
      ++i;
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serves a folder over HTTP on 127.0.0.1.", "devserver"};
  std::string dir;
  int port = mossgate::devserver::DevServer::kDefaultPort;
  std::vector<std::string> failing;
  std::vector<std::string> delays;  // PATH MS pairs, read two at a time
  app.add_option("DIR", dir, "the folder to serve")->required()->check(CLI::ExistingDirectory);
  app.add_option("--port", port, "the port (0: any free one)")->check(CLI::Range(0, 65535));
  app.add_option("--fail", failing, "answer 500 for PATH")->type_name("PATH");
  app.add_option("--delay", delays, "wait MS milliseconds (0 to 86400000) before answering PATH")
      ->type_name("PATH MS")
      ->expected(2)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  const std::string usage = "usage: devserver DIR [--port N] [--fail PATH]... [--delay PATH MS]...";
  try {
    if (const std::string wrong = checkValues(argc, argv); !wrong.empty()) throw CLI::ArgumentMismatch(wrong);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "devserver: " << e.what() << "\n" << usage << "\n";
    return 2;
  }

  // The server's threads inherit the blocked signals; the main thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  mossgate::devserver::DevServer server(std::filesystem::absolute(dir));
  for (const auto& path : failing) server.fail(path);
  for (size_t i = 0; i + 1 < delays.size(); i += 2) server.delay(delays[i], static_cast<double>(*delayMs(delays[i + 1])));
  try {
    server.start(port);
  } catch (const mossgate::devserver::DevServer::CannotListen& e) {
    std::cerr << e.what() << (e.inUse ? "; stop it, or serve on another port with --port N" : "") << "\n";
    return 2;
  }
  std::cout << "devserver: serving " << dir << " at " << server.url("/") << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}
