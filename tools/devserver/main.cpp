// devserver: serves a folder over HTTP on 127.0.0.1, for trying the game
// against a remote configuration.
//
//   devserver DIR [--port N] [--fail PATH]... [--delay PATH MS]...
//
// The port is 8765 unless --port says otherwise: the one of the built-in
// configuration record's remote address. --fail PATH answers 500 for PATH;
// --delay PATH MS waits MS milliseconds before answering PATH. Runs until
// interrupted (Ctrl-C). A port that another server already listens on is
// refused (exit status 2), as is any port it cannot listen on.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

#include "tools/devserver/DevServer.h"

int main(int argc, char** argv) {
  CLI::App app{"Serves a folder over HTTP on 127.0.0.1."};
  std::string dir;
  int port = mossgate::devserver::DevServer::kDefaultPort;
  std::vector<std::string> failing;
  std::vector<std::string> delays;  // PATH MS pairs, read two at a time
  app.add_option("DIR", dir, "the folder to serve")->required()->check(CLI::ExistingDirectory);
  app.add_option("--port", port, "the port (0: any free one)")->check(CLI::Range(0, 65535));
  app.add_option("--fail", failing, "answer 500 for PATH")->type_name("PATH");
  app.add_option("--delay", delays, "wait MS milliseconds before answering PATH")
      ->type_name("PATH MS")
      ->expected(2)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI11_PARSE(app, argc, argv);

  // The server's threads inherit the blocked signals; the main thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  mossgate::devserver::DevServer server(std::filesystem::absolute(dir));
  for (const auto& path : failing) server.fail(path);
  for (size_t i = 0; i + 1 < delays.size(); i += 2) {
    double ms = 0;
    try {
      ms = std::stod(delays[i + 1]);
    } catch (const std::exception&) {
      std::cerr << "devserver: --delay wants PATH MS, not " << delays[i] << " " << delays[i + 1] << "\n";
      return 2;
    }
    server.delay(delays[i], ms);
  }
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
